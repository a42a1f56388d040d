#!/usr/bin/env bash
# The Debian package and the reproducible builds, from two clones of the
# committed tree at different paths:
#   - `cmake --workflow --preset package` gives byte-identical packages,
#     with SOURCE_DATE_EPOCH from the last commit unless it is set;
#   - the package is lintian-clean: no error and no warning;
#   - RelWithDebInfo and Debug builds give identical programs, and so do
#     two MinGW-w64 builds of vokgen.exe;
#   - as root, the package installs a program that runs and writes the
#     files its installed SHA256SUMS vouches for, its page is there for
#     man, and `dpkg -r` removes every file it installed.
# Usage: tests/package_check.sh
set -euo pipefail
cd "$(dirname "$0")/.."
src="$(pwd)"
export SOURCE_DATE_EPOCH="${SOURCE_DATE_EPOCH:-$(git -c safe.directory="$src" log -1 --format=%ct)}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
one="$work/a/vokgen"
other="$work/bb/elsewhere/vokgen-copy"
for tree in "$one" "$other"; do
  git -c safe.directory="$src" clone -q "$src" "$tree"
done

for tree in "$one" "$other"; do
  (cd "$tree" && cmake --workflow --preset package >/dev/null)
done
deb="$(cd "$one/build-package" && ls vokgen_*.deb)"
cmp "$one/build-package/$deb" "$other/build-package/$deb" ||
  fail "two packages of one commit differ"
echo "package: $deb, the same from two paths"
lintian --fail-on error,warning "$one/build-package/$deb" 2>&1 |
  grep -v '^running with root privileges' || true
lintian --fail-on error,warning "$one/build-package/$deb" >/dev/null 2>&1 ||
  fail "lintian finds errors or warnings"
echo "package: lintian-clean"

for type in RelWithDebInfo Debug; do
  for tree in "$one" "$other"; do
    (cd "$tree" && cmake -S . -B "build-$type" -DCMAKE_BUILD_TYPE="$type" -DBUILD_TESTING=OFF \
      -DVOKGEN_BENCHMARKS=OFF >/dev/null && cmake --build "build-$type" --parallel "$(nproc)" --target vokgen >/dev/null)
  done
  cmp "$one/build-$type/vokgen" "$other/build-$type/vokgen" || fail "two $type builds differ"
done
for tree in "$one" "$other"; do
  (cd "$tree" && cmake -S . -B build-win -DCMAKE_SYSTEM_NAME=Windows \
    -DCMAKE_CXX_COMPILER=x86_64-w64-mingw32-g++-posix -DBUILD_TESTING=OFF >/dev/null &&
    cmake --build build-win --parallel "$(nproc)" >/dev/null)
done
cmp "$one/build-win/vokgen.exe" "$other/build-win/vokgen.exe" || fail "two MinGW builds differ"
echo "builds: RelWithDebInfo, Debug and MinGW-w64 the same from two paths"

if [ "$(id -u)" -ne 0 ]; then
  echo "package: not installed (needs root)"
  exit 0
fi
if dpkg-query -W vokgen >/dev/null 2>&1; then fail "vokgen is already installed here"; fi
files="$(dpkg-deb --fsys-tarfile "$one/build-package/$deb" | tar -t | sed -n 's|^\./|/|p' | grep -v '/$')"
dpkg -i "$one/build-package/$deb" >/dev/null
mkdir "$work/run"
(cd "$work/run" && /usr/bin/vokgen && sha256sum -c --quiet /usr/share/doc/vokgen/SHA256SUMS) ||
  fail "the installed program did not write the recorded files"
man -w vokgen >/dev/null || fail "man does not find the installed page"
sh tests/installed_paths.sh "$(man -w vokgen)" /usr/bin/vokgen /usr ||
  fail "the installed page or --version names a path the package does not have"
[ "$(/usr/bin/vokgen --version | head -n 1)" = "vokgen $(dpkg-deb -f "$one/build-package/$deb" Version | cut -d- -f1)" ] ||
  fail "--version does not match the package"
dpkg -r vokgen >/dev/null
for f in $files; do
  [ ! -e "$f" ] || fail "$f left after dpkg -r"
done
echo "package: installs, runs, writes the recorded files, and is removed whole ($(echo "$files" | wc -l) files)"
