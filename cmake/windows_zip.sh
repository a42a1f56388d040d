#!/bin/sh
# The zip a Windows user is given: vokgen.exe, the manual page as plain
# text (vokgen.txt, the page's Windows lines), the digests, a README for
# Windows (README.txt), the licence and the change log, with no folder of
# their own. Every text file has CR LF line ends, as Notepad before 2018
# needs, but SHA256SUMS, whose form is its own (sha256sum -c reads it). The same inputs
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
cp "$source/SHA256SUMS" "$stage/SHA256SUMS"
for pair in cmake/README-windows.txt:README.txt LICENSE:LICENSE CHANGELOG.md:CHANGELOG.md; do
  sed 's/\r*$/\r/' "$source/${pair%%:*}" >"$stage/${pair#*:}"
done
chmod 0644 "$stage"/*
chmod 0755 "$stage/vokgen.exe"
rm -f "$output"
touch -d "$mtime" "$stage"/*
(cd "$stage" && "$zip" -q -X -D "$output" \
  vokgen.exe vokgen.txt SHA256SUMS README.txt LICENSE CHANGELOG.md)
rm -rf "$stage"
