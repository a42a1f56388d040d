#!/bin/sh
# The skip guard (skip_guard.sh) on ctest output as ctest writes it: a
# labelled test in the list of tests that did not run, indented by a TAB,
# fails the guard, which names it, whichever of ctest's three words says
# so; an unlabelled one, or none, passes. Numbers are whole: a labelled 58
# is not an unlabelled 8 that did not run, nor the other way round.
# Usage: skip_guard_test.sh SOURCE_DIR
set -eu
guard="$1/tests/skip_guard.sh"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
printf '%s\n' "Test project /b" "  Test  #7: RootFaultTest.FullDisk" \
  "  Test #58: RootFaultTest.LockHeldByPidOneOfItsNamespace" "" "Total Tests: 2" \
  >"$work/listing"
# did_not_run FILE LINE...: ctest's list of tests that did not run.
did_not_run() {
  file="$1"
  shift
  printf '%s\n' "100% tests passed" "" "The following tests did not run:" >"$work/$file"
  printf '\t %s\n' "$@" >>"$work/$file"
}
for word in Skipped "Not Run" Disabled; do
  did_not_run labelled "58 - RootFaultTest.LockHeldByPidOneOfItsNamespace ($word)"
  if out="$(sh "$guard" "$work/listing" "$work/labelled")"; then
    echo "FAIL: the guard passed a labelled test shown as ($word): $out"; exit 1
  fi
  echo "$out" | grep -q "RootFaultTest.LockHeldByPidOneOfItsNamespace ($word)" ||
    { echo "FAIL: the guard did not name the test shown as ($word): $out"; exit 1; }
done
# Test 7 is labelled, 57 and 8 are not: only a whole number is the test.
did_not_run apart "57 - VokgenTest.Unlabelled (Skipped)" "8 - VokgenTest.Other (Not Run)"
sh "$guard" "$work/listing" "$work/apart" >/dev/null ||
  { echo "FAIL: the guard took 57 or 8 for a labelled 7 or 58"; exit 1; }
did_not_run within "5 - VokgenTest.Unlabelled (Skipped)" "7 - RootFaultTest.FullDisk (Skipped)"
if sh "$guard" "$work/listing" "$work/within" >/dev/null; then
  echo "FAIL: the guard passed a labelled 7 listed after an unlabelled 5"; exit 1
fi
printf '%s\n' "The following tests did not run:" >"$work/other"
printf '\t%s\n' "12 - VokgenTest.Unlabelled (Skipped)" >>"$work/other"
printf '%s\n' "100% tests passed, 0 tests failed out of 60" >"$work/none"
sh "$guard" "$work/listing" "$work/other" >/dev/null ||
  { echo "FAIL: the guard failed on an unlabelled skip"; exit 1; }
sh "$guard" "$work/listing" "$work/none" >/dev/null ||
  { echo "FAIL: the guard failed with nothing skipped"; exit 1; }
: >"$work/empty"
if sh "$guard" "$work/empty" "$work/none" >/dev/null; then
  echo "FAIL: the guard passed with no labelled test at all"; exit 1
fi
echo "the skip guard fires on a labelled test that did not run, in each of ctest's words, and names it, and only then"
