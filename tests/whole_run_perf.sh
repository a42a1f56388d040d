#!/usr/bin/env bash
# Times whole runs of vokgen against the floor of putting the same bytes on
# disk once: cp of the three finished files into a fresh directory. Both run
# side by side in one hyperfine session, each into a fresh directory. Then
# shows peak memory for a full run, and for a small and a much larger vertex
# count through the benchmark program.
# Needs hyperfine and GNU time (Debian: hyperfine, time).
# Usage: tests/whole_run_perf.sh [BUILD_DIR]     (default: build)
set -euo pipefail
build="$(realpath "${1:-build}")"
for tool in hyperfine /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "needs $tool (Debian: hyperfine, time)"; exit 2; }
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir "$work/made"
(cd "$work/made" && "$build/vokgen")
files="$work/made/vok9.in $work/made/vok10.in $work/made/vok11.in"

cd "$work"
hyperfine --shell=none --warmup 5 --runs "${RUNS:-60}" --export-csv "$work/times.csv" \
  --prepare "sh -c 'rm -rf $work/run && mkdir $work/run'" \
  --command-name vokgen "sh -c 'cd $work/run && exec $build/vokgen'" \
  --prepare "sh -c 'rm -rf $work/copy && mkdir $work/copy'" \
  --command-name "cp floor" "cp $files $work/copy/"
# The vokgen line goes through sh to change directory; time a bare sh -c so
# that its cost can be read off.
hyperfine --shell=none --warmup 5 --runs "${RUNS:-60}" --export-csv "$work/sh.csv" \
  --command-name "sh -c" "sh -c 'cd $work && exec true'" >/dev/null

median() { awk -F, -v name="$2" '$1 == name { print $4 * 1000 }' "$1"; }
vokgen_ms="$(median "$work/times.csv" vokgen)"
floor_ms="$(median "$work/times.csv" "cp floor")"
sh_ms="$(median "$work/sh.csv" "sh -c")"
echo
printf 'median vokgen %.1f ms (of which sh -c %.1f ms), cp floor %.1f ms\n' \
  "$vokgen_ms" "$sh_ms" "$floor_ms"
awk -v v="$vokgen_ms" -v s="$sh_ms" -v f="$floor_ms" \
  'BEGIN { printf "ratio of medians: %.2f (without the sh -c: %.2f)\n", v / f, (v - s) / f }'

peak_kib() { /usr/bin/time -v "$@" 2>&1 >/dev/null | awk -F': ' '/Maximum resident set size/ { print $2 }'; }
mkdir "$work/memory"
echo
echo "peak memory, full run:          $(cd "$work/memory" && peak_kib "$build/vokgen") KiB"
if [ -x "$build/vokgen_perftests" ]; then
  echo "peak memory, benchmark n=250:   $(peak_kib "$build/vokgen_perftests" \
    --benchmark_filter='^BM_WriteArcList/250$' --benchmark_min_time=0) KiB"
  echo "peak memory, benchmark n=4000:  $(peak_kib "$build/vokgen_perftests" \
    --benchmark_filter='^BM_WriteArcListLarge') KiB"
fi
