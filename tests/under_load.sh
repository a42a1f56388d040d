#!/usr/bin/env bash
# The tests that wait on a run or on the filesystem (a run held at a FIFO,
# a lock's waiter, the fault shim's neighbour, blocks a filesystem gives),
# repeated while stress-ng keeps every core busy and a disk writer writes
# in TMPDIR: a test that leans on timing fails here first. Each test runs
# REPEATS times (ctest's --repeat until-fail), all in parallel; the whole
# is bounded by SECONDS, past which it fails as a hang would.
# Usage: tests/under_load.sh BUILD_DIR [REPEATS] [SECONDS]
set -euo pipefail
build="$1"
repeats="${2:-20}"
limit="${3:-1200}"
command -v stress-ng >/dev/null || { echo "stress-ng not installed (Debian: stress-ng)"; exit 1; }
waiting='KilledRunBlocksNoOne|CallerThatHoldsNoLockIsWaitedFor|WaitingRunSaysSoAndThenRunsInFull'
waiting="$waiting|RunsStarted|HolderSearchLooksAtNoCallersFile|HolderThatCannotBeToldIsWaitedFor"
waiting="$waiting|PidCoincidenceIsNoProofOfOwnProc|SiblingInAContainerIsWaitedForQuietly"
waiting="$waiting|LockHeldByPidOneOfItsNamespace|BtrfsTest|StoppedRunsRoomIsReleasedByTheNextRun"
waiting="$waiting|NeighbourCutsACaseFileWhileItIsWritten|CaseFileSlowReaderAndStoppedRun"
waiting="$waiting|CaseFileReaderQuitsEarly|StopWhileWritingAFifo|WaitInAUserNamespaceIsQuiet"
waiting="$waiting|ProcOfAnotherPidNamespaceIsNoMissingProc|NeighbourTakesACaseFilesName"
listed="$(ctest --test-dir "$build" -N -R "$waiting" | sed -n 's/^Total Tests: //p')"
[ "${listed:-0}" -gt 0 ] || { echo "FAIL: no waiting test in $build"; exit 1; }
load="$(mktemp -d)"
# Every core, and a writer that keeps the disk's queue full.
stress-ng --cpu "$(nproc)" --hdd 2 --hdd-bytes 256m --temp-path "$load" --quiet \
  --timeout "${limit}s" &
stressing=$!
trap 'kill "$stressing" 2>/dev/null || true; wait "$stressing" 2>/dev/null || true; rm -rf "$load"' EXIT
echo "under load: $listed waiting tests, $repeats times each, at most ${limit}s"
timeout "$limit" ctest --test-dir "$build" -R "$waiting" --repeat "until-fail:$repeats" \
  --parallel "$(nproc)" --output-on-failure --no-tests=error
