#!/bin/sh
# The program's folders are its layers, each using only those below it:
# every #include "..." of a folder's sources names a header of its own
# folder or of a lower one, never a higher one, so no two folders include
# each other. tests/ is above them all. The floors, from the ground up:
#   host (the system) | cpu (what the CPU offers), random (the generator)
#   | hash (the check) | files (buffered files, the error stop)
#   | rows (the row writers and their text), guard (the run's defences:
#   the finished case files, the staged file's check) | cases (the program)
# Usage: tests/layers_test.sh SOURCE_DIR
set -eu
cd "$1"
floor() {
  case "$1" in
    host) echo 0 ;;
    cpu | random) echo 1 ;;
    hash) echo 2 ;;
    files) echo 3 ;;
    rows | guard) echo 4 ;;
    cases) echo 5 ;;
    tests) echo 6 ;;
    *) echo "" ;;
  esac
}
status=0
checked=0
for folder in host cpu random hash files rows guard cases; do
  own=$(floor "$folder")
  for file in "$folder"/*.cc "$folder"/*.h; do
    [ -f "$file" ] || continue
    for included in $(sed -n 's/^#include "\([^"]*\)".*/\1/p' "$file"); do
      into=${included%%/*}
      below=$(floor "$into")
      checked=$((checked + 1))
      if [ -z "$below" ]; then
        echo "FAIL: $file includes $included, of no layer"
        status=1
      elif [ "$into" = "$folder" ]; then
        :
      elif [ "$into" = tests ] && [ "${file%_test.cc}" != "$file" ]; then
        :  # a test beside its file uses the tests' helpers
      elif [ "$below" -ge "$own" ]; then
        echo "FAIL: $file includes $included, of a layer not below $folder"
        status=1
      fi
    done
  done
done
[ "$checked" -gt 50 ] || { echo "FAIL: only $checked includes found"; exit 1; }
[ "$status" -eq 0 ] && echo "$checked includes, each of its own layer or one below"
exit "$status"
