#!/bin/sh
# The skip guard (skip_guard.sh) on ctest output as ctest writes it: a
# labelled test in the list of tests that did not run, indented by a TAB,
# fails the guard, which names it; an unlabelled one, or none, passes.
# Usage: skip_guard_test.sh SOURCE_DIR
set -eu
guard="$1/tests/skip_guard.sh"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
printf '%s\n' "Test project /b" "  Test  #7: RootFaultTest.FullDisk" \
  "  Test #58: RootFaultTest.LockHeldByPidOneOfItsNamespace" "" "Total Tests: 2" \
  >"$work/listing"
printf '%s\n' "100% tests passed" "" "The following tests did not run:" >"$work/skipped"
printf '\t %s\n' "58 - RootFaultTest.LockHeldByPidOneOfItsNamespace (Skipped)" >>"$work/skipped"
printf '%s\n' "The following tests did not run:" >"$work/other"
printf '\t%s\n' "12 - VokgenTest.Unlabelled (Skipped)" >>"$work/other"
printf '%s\n' "100% tests passed, 0 tests failed out of 60" >"$work/none"
if out="$(sh "$guard" "$work/listing" "$work/skipped")"; then
  echo "FAIL: the guard passed a skipped labelled test: $out"; exit 1
fi
echo "$out" | grep -q 'RootFaultTest.LockHeldByPidOneOfItsNamespace (Skipped)' ||
  { echo "FAIL: the guard did not name the test: $out"; exit 1; }
sh "$guard" "$work/listing" "$work/other" >/dev/null ||
  { echo "FAIL: the guard failed on an unlabelled skip"; exit 1; }
sh "$guard" "$work/listing" "$work/none" >/dev/null ||
  { echo "FAIL: the guard failed with nothing skipped"; exit 1; }
: >"$work/empty"
if sh "$guard" "$work/empty" "$work/none" >/dev/null; then
  echo "FAIL: the guard passed with no labelled test at all"; exit 1
fi
echo "the skip guard fires on a skipped labelled test and names it, and only then"
