#!/usr/bin/env bash
# Cross-builds vokgen.exe with MinGW-w64 and runs it under Wine: it must write
# the same bytes as the Linux build, exit 0, leave no tmp.tmp, and stop with
# the error line and its code when a directory is in the way.
# Usage: tests/windows_check.sh LINUX_BUILD_DIR
set -euo pipefail
cd "$(dirname "$0")/.."
linux_vokgen="$(realpath "$1")/vokgen"

cmake -S . -B build-win -DCMAKE_SYSTEM_NAME=Windows \
  -DCMAKE_CXX_COMPILER=x86_64-w64-mingw32-g++-posix -DBUILD_TESTING=OFF \
  -DVOKGEN_WARNINGS_AS_ERRORS=ON
cmake --build build-win --parallel
exe="$(realpath build-win/vokgen.exe)"

work="$(mktemp -d)"
trap 'WINEPREFIX="$work/prefix" /usr/lib/wine/wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT
export WINEDEBUG=-all WINEPREFIX="$work/prefix"
wine=/usr/lib/wine/wine64
mkdir "$work/linux" "$work/windows" "$work/blocked"

(cd "$work/linux" && "$linux_vokgen")
status=0
(cd "$work/windows" && "$wine" "$exe" >"$work/windows.out") || status=$?
fail=0
if [ "$status" -ne 0 ]; then echo "FAIL: vokgen.exe exited $status"; fail=1; fi
if [ -s "$work/windows.out" ]; then echo "FAIL: vokgen.exe printed something"; fail=1; fi
if [ "$(cd "$work/windows" && ls)" != "$(cd "$work/linux" && ls)" ]; then
  echo "FAIL: different files: $(cd "$work/windows" && ls | tr '\n' ' ')"; fail=1
fi
for f in vok9.in vok10.in vok11.in; do
  if ! cmp -s "$work/linux/$f" "$work/windows/$f"; then echo "FAIL: $f differs"; fail=1; fi
done

mkdir "$work/blocked/vok10.in"
status=0
(cd "$work/blocked" && "$wine" "$exe" >"$work/blocked.out") || status=$?
if [ "$status" -ne 5 ]; then echo "FAIL: blocked run exited $status, not 5"; fail=1; fi
if [ "$(od -An -c "$work/blocked.out" | tr -s ' ')" != \
     "$(printf 'Runtime error 005 at 0001:0001.\r\n' | od -An -c | tr -s ' ')" ]; then
  echo "FAIL: blocked run printed: $(od -c "$work/blocked.out")"; fail=1
fi
if ! cmp -s "$work/linux/vok9.in" "$work/blocked/vok9.in"; then
  echo "FAIL: vok9.in incomplete after the blocked run"; fail=1
fi

if [ "$fail" -ne 0 ]; then echo "windows check: failed"; exit 1; fi
echo "windows check: vokgen.exe writes the Linux bytes and stops with 005 at 0001:0001"
