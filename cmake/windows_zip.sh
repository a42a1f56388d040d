#!/bin/sh
# The zip a Windows user is given: vokgen.exe, the manual page as plain
# text with CR LF line ends (vokgen.txt), the digests, the README, the
# licence and the change log, with no folder of their own. The same inputs
# give the same bytes: a fixed order, fixed modes and one fixed time, taken
# in UTC, and none of the extra times and owners a zip may carry (-X).
# Usage: cmake/windows_zip.sh SOURCE_DIR EXE PAGE MANDOC ZIP MTIME OUTPUT
set -eu
source=$1 exe=$2 page=$3 mandoc=$4 zip=$5 mtime=$6 output=$7
export TZ=UTC
stage="$output.stage"
rm -rf "$stage"
mkdir "$stage"
cp "$exe" "$stage/vokgen.exe"
"$mandoc" -T ascii "$page" | col -bx | sed 's/$/\r/' >"$stage/vokgen.txt"
[ -s "$stage/vokgen.txt" ] || { echo "windows_zip: the page rendered empty"; exit 1; }
for f in SHA256SUMS README.md LICENSE CHANGELOG.md; do cp "$source/$f" "$stage/$f"; done
chmod 0644 "$stage"/*
chmod 0755 "$stage/vokgen.exe"
rm -f "$output"
touch -d "$mtime" "$stage"/*
(cd "$stage" && "$zip" -q -X -D "$output" \
  vokgen.exe vokgen.txt SHA256SUMS README.md LICENSE CHANGELOG.md)
rm -rf "$stage"
