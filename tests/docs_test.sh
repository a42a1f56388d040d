#!/bin/sh
# The error locations in the README's table and in the manual page are the
# ones the program has, no more and no fewer.
# Usage: tests/docs_test.sh SOURCE_DIR
set -eu
cd "$1"
program=$(grep -oE '= 0x[0-9A-F]{8}' files/error_stop.h |
  sed -E 's/= 0x([0-9A-F]{4})([0-9A-F]{4})/\1:\2/' | sort)
readme=$(grep -oE '^\| [0-9A-F]{4}:[0-9A-F]{4} ' README.md | cut -c3-11 | sort)
page=$(grep -oE '^\.It Li [0-9A-F]{4}:[0-9A-F]{4}' vokgen.1 | cut -c8-16 | sort)
status=0
if [ "$readme" != "$program" ]; then
  echo "README lists:"; echo "$readme"; echo "the program has:"; echo "$program"; status=1
fi
if [ "$page" != "$program" ]; then
  echo "vokgen.1 lists:"; echo "$page"; echo "the program has:"; echo "$program"; status=1
fi
[ "$status" -eq 0 ] && echo "README and vokgen.1 list the program's $(echo "$program" | wc -l) locations"
exit "$status"
