#!/bin/sh
# Installs the build into a fresh prefix: the program goes to bin and its
# page to man1, the digests to the documents, nothing else is installed, and
# the installed program answers --version and writes the files that the
# installed SHA256SUMS vouches for.
# Usage: tests/install_test.sh BUILD_DIR SHA256SUMS VERSION
set -eu
build=$1 sums=$2 version=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

cmake --install "$build" --prefix "$work/prefix" >/dev/null
[ -x "$work/prefix/bin/vokgen" ] || fail "no bin/vokgen"
[ -f "$work/prefix/share/man/man1/vokgen.1" ] || fail "no share/man/man1/vokgen.1"
installed=$(cd "$work/prefix" && find . -type f | sort | tr '\n' ' ')
expected="./bin/vokgen ./share/doc/vokgen/SHA256SUMS ./share/man/man1/vokgen.1 "
[ "$installed" = "$expected" ] || fail "installed: $installed"
cmp -s "$sums" "$work/prefix/share/doc/vokgen/SHA256SUMS" || fail "installed SHA256SUMS differs"

[ "$("$work/prefix/bin/vokgen" --version)" = "vokgen $version" ] || fail "--version"
mkdir "$work/run"
(cd "$work/run" && "$work/prefix/bin/vokgen") || fail "installed vokgen exited $?"
(cd "$work/run" && sha256sum -c --quiet "$work/prefix/share/doc/vokgen/SHA256SUMS") ||
  fail "files differ from SHA256SUMS"
echo "install: vokgen, its page and SHA256SUMS; the installed program writes the recorded files"
