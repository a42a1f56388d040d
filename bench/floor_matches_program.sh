#!/bin/sh
# The program floor (program_file_floor.cc) must make the system calls a
# run of vokgen makes, in the same order and with the same sizes, from the
# first signal set up on: strace both and compare, with descriptors kept
# and the bytes, addresses, file sizes and free space left out.
# Usage: floor_matches_program.sh VOKGEN VOKGEN_PROGRAM_FLOOR
set -eu
# shellcheck source=bench/floor_cases.sh
. "$(dirname "$0")/floor_cases.sh"
command -v strace >/dev/null || { echo "strace not installed (Debian: strace)"; exit 77; }
vokgen="$(realpath "$1")"
floor="$(realpath "$2")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# On FUSE the run also truncates its case files and reads their first
# bytes back, which the floor, made after a run on a local disk, does not.
case "$(stat -f -c %T "$work")" in
  fuse*) echo "TMPDIR is on FUSE, where the run makes calls the floor does not"; exit 77 ;;
esac
mkdir "$work/run" "$work/floor"
(cd "$work/run" && strace -o "$work/run.log" "$vokgen")
cases="$(floor_cases "$work/run")"
# shellcheck disable=SC2086 # the cases are words on purpose
(cd "$work/floor" && strace -o "$work/floor.log" "$floor" $cases)
for f in vok9.in vok10.in vok11.in; do
  [ "$(wc -c <"$work/floor/$f")" = "$(wc -c <"$work/run/$f")" ] ||
    { echo "the floor wrote a $f of another size"; exit 1; }
done
norm() {
  sed -n '/rt_sigaction(SIGPIPE/,$p' "$1" |
    sed -E 's/\(([0-9]+), "([^"]|\\")*"(\.\.\.)?, /(\1, _, /; s/0x[0-9a-f]+/X/g;
            s/st_size=[0-9]+/st_size=N/; s/stx_size=[0-9]+/stx_size=N/;
            s/f_(bfree|bavail|ffree)=[0-9]+/f_\1=N/g;
            s/^getrandom\("([^"]|\\")*"/getrandom(_/; s/ +=/ =/; /^\+\+\+|^exit_group/d'
}
norm "$work/run.log" >"$work/run.calls"
norm "$work/floor.log" >"$work/floor.calls"
[ -s "$work/run.calls" ] || { echo "no system calls seen"; exit 1; }
if ! diff "$work/run.calls" "$work/floor.calls"; then
  echo "the floor's system calls are not the program's (above: < program, > floor)"
  exit 1
fi
echo "the same $(wc -l <"$work/run.calls") system calls, in the same order and sizes"
