#!/bin/sh
# Every installed path the manual page and --version name is there: the
# documents' directory, each file the page lists in it, every absolute path
# under the install's prefix that the page shows, and the licence file
# --version points to.
# Usage: tests/installed_paths.sh PAGE PROGRAM PREFIX  (PAGE may be gzipped)
set -eu
page=$1 program=$2 prefix=$3
fail() { echo "FAIL: $*"; exit 1; }
case "$page" in
  *.gz) source=$(gzip -dc "$page") ;;
  *) source=$(cat "$page") ;;
esac
docdir=$(echo "$source" | sed -n 's|^\.It Pa \(/.*/doc/vokgen\)/$|\1|p')
[ -n "$docdir" ] || fail "the page names no documents' directory"
case "$docdir" in
  "$prefix"/*) ;;
  *) fail "the page names $docdir, outside the prefix $prefix" ;;
esac
[ -d "$docdir" ] || fail "the page's $docdir is not there"
names=$(echo "$source" | sed -n "\\|^\\.It Pa $docdir/\$|,/^\\.It\\|^\\.El/p" |
  sed -n 's/^\.Pa \([^ ]*\).*/\1/p')
[ "$(echo "$names" | wc -w)" -eq 4 ] || fail "the page lists in $docdir: $names"
for name in $names; do
  [ -f "$docdir/$name" ] || fail "the page names $docdir/$name, which is not there"
done
shown=$(echo "$source" | grep -oE "$prefix/[A-Za-z0-9_./-]*[A-Za-z0-9_/]" | sort -u)
for path in $shown; do
  [ -e "$path" ] || fail "the page shows $path, which is not there"
done
licence=$("$program" --version | sed -n 's/^License MIT: see \(.*\)\.$/\1/p')
# A build for any prefix names the file under it.
case "$licence" in
  *" under the prefix it is installed to")
    licence="${licence% under the prefix it is installed to}"
    licence="$prefix/${licence#LICENSE in its source, or }" ;;
esac
[ -f "$licence" ] || fail "--version names $licence, which is not there"
echo "the page's $docdir and its $(echo "$names" | wc -w) files, $(echo "$shown" | wc -w) paths it shows, and $licence are there"
