#!/usr/bin/env bash
# Cross-builds vokgen for other machines with Debian's cross compilers, runs
# each build under qemu-user in a fresh directory, and checks what it wrote
# against SHA256SUMS: big-endian s390x, 32-bit i686 and aarch64 must write
# the bytes of every other build.
# Usage: tests/cross_check.sh [ARCH ...]     (default: s390x i686 aarch64)
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir="$(pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
fail=0
machines=("$@")
[ "${#machines[@]}" -gt 0 ] || machines=(s390x i686 aarch64)
for one in "${machines[@]}"; do
  case "$one" in
    s390x) triple=s390x-linux-gnu qemu=qemu-s390x ;;
    i686) triple=i686-linux-gnu qemu=qemu-i386 ;;
    aarch64) triple=aarch64-linux-gnu qemu=qemu-aarch64 ;;
    *) echo "unknown machine $one"; exit 2 ;;
  esac
  # Static, so that qemu needs none of the machine's libraries.
  cmake -S . -B "build-$one" -DCMAKE_SYSTEM_NAME=Linux -DCMAKE_SYSTEM_PROCESSOR="$one" \
    -DCMAKE_CXX_COMPILER="$triple-g++" -DCMAKE_EXE_LINKER_FLAGS=-static \
    -DBUILD_TESTING=OFF -DVOKGEN_BENCHMARKS=OFF -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
  cmake --build "build-$one" --parallel "$(nproc)" >/dev/null
  mkdir "$work/$one"
  status=0
  (cd "$work/$one" && "$qemu" "$source_dir/build-$one/vokgen") || status=$?
  if [ "$status" -ne 0 ]; then echo "FAIL: $one: vokgen exited $status"; fail=1; continue; fi
  if ! (cd "$work/$one" && sha256sum -c --quiet "$source_dir/SHA256SUMS"); then
    echo "FAIL: $one: the files differ from SHA256SUMS"; fail=1; continue
  fi
  if [ "$(cd "$work/$one" && ls | tr '\n' ' ')" != "vok10.in vok11.in vok9.in " ]; then
    echo "FAIL: $one: left $(cd "$work/$one" && ls | tr '\n' ' ')"; fail=1; continue
  fi
  echo "$one ($("$qemu" "$source_dir/build-$one/vokgen" --version | head -n 1)): the files match SHA256SUMS"
done
if [ "$fail" -ne 0 ]; then echo "cross check: failed"; exit 1; fi
echo "cross check: every machine wrote the recorded bytes"
