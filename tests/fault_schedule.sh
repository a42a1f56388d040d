#!/usr/bin/env bash
# Runs the unmodified program thousands of times under fiu-run's random
# failures of the POSIX I/O calls, each run with its own probability drawn
# from 1 down to 0.0002, in a fresh directory on a tmpfs beside a file that
# is not its own, in parallel, each with a timeout. It asserts only what
# the program promises of any run:
#   exit 0:   the three files match SHA256SUMS, nothing was printed, no
#             tmp.tmp is left, and the neighbouring file is untouched;
#   any other exit: standard output holds exactly one
#             "Runtime error NNN at XXXX:XXXX." line, NNN the exit status
#             and the location one the manual page lists, or nothing at all
#             where the write of that very line was failed; the neighbour is
#             untouched.
# Prints a tally, and every violation with the directory it left.
# Usage: tests/fault_schedule.sh VOKGEN [RUNS]    (RUNS: default 3000)
set -euo pipefail
vokgen="$(realpath "$1")"
runs="${2:-3000}"
src="$(cd "$(dirname "$0")/.." && pwd)"
command -v fiu-run >/dev/null || { echo "fiu-run not installed (Debian: fiu-utils)"; exit 1; }

# The locations the manual page lists, one per .It line of its table.
locations=" $(sed -n 's/^\.It Li \([0-9A-F]\{4\}:[0-9A-F]\{4\}\)$/\1/p' "$src/man/vokgen.1.in" | tr '\n' ' ')"
[ "$(echo "$locations" | wc -w)" -ge 10 ] || { echo "no locations found in man/vokgen.1.in"; exit 1; }

# As root, in a mount namespace of its own, so that its tmpfs goes with it
# however it ends, even killed by a timeout while runs hang.
if [ "$(id -u)" -eq 0 ] && [ -z "${VOKGEN_SCHEDULE_NAMESPACE:-}" ] &&
  unshare -m --propagation private true 2>/dev/null; then
  VOKGEN_SCHEDULE_NAMESPACE=1 exec unshare -m --propagation private bash "$0" "$@"
fi

# A tmpfs of the schedule's own where root may mount one, else /dev/shm.
work="$(mktemp -d "${TMPDIR:-/tmp}/vokgen-schedule.XXXXXX")"
mounted=0
if [ -n "${VOKGEN_SCHEDULE_NAMESPACE:-}" ] && mount -t tmpfs -o size=2g vokgen-schedule "$work" 2>/dev/null; then
  mounted=1
elif [ -d /dev/shm ] && [ -w /dev/shm ]; then
  rmdir "$work"
  work="$(mktemp -d /dev/shm/vokgen-schedule.XXXXXX)"
fi
cleanup() {
  if [ "$mounted" -eq 1 ]; then umount "$work"; fi
  rm -rf "$work"
}
trap cleanup EXIT
mkdir "$work/kept"

one_run() {
  local i="$1"
  local dir="$work/run$i" status=0 p out err
  mkdir "$dir"
  printf 'notes of another program, %s\r\n' "$i" >"$dir/notes.txt"
  # Log-uniform from 1 down to 0.0002, a fresh draw for each run.
  p="$(awk -v seed="$i" 'BEGIN { srand(seed); printf "%.6f", exp(log(0.0002) * rand()) }')"
  out="$dir.out"
  err="$dir.err"
  (cd "$dir" && exec timeout 60 fiu-run -x -f "" -c "enable_random name=posix/io/*,probability=$p" \
    "$vokgen" >"$out" 2>"$err" </dev/null) || status=$?
  local verdict=""
  if [ "$(cat "$dir/notes.txt")" != "$(printf 'notes of another program, %s\r' "$i")" ]; then
    verdict="neighbour changed"
  elif [ "$status" -eq 124 ]; then
    verdict="timed out"
  elif [ "$status" -eq 0 ]; then
    if [ -s "$out" ] || [ -s "$err" ]; then
      verdict="exit 0 but printed something"
    elif [ -e "$dir/tmp.tmp" ]; then
      verdict="exit 0 but tmp.tmp left"
    elif ! (cd "$dir" && sha256sum -c --quiet --status "$src/SHA256SUMS"); then
      verdict="exit 0 over a wrong file"
    elif [ "$(cd "$dir" && ls | tr '\n' ' ')" != "notes.txt vok10.in vok11.in vok9.in " ]; then
      verdict="exit 0 with other files: $(cd "$dir" && ls | tr '\n' ' ')"
    else
      echo "good"
    fi
  elif [ ! -s "$out" ]; then
    # Nothing on standard output: the write of the line itself was failed.
    echo "stopped, line lost"
  else
    # The whole line at a listed location; or a start of one, where a
    # write of the line stored part of it and the rest was failed.
    local size loc line whole=""
    size="$(wc -c <"$out")"
    for loc in $locations; do
      line="$(printf 'Runtime error %03d at %s.\r\nx' "$status" "$loc")"
      line="${line%x}"
      if [ "$size" -le "${#line}" ] && cmp -s -n "$size" "$out" <(printf '%s' "$line"); then
        whole="$([ "$size" -eq "${#line}" ] && echo "stopped at $loc" || echo "stopped, line cut")"
        break
      fi
    done
    if [ -n "$whole" ]; then
      echo "$whole"
    else
      verdict="exit $status with output $(od -An -c "$out" | tr -s ' \n' ' ')"
    fi
  fi
  if [ -n "$verdict" ]; then
    echo "VIOLATION run $i (p=$p): $verdict"
    mv "$dir" "$work/kept/run$i"
    mv "$out" "$err" "$work/kept/"
  else
    rm -rf "$dir" "$out" "$err"
  fi
}
export -f one_run
export work src vokgen locations

started=$SECONDS
seq 1 "$runs" | xargs -P "$(nproc)" -n 25 bash -c 'for i; do one_run "$i"; done' _ \
  >"$work/verdicts" || true
tally="$(sort "$work/verdicts" | sed 's/^VIOLATION.*/VIOLATION/' | uniq -c | sort -rn)"
echo "$tally"
total="$(wc -l <"$work/verdicts")"
echo "fault schedule: $total runs in $((SECONDS - started)) s"
if grep '^VIOLATION' "$work/verdicts"; then
  # Keep what the violating runs left, outside the tmpfs.
  keep="$(mktemp -d "${TMPDIR:-/tmp}/vokgen-violations.XXXXXX")"
  cp -a "$work/kept/." "$keep/"
  echo "fault schedule: violations; their directories are in $keep"
  exit 1
fi
if [ "$total" -ne "$runs" ]; then echo "fault schedule: only $total of $runs runs reported"; exit 1; fi
echo "fault schedule: no violation"
