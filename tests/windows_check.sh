#!/usr/bin/env bash
# Runs vokgen.exe, cross-built with MinGW-w64, under Wine: it must write the
# same bytes as the Linux build, exit 0, leave no tmp.tmp, and stop with the
# error line, its words and its code when a directory is in the way; write
# good files in a drive's root directory; refuse a case file that is a hard
# link of an earlier one; two runs at once in one directory must both end
# well; the target of a link planted as tmp.tmp must survive; and --help
# must name the text page that comes with it.
# Usage: tests/windows_check.sh LINUX_BUILD_DIR VOKGEN_EXE
#   (VOKGEN_EXE as the windows preset builds it: build-windows/vokgen.exe)
set -euo pipefail
linux_vokgen="$(realpath "$1")/vokgen"
exe="$(realpath "$2")"

work="$(mktemp -d)"
trap 'WINEPREFIX="$work/prefix" /usr/lib/wine/wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT
export WINEDEBUG=-all WINEPREFIX="$work/prefix"
wine=/usr/lib/wine/wine64
mkdir "$work/linux" "$work/windows" "$work/blocked" "$work/together"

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
(cd "$work/blocked" && "$wine" "$exe" >"$work/blocked.out" 2>"$work/blocked.err") || status=$?
if [ "$status" -ne 5 ]; then echo "FAIL: blocked run exited $status, not 5"; fail=1; fi
if [ "$(od -An -c "$work/blocked.out" | tr -s ' ')" != \
     "$(printf 'Runtime error 005 at 0001:0001.\r\n' | od -An -c | tr -s ' ')" ]; then
  echo "FAIL: blocked run printed: $(od -c "$work/blocked.out")"; fail=1
fi
# The line in words, after whatever Wine itself said on standard error.
if ! tail -n 1 "$work/blocked.err" | grep -q $'^vokgen: creating vok10\\.in: [A-Za-z].*[^.]\r$'; then
  echo "FAIL: blocked run said on standard error: $(tail -n 1 "$work/blocked.err")"; fail=1
fi
if ! cmp -s "$work/linux/vok9.in" "$work/blocked/vok9.in"; then
  echo "FAIL: vok9.in incomplete after the blocked run"; fail=1
fi

# The help names the page as a Windows user has it.
if ! "$wine" "$exe" --help 2>/dev/null | tr -d '\r' | tr '\n' ' ' | grep -q 'See vokgen.txt, beside vokgen.exe,'; then
  echo "FAIL: --help does not name vokgen.txt"; fail=1
fi

# A run in a drive's root directory, whose path ends in its backslash.
mkdir "$work/driveroot"
"$wine" cmd /c exit 0 >/dev/null 2>&1 || true
ln -s "$work/driveroot" "$WINEPREFIX/dosdevices/y:"
# The program by a drive of its own, so that no space in the tree's path
# meets cmd's rules for quotes.
ln -s "$(cd "$(dirname "$exe")" && pwd)" "$WINEPREFIX/dosdevices/x:"
status=0
"$wine" cmd /c "cd /d Y:\\ && X:\\$(basename "$exe")" \
  >"$work/driveroot.out" 2>/dev/null || status=$?
if [ "$status" -ne 0 ]; then
  echo "FAIL: a run in a drive root exited $status: $(cat "$work/driveroot.out")"; fail=1
fi
for f in vok9.in vok10.in vok11.in; do
  if ! cmp -s "$work/linux/$f" "$work/driveroot/$f"; then
    echo "FAIL: $f differs after a run in a drive root"; fail=1
  fi
done

# Two runs at once take turns on the directory's lock.
for round in 1 2 3; do
  rm -f "$work/together/"*
  (cd "$work/together" && "$wine" "$exe" >"$work/together.1") & first=$!
  (cd "$work/together" && "$wine" "$exe" >"$work/together.2") & second=$!
  for pid in "$first" "$second"; do
    if ! wait "$pid"; then echo "FAIL: round $round: a run at once with another failed"; fail=1; fi
  done
  if [ -s "$work/together.1" ] || [ -s "$work/together.2" ]; then
    echo "FAIL: round $round: $(cat "$work/together.1" "$work/together.2")"; fail=1
  fi
  for f in vok9.in vok10.in vok11.in; do
    if ! cmp -s "$work/linux/$f" "$work/together/$f"; then
      echo "FAIL: round $round: $f differs after two runs at once"; fail=1
    fi
  done
  if [ "$(cd "$work/together" && ls)" != "$(cd "$work/linux" && ls)" ]; then
    echo "FAIL: round $round: left $(cd "$work/together" && ls | tr '\n' ' ')"; fail=1
  fi
done

# Wine shows a Unix symbolic link as the file it points to, so the program
# cannot remove the link there; it must stop rather than delete the target,
# also where the target's path differs from the entry's in letter case alone.
# Each variant: the run directory, the link's target as the link spells it,
# and the target's path from $work.
statuses=""
for variant in "linked ../outside/precious outside/precious" \
               "d ../D/tmp.tmp D/tmp.tmp" \
               "upper TMP.TMP upper/TMP.TMP"; do
  set -- $variant
  mkdir -p "$work/$1" "$(dirname "$work/$3")"
  echo "not yours" >"$work/$3"
  ln -s "$2" "$work/$1/tmp.tmp"
  status=0
  (cd "$work/$1" && "$wine" "$exe" >"$work/$1.out") || status=$?
  statuses="$statuses $1:$status"
  if [ "$(cat "$work/$3" 2>/dev/null)" != "not yours" ]; then
    echo "FAIL: $1: the target of a planted tmp.tmp link was changed or deleted"; fail=1
  fi
  if [ "$status" -eq 0 ] && ! cmp -s "$work/linux/vok9.in" "$work/$1/vok9.in"; then
    echo "FAIL: $1: a run with a planted link exited 0 with a wrong vok9.in"; fail=1
  fi
done

# A case file that is a hard link of an earlier one stops the run before
# the earlier one loses a byte (183, ERROR_ALREADY_EXISTS).
mkdir "$work/oneFile"
touch "$work/oneFile/vok9.in"
ln "$work/oneFile/vok9.in" "$work/oneFile/vok11.in"
status=0
(cd "$work/oneFile" && "$wine" "$exe" >"$work/oneFile.out" 2>/dev/null) || status=$?
if [ "$status" -ne 183 ] ||
   [ "$(od -An -c "$work/oneFile.out" | tr -s ' ')" != \
     "$(printf 'Runtime error 183 at 0001:0001.\r\n' | od -An -c | tr -s ' ')" ]; then
  echo "FAIL: two case-file names that are one file: exit $status, $(od -c "$work/oneFile.out")"; fail=1
fi
if ! cmp -s "$work/linux/vok9.in" "$work/oneFile/vok9.in"; then
  echo "FAIL: vok9.in lost bytes to its hard link vok11.in"; fail=1
fi

if [ "$fail" -ne 0 ]; then echo "windows check: failed"; exit 1; fi
echo "windows check: vokgen.exe writes the Linux bytes, also in a drive root, stops" \
  "with 005 at 0001:0001 and its words, with 183 for two names of one case file, takes turns with a second run, and leaves a planted link's target alone" \
  "(exit statuses:$statuses)"
