#!/usr/bin/env bash
# Times whole runs of vokgen side by side, in one hyperfine session: the
# build's own (the widest vector path the CPU has), and builds of the same
# source forced to the AVX2 and the portable path (VOKGEN_VECTOR_PATH); and
# four floors: the program floor (vokgen_program_floor: the very system
# calls of a run, in its order and sizes, with no generating and no
# checking), the older file-work floor (vokgen_floor: the same bytes
# staged, read back and written, with the count line written on its own,
# in vokgen's 256 KiB blocks and in the 64 KiB blocks of earlier builds),
# and cp of the three finished files. Each run writes into a fresh
# directory. Prints, for each path, the median over the rounds of the
# ratio of its median to the program floor's, with the least and the
# most of the rounds, the
# instructions of a full run for each path (callgrind, which is repeatable
# on a noisy machine but hides AVX-512; for the AVX-512 path, when asked,
# the single-stepping counter, which takes from minutes to most of an hour:
# every instruction is a round trip through the kernel), and peak memory
# for a full run and for a small and a much larger vertex count in the
# benchmark program.
# Needs hyperfine, GNU time and valgrind (Debian: hyperfine, time, valgrind).
# Usage: bench/whole_run_perf.sh [BUILD_DIR]     (default: build)
#   ROUNDS, RUNS, WARMUP: hyperfine rounds, runs a round and warm-up runs
#   (9, 40, 5);
#   COUNT_VECTOR=1 adds the single-stepped count.
set -euo pipefail
source_dir="$(cd "$(dirname "$0")/.." && pwd)"
build="$(realpath "${1:-build}")"
for tool in hyperfine /usr/bin/time valgrind; do
  command -v "$tool" >/dev/null || { echo "needs $tool (Debian: hyperfine, time, valgrind)"; exit 2; }
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# The same source forced to the narrower paths.
for path in avx2 portable; do
  cmake -S "$source_dir" -B "$work/build-$path" -DVOKGEN_VECTOR_PATH="$path" \
    -DBUILD_TESTING=OFF -DVOKGEN_BENCHMARKS=OFF >/dev/null
  cmake --build "$work/build-$path" --parallel "$(nproc)" >/dev/null
done
mkdir "$work/made"
(cd "$work/made" && "$build/vokgen")
# shellcheck source=bench/floor_cases.sh
. "$source_dir/bench/floor_cases.sh"
cases="$(floor_cases "$work/made")"
# hyperfine splits its commands into words: every path in them is relative
# to the work directory, through links there, so that a build or TMPDIR
# path with a space in it stays one word.
mkdir "$work/bin"
for tool in vokgen vokgen_program_floor vokgen_floor; do ln -s "$build/$tool" "$work/bin/$tool"; done
ln -s "$work/build-avx2/vokgen" "$work/bin/vokgen-avx2"
ln -s "$work/build-portable/vokgen" "$work/bin/vokgen-portable"

# Several rounds, each one hyperfine session with the three side by side; the
# machine is shared and noisy, so the median of the rounds' ratios is what to
# quote.
cd "$work"
median() { awk -F, -v name="$2" '$1 == name { print $4 * 1000 }' "$1"; }
: >"$work/ratios"
for round in $(seq "${ROUNDS:-9}"); do
  hyperfine --shell=none --warmup "${WARMUP:-5}" --runs "${RUNS:-40}" --export-csv times.csv \
    --prepare "sh -c 'rm -rf run && mkdir run'" \
    --command-name vokgen "sh -c 'cd run && exec ../bin/vokgen'" \
    --prepare "sh -c 'rm -rf run2 && mkdir run2'" \
    --command-name "vokgen avx2" "sh -c 'cd run2 && exec ../bin/vokgen-avx2'" \
    --prepare "sh -c 'rm -rf run0 && mkdir run0'" \
    --command-name "vokgen portable" "sh -c 'cd run0 && exec ../bin/vokgen-portable'" \
    --prepare "sh -c 'rm -rf pfloor && mkdir pfloor'" \
    --command-name "program floor" "sh -c 'cd pfloor && exec ../bin/vokgen_program_floor$cases'" \
    --prepare "sh -c 'rm -rf floor && mkdir floor'" \
    --command-name "file-work floor" "sh -c 'cd floor && exec ../bin/vokgen_floor$cases'" \
    --prepare "sh -c 'rm -rf floor64 && mkdir floor64'" \
    --command-name "64 KiB floor" "sh -c 'cd floor64 && exec ../bin/vokgen_floor -b 64$cases'" \
    --prepare "sh -c 'rm -rf copy && mkdir copy'" \
    --command-name "cp floor" "cp made/vok9.in made/vok10.in made/vok11.in copy/" >/dev/null
  for f in vok9.in vok10.in vok11.in; do
    if [ "$(stat -c %s "$work/floor/$f")" != "$(stat -c %s "$work/made/$f")" ]; then
      echo "the floor wrote a $f of another size"; exit 1
    fi
  done
  vokgen_ms="$(median "$work/times.csv" vokgen)"
  avx2_ms="$(median "$work/times.csv" "vokgen avx2")"
  portable_ms="$(median "$work/times.csv" "vokgen portable")"
  pfloor_ms="$(median "$work/times.csv" "program floor")"
  floor_ms="$(median "$work/times.csv" "file-work floor")"
  floor64_ms="$(median "$work/times.csv" "64 KiB floor")"
  cp_ms="$(median "$work/times.csv" "cp floor")"
  awk -v r="$round" -v v="$vokgen_ms" -v a="$avx2_ms" -v p="$portable_ms" -v q="$pfloor_ms" \
    -v f="$floor_ms" -v g="$floor64_ms" -v c="$cp_ms" 'BEGIN {
    printf "round %d: medians vokgen %.1f, avx2 %.1f, portable %.1f ms; program floor %.1f, file-work floor %.1f, 64 KiB floor %.1f, cp %.1f ms\n",
      r, v, a, p, q, f, g, c }'
  awk -v v="$vokgen_ms" -v a="$avx2_ms" -v p="$portable_ms" -v q="$pfloor_ms" -v f="$floor_ms" \
    -v g="$floor64_ms" -v c="$cp_ms" \
    'BEGIN { print v / q, a / q, p / q, v / f, a / f, p / f, v / g, v / c, f / q }' >>"$work/ratios"
done
# The median of a column of the rounds' ratios, then its least and most.
spread() {
  cut -d' ' -f"$1" "$work/ratios" | sort -n |
    awk '{ a[NR] = $1 } END { m = (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2
      printf "%.2f (%.2f to %.2f)", m, a[1], a[NR] }'
}
echo "ratio of medians to the program floor, median of $(wc -l <"$work/ratios") rounds (least to most):"
echo "  widest path $(spread 1), AVX2 $(spread 2), portable $(spread 3)"
echo "the same to the file-work floor: widest path $(spread 4), AVX2 $(spread 5), portable $(spread 6)"
echo "widest path: $(spread 7) to the 64 KiB floor, $(spread 8) to cp;" \
  "file-work floor to program floor $(spread 9)"

count_callgrind() {
  rm -rf "$work/counted" && mkdir "$work/counted"
  (cd "$work/counted" && valgrind --tool=callgrind --callgrind-out-file="$work/callgrind.out" "$1" 2>&1 |
    awk '/Collected :/ { print $NF }')
}
echo "instructions, full run (callgrind): portable $(count_callgrind "$work/build-portable/vokgen")," \
  "AVX2 $(count_callgrind "$work/build-avx2/vokgen")"
if [ "${COUNT_VECTOR:-0}" = 1 ] && [ -x "$build/vokgen_count_instructions" ] &&
  grep -q avx512vbmi2 /proc/cpuinfo; then
  rm -rf "$work/counted" && mkdir "$work/counted"
  echo "instructions, full run (single-stepped): AVX-512 $(cd "$work/counted" &&
    "$build/vokgen_count_instructions" "$build/vokgen")"
fi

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
