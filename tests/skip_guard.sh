#!/bin/sh
# Fails when a test that needs root, fiu-run, mandoc or SIMDe did not run:
# LISTING is what `ctest -N -L '^(root|fiu|mandoc|simde)$'` printed, OUTPUT
# what the suite's own run printed. ctest lists the tests that did not run
# under "The following tests did not run:", indented by a TAB and spaces,
# as "NUMBER - NAME (Skipped)", "(Not Run)" or "(Disabled)"; each such
# test of LISTING is named. Numbers are compared whole: test 8 is not 58.
# Usage: skip_guard.sh LISTING OUTPUT
set -eu
needing="$(sed -n 's/^[[:space:]]*Test *#\([0-9][0-9]*\):.*/\1/p' "$1" | sort -u)"
if [ -z "$needing" ]; then
  echo "FAIL: no test carries the labels root, fiu, mandoc or simde"
  exit 1
fi
missed=""
for number in $(sed -n 's/^[[:space:]]*\([0-9][0-9]*\) - .*(\(Skipped\|Not Run\|Disabled\))$/\1/p' "$2"); do
  if echo "$needing" | grep -qx "$number"; then
    missed="$missed$(grep -E "^[[:space:]]*$number - " "$2" | sed 's/^[[:space:]]*//')
"
  fi
done
if [ -n "$missed" ]; then
  printf 'FAIL: a test that needs root, fiu-run, mandoc or SIMDe did not run:\n%s' "$missed"
  exit 1
fi
echo "the $(echo "$needing" | wc -l) tests that need root, fiu-run, mandoc or SIMDe ran"
