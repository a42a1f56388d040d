#!/bin/sh
# What the documents say is what the program does: the manual page lists
# exactly the program's error locations, and names the version the program
# gives; the change log has a section for that version; --help points to
# the page and mentions both lines of a failure.
# Usage: tests/docs_test.sh SOURCE_DIR PROGRAM
set -eu
cd "$1"
program_path=$2
status=0
fail() { echo "FAIL: $*"; status=1; }

locations=$(grep -oE '= 0x[0-9A-F]{8}' files/error_stop.h |
  sed -E 's/= 0x([0-9A-F]{4})([0-9A-F]{4})/\1:\2/' | sort)
# Either system's page: the lines of one system only start with its mark.
page=$(sed 's/^@VOKGEN_ON_[A-Z]*@//' man/vokgen.1.in | grep -oE '^\.It Li [0-9A-F]{4}:[0-9A-F]{4}' |
  cut -c8-16 | sort -u)
if [ "$page" != "$locations" ]; then
  fail "man/vokgen.1.in lists $(echo "$page" | tr '\n' ' '); the program has $(echo "$locations" | tr '\n' ' ')"
fi

version=$("$program_path" --version | head -n 1 | tr -d '\r')
case "$version" in
  "vokgen "[0-9]*) ;;
  *) fail "--version said: $version" ;;
esac
grep -qx ".Os $version" man/vokgen.1.in || fail "man/vokgen.1.in does not say .Os $version"
grep -qx "## ${version#vokgen }" CHANGELOG.md || fail "CHANGELOG.md has no section ## ${version#vokgen }"

help=$("$program_path" --help | tr -d '\r' | tr '\n' ' ')
for words in 'usage: vokgen [-h | --help | -V | --version]' 'Runtime error CCC at SSSS:OOOO.' \
             'standard error' 'vokgen(1)'; do
  case "$help" in
    *"$words"*) ;;
    *) fail "--help does not say: $words" ;;
  esac
done

# --help's way to the page before an install: the page is built beside
# the program.
case "$help" in
  *'man -l vokgen.1'*)
    [ -f "$(dirname "$program_path")/vokgen.1" ] ||
      fail "--help points to vokgen.1 in the build directory, which has none" ;;
esac

# The README's words on the command line and its readers' traps, tried.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$program_path" --version extra >/dev/null || fail "vokgen --version extra did not answer"
if "$program_path" extra >/dev/null 2>&1; then fail "vokgen extra was not refused"; fi
"$program_path" --he | grep -q '^usage: vokgen' || fail "vokgen --he did not answer with the help"
"$program_path" --vers | grep -q '^vokgen [0-9]' || fail "vokgen --vers did not answer with the version"
for refused in "--bogus --help" "-xh"; do
  code=0
  # shellcheck disable=SC2086 # the words are the arguments
  (cd "$work" && "$program_path" $refused >/dev/null 2>&1) || code=$?
  [ "$code" -eq 2 ] || fail "vokgen $refused exited $code, not 2"
  [ -z "$(ls -A "$work")" ] || fail "vokgen $refused touched a file"
done
sums="$(pwd)/SHA256SUMS"
(cd "$work" && "$program_path" -- && sha256sum -c --quiet "$sums") || fail "vokgen -- was no plain run"
rm -f "$work"/vok*.in
# The shell trap as the README gives it: bash fails on the CR, dash drops it.
if command -v dash >/dev/null; then
  [ "$(dash -c 'to="$(printf "1000\r")"; echo $((to + 1))' 2>/dev/null)" = 1001 ] ||
    fail "dash did not give 1001 for \$((to + 1)), as the README says"
fi
if bash -c 'to="$(printf "1000\r")"; echo $((to + 1))' >/dev/null 2>&1; then
  fail "bash took \$((to + 1)) with a CR, where the README says it fails"
fi
(cd "$work" && "$program_path") || fail "the program failed in $work"
loop=$(grep -o '`tail -n +2 vok9.in | tr -d .\\r. | while read -r from to || \[ -n "$from" \]; do …; done`' README.md |
  tr -d '`' | sed 's/do …;/do echo "$from $to";/')
[ -n "$loop" ] || fail "the README has no reading loop"
last=$(cd "$work" && sh -c "$loop" | tail -n 1)
[ "$last" = "$(tail -n 1 "$work/vok9.in")" ] || fail "the README's loop ends with '$last'"
found=$(cd "$work" && tail -n +2 vok9.in | { while read -r from to; do [ "$to" = 1000 ] && echo yes; done; true; })
[ -z "$found" ] || fail "a plain while-read loop compared a last field equal to 1000, as the README says it cannot"
if command -v mawk >/dev/null; then
  [ "$(tail -n +2 "$work/vok9.in" | mawk '$2 == 1000 { n++ } END { print n + 0 }')" = 0 ] ||
    fail "mawk without RS found a last field equal to 1000, as the README says it cannot"
  [ "$(tail -n +2 "$work/vok9.in" | mawk -v 'RS=\r\n' '$2 == 1000 { n++ } END { print n + 0 }')" = 1 ] ||
    fail "mawk with RS=\\r\\n did not find vok9.in's one arc to 1000"
fi

[ "$status" -eq 0 ] && echo "vokgen.1 lists the program's $(echo "$locations" | wc -l) locations and $version; so do the change log and --help"
exit "$status"
