#!/usr/bin/env bash
# The Debian package and the reproducible builds, from two trees: this
# one (whose builds are reused where CI made them already), and a clone of
# its last commit built in other surroundings: on a tmpfs (as root; else
# /dev/shm where it is one), under a deeper path with a space, with umask
# 002, another time zone and locale, and one job. (reprotest varies such
# things too, but builds in a virtual server of its own and does not vary
# the filesystem, which is what the package once followed.)
#   - `cmake --workflow --preset package` gives byte-identical packages,
#     with SOURCE_DATE_EPOCH from the last commit unless it is set;
#   - the package is lintian-clean: no error and no warning;
#   - RelWithDebInfo and Debug builds give identical programs, and the
#     windows preset the same vokgen.exe and the same zip;
#   - as root, the package installs a program that runs and writes the
#     files its installed SHA256SUMS vouches for, its page is there for
#     man, and `dpkg -r` removes every file it installed.
# Usage: tests/package_check.sh
set -euo pipefail
cd "$(dirname "$0")/.."
src="$(pwd)"
export CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
export SOURCE_DATE_EPOCH="${SOURCE_DATE_EPOCH:-$(git -c safe.directory="$src" log -1 --format=%ct)}"
work="$(mktemp -d)"
away="$work/tmpfs"
mkdir "$away"
trap 'umount "$away" 2>/dev/null || true; rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }
if [ "$(id -u)" -eq 0 ] && mount -t tmpfs -o size=1g vokgen-test "$away"; then
  echo "builds: the second tree on a tmpfs"
elif [ "$(stat -f -c %T /dev/shm 2>/dev/null)" = tmpfs ] && [ -w /dev/shm ]; then
  away="$(mktemp -d /dev/shm/vokgen-test-XXXXXX)"
  trap 'rm -rf "$away" "$work"' EXIT
  echo "builds: the second tree on /dev/shm"
else
  echo "builds: the second tree on the same filesystem (no tmpfs to be had)"
fi
one="$src"
other="$away/deeper path/with a space/vokgen-copy"
git -c safe.directory="$src" clone -q "$src" "$other"
# Runs the rest of its arguments in TREE, in the surroundings of its own.
in_tree() {
  local tree="$1"
  shift
  if [ "$tree" = "$one" ]; then
    (cd "$tree" && "$@")
  else
    (cd "$tree" && umask 002 && TZ=Pacific/Chatham LC_ALL=C.UTF-8 CMAKE_BUILD_PARALLEL_LEVEL=1 "$@")
  fi
}

# A user's build takes no warning for an error (a newer compiler may warn
# of something new); CI's keeps them errors, in this tree.
(cd "$one" && cmake --preset package -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null)
for tree in "$one" "$other"; do
  in_tree "$tree" cmake --workflow --preset package >/dev/null
done
for preset in package windows; do
  in_tree "$other" cmake --preset "$preset" >/dev/null
  # A preset's variable has no type of its own: UNINITIALIZED.
  if grep -Eq '^CMAKE_COMPILE_WARNING_AS_ERROR:[A-Z]*=ON$' "$other/build-$preset/CMakeCache.txt"; then
    fail "the $preset preset takes warnings for errors"
  fi
done
deb="$(cd "$one/build-package" && ls vokgen_*.deb)"
cmp "$one/build-package/$deb" "$other/build-package/$deb" ||
  fail "two packages of one commit differ"
echo "package: $deb, the same from both trees"
lintian --fail-on error,warning "$one/build-package/$deb" 2>&1 |
  grep -v '^running with root privileges' || true
lintian --fail-on error,warning "$one/build-package/$deb" >/dev/null 2>&1 ||
  fail "lintian finds errors or warnings"
hardening="$(lintian -EvIL +pedantic "$one/build-package/$deb" 2>&1 | grep 'hardening-' || true)"
[ -z "$hardening" ] || fail "lintian reports hardening tags: $hardening"
echo "package: lintian-clean, and no hardening tag even at +pedantic"
# Installed-Size as dpkg-gencontrol would sum the files the package holds,
# counted here apart from the build's own sum: each file and link in whole
# KiB, any other entry (the root among them) 1.
mkdir "$work/unpacked"
dpkg-deb -x "$one/build-package/$deb" "$work/unpacked"
summed="$(find "$work/unpacked" -printf '%y %s\n' |
  awk '$1 == "f" || $1 == "l" { kib += int(($2 + 1023) / 1024); next } { kib += 1 } END { print kib }')"
declared="$(dpkg-deb -f "$one/build-package/$deb" Installed-Size)"
[ "$declared" = "$summed" ] || fail "Installed-Size is $declared, its files sum to $summed"
rm -rf "$work/unpacked"
echo "package: Installed-Size $declared, as its files sum"

# The arm64 package, cross-built where Debian's aarch64 compiler and the
# arm64 C library (multiarch: libc6:arm64) are installed: the same from both
# trees, lintian-clean, for arm64, and its program, under qemu-user, writes
# the files its SHA256SUMS vouches for.
if command -v aarch64-linux-gnu-g++ >/dev/null && command -v qemu-aarch64 >/dev/null &&
  dpkg-query -W libc6:arm64 >/dev/null 2>&1; then
  for tree in "$one" "$other"; do
    in_tree "$tree" cmake --workflow --preset package-arm64 >/dev/null
  done
  arm="$(cd "$one/build-package-arm64" && ls vokgen_*_arm64.deb)"
  cmp "$one/build-package-arm64/$arm" "$other/build-package-arm64/$arm" ||
    fail "two arm64 packages of one commit differ"
  [ "$(dpkg-deb -f "$one/build-package-arm64/$arm" Architecture)" = arm64 ] ||
    fail "the arm64 package is for $(dpkg-deb -f "$one/build-package-arm64/$arm" Architecture)"
  dpkg-deb -f "$one/build-package-arm64/$arm" Depends | grep -q '^libc6 (>= ' ||
    fail "the arm64 package does not depend on libc6: $(dpkg-deb -f "$one/build-package-arm64/$arm" Depends)"
  lintian --fail-on error,warning "$one/build-package-arm64/$arm" >/dev/null 2>&1 ||
    fail "lintian finds errors or warnings in the arm64 package"
  mkdir "$work/arm64" "$work/arm64-run"
  dpkg-deb -x "$one/build-package-arm64/$arm" "$work/arm64"
  (cd "$work/arm64-run" && qemu-aarch64 "$work/arm64/usr/bin/vokgen" &&
    sha256sum -c --quiet "$work/arm64/usr/share/doc/vokgen/SHA256SUMS") ||
    fail "the arm64 package's program, under qemu-aarch64, did not write the recorded files"
  echo "package: $arm, the same from both trees, lintian-clean; its program writes the recorded files under qemu"
else
  echo "package: no arm64 package here (needs g++-aarch64-linux-gnu, qemu-user and libc6:arm64)"
fi

for type in RelWithDebInfo Debug; do
  for tree in "$one" "$other"; do
    in_tree "$tree" cmake -S . -B "build-$type" -DCMAKE_BUILD_TYPE="$type" -DBUILD_TESTING=OFF \
      -DVOKGEN_BENCHMARKS=OFF >/dev/null
    in_tree "$tree" cmake --build "build-$type" --target vokgen >/dev/null
  done
  cmp "$one/build-$type/vokgen" "$other/build-$type/vokgen" || fail "two $type builds differ"
done
for tree in "$one" "$other"; do
  in_tree "$tree" cmake --workflow --preset windows >/dev/null
done
cmp "$one/build-windows/vokgen.exe" "$other/build-windows/vokgen.exe" || fail "two MinGW builds differ"
zip="vokgen-$(sed -n 's/^project(vokgen VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)-windows.zip"
cmp "$one/build-windows/$zip" "$other/build-windows/$zip" || fail "two Windows zips differ"
echo "builds: RelWithDebInfo, Debug, MinGW-w64 and the Windows zip the same from both trees"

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
