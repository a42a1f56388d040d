#!/bin/sh
# The manual page is lint-clean under mandoc, renders without a warning
# under man-db and groff at 80 columns, and renders the commands it shows
# as they are typed: a lone "." is an argument there, not punctuation.
# Usage: tests/manual_page_test.sh MANDOC PAGE DOC_DIR
set -eu
mandoc=$1 page=$2 docdir=$3
lint=$("$mandoc" -Tlint -Wwarning "$page" 2>&1) || true
if [ -n "$lint" ]; then echo "$lint"; exit 1; fi
command -v man >/dev/null || { echo "FAIL: man not installed (Debian: man-db)"; exit 1; }
warnings=$(MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null) || true
if [ -n "$warnings" ]; then echo "man-db: $warnings"; exit 1; fi
shown=$("$mandoc" -Tascii "$page" | col -b | tr -s ' \n' '  ')
for command in 'flock . vokgen' 'flock -s . vokgen' 'flock -o . vokgen' \
               "sha256sum -c \"$docdir/SHA256SUMS\"" 'vokgen: unrecognized option' \
               'Runtime error 101 at 0002:0004.' \
               'vokgen: writing tmp.tmp: No space left on device'; do
  case "$shown" in
    *"$command"*) ;;
    *) echo "FAIL: the page does not show: $command"; exit 1 ;;
  esac
done
echo "vokgen.1 is lint-clean, renders without a warning under man-db, and shows its commands as typed"
