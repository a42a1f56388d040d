#!/bin/sh
# The Windows zip is written for Windows: its page (PAGE, the Windows
# build's vokgen.1) is lint-clean and its text names no Linux tool, /proc or
# signal, and says how to check SHA256SUMS there; every text file in it but
# SHA256SUMS has CR LF line ends, and it holds just its six files.
# Usage: tests/windows_zip_check.sh ZIP PAGE
set -eu
zip=$(cd "$(dirname "$1")" && pwd)/$(basename "$1") page=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
lint=$(mandoc -Tlint -Wwarning "$page" 2>&1) || true
[ -z "$lint" ] || fail "the Windows page: $lint"
(cd "$work" && cmake -E tar xf "$zip")
[ "$(cd "$work" && ls | sort | tr '\n' ' ')" = "CHANGELOG.md LICENSE README.txt SHA256SUMS vokgen.exe vokgen.txt " ] ||
  fail "the zip holds: $(cd "$work" && ls | tr '\n' ' ')"
for word in flock /proc fdinfo SIGPIPE SIGXFSZ sha256sum /dev/null getrandom FUSE mawk; do
  if grep -q -- "$word" "$work/vokgen.txt" "$work/README.txt"; then
    fail "the zip's text names $word: $(grep -n -- "$word" "$work/vokgen.txt" "$work/README.txt" | head -n 3)"
  fi
done
# A Command Prompt user has no $'...' quoting, and a stray backtick is a
# page's quotes rendered as text; the page names the README the zip holds.
for word in "\$'" '`' README.md; do
  if grep -q -- "$word" "$work/vokgen.txt"; then
    fail "vokgen.txt has $word: $(grep -n -- "$word" "$work/vokgen.txt" | head -n 3)"
  fi
done
grep -q README.txt "$work/vokgen.txt" || fail "vokgen.txt does not name README.txt"
# The codes in ascending order, as on the Linux page.
codes=$(tr -d '\r' <"$work/vokgen.txt" | sed -n '/^EXIT STATUS/,/^EXAMPLES/p' |
  sed -n 's/^     \([0-9][0-9][0-9]\)[, ].*/\1/p' | sed 's/^0*//')
[ -n "$codes" ] || fail "vokgen.txt lists no codes under EXIT STATUS"
[ "$codes" = "$(echo "$codes" | sort -n)" ] ||
  fail "vokgen.txt's codes are not in ascending order: $(echo "$codes" | tr '\n' ' ')"
for word in 'certutil -hashfile' Get-FileHash 'vokgen.exe'; do
  grep -q -- "$word" "$work/vokgen.txt" || fail "vokgen.txt does not say $word"
  grep -q -- "$word" "$work/README.txt" || fail "README.txt does not say $word"
done
for f in vokgen.txt README.txt LICENSE CHANGELOG.md; do
  # Every line ends in CR LF: no LF without its CR.
  if tr -d '\r' <"$work/$f" | cmp -s - "$work/$f"; then fail "$f has no CR LF ends"; fi
  [ "$(tr -cd '\n' <"$work/$f" | wc -c)" = "$(tr -cd '\r' <"$work/$f" | wc -c)" ] ||
    fail "$f has a line without CR LF"
done
if grep -q "$(printf '\r')" "$work/SHA256SUMS"; then fail "SHA256SUMS has CR LF ends"; fi
echo "windows zip: its six files, its page and README for Windows, CR LF text but SHA256SUMS"
