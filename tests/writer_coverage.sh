#!/usr/bin/env bash
# How much of each row writer the tests run: builds the unit tests with
# gcov's counters, runs the writers' test table (a part of what the README's
# test command runs), and checks that at least 90% of the lines of each
# writer this CPU offers ran, and of each vector writer emulated on any
# CPU, the lines of the shared line staging it compiles in
# (rows/arc_row_text.h) counted with it. A native writer the CPU lacks is
# named and left out; every writer file must be measured at least once.
# Usage: tests/writer_coverage.sh [BUILD_DIR]   (default: build-coverage)
set -euo pipefail
source_dir="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$source_dir/build-coverage}"
mkdir -p "$build" && build="$(cd "$build" && pwd)"
least=90
cmake -S "$source_dir" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DVOKGEN_BENCHMARKS=OFF \
  -DCMAKE_CXX_FLAGS="-O1 --coverage" \
  -DCMAKE_EXE_LINKER_FLAGS="--coverage -Wl,--undefined=__gcov_dump" >/dev/null
cmake --build "$build" --parallel "$(nproc)" --target vokgen_unit_tests >/dev/null
find "$build" -name '*.gcda' -delete
"$build/vokgen_unit_tests" --gtest_filter='EveryWriter/*:ArcRowsForTest.*' --gtest_brief=1 \
  >"$build/writer_tests.log" 2>&1 || { cat "$build/writer_tests.log"; exit 1; }
# Lines run and lines that can run, of FILE as built into the object of
# SOURCE in TARGET's objects.
lines_of() {
  local objects="$build/CMakeFiles/$1.dir/rows"
  (cd "$build" && gcov -n -o "$objects/$2.cc.o" "$source_dir/rows/$2.cc" 2>/dev/null) |
    awk -v want="$3" '
      /^File / { file = $2; gsub("\047", "", file) }
      /^Lines executed:/ && file ~ want "$" {
        split($2, p, ":"); pct = p[2] + 0; total = $4 + 0
        printf "%d %d\n", int(pct * total / 100 + 0.5), total; found = 1; exit }
      END { if (!found) print "0 0" }'
}
failed=0
measured=""
# Read whole before it is searched: with pipefail, a grep -q that stops at
# its match can leave the test program to die of SIGPIPE at its last
# write, and the pipe then fails however the search went.
listed="$("$build/vokgen_unit_tests" --gtest_list_tests)"
# Each writer as the CPU runs it, and each vector writer emulated as well
# (built on portable intrinsics, run on any CPU): every writer file is
# measured on every machine.
for run in portable avx2 avx512 avx2:emulated avx512:emulated; do
  writer="${run%%:*}"
  target=vokgen_core
  case "$run" in
    portable) name=Portable ;;
    avx2) name=Avx2 ;;
    avx512) name=Avx512 ;;
    avx2:emulated) name=Avx2Emulated target=vokgen_emulated_rows ;;
    avx512:emulated) name=Avx512Emulated target=vokgen_emulated_rows ;;
  esac
  if ! grep -q "/${name}Threshold50" <<<"$listed"; then
    echo "$run: not built (no SIMDe?), not measured"
    failed=1
    continue
  fi
  ran_one="$("$build/vokgen_unit_tests" --gtest_filter="EveryWriter/ArcRowsTest.*/${name}Threshold50")"
  if grep -q '\[  SKIPPED \]' <<<"$ran_one"; then
    echo "$run: not offered by this CPU or build, not measured"
    continue
  fi
  read -r ran total <<<"$(lines_of "$target" "arc_rows_$writer" "arc_rows_$writer.cc")"
  read -r hran htotal <<<"$(lines_of "$target" "arc_rows_$writer" "arc_row_text.h")"
  if [ "$writer" = portable ]; then
    read -r cran ctotal <<<"$(lines_of vokgen_core arc_row_text arc_row_text.cc)"
    hran=$((hran + cran)) htotal=$((htotal + ctotal))
  elif [ "$writer" = avx512 ]; then
    hran=0 htotal=0  # it stages its own text
  fi
  all=$((total + htotal)) done=$((ran + hran))
  [ "$all" -gt 0 ] || { echo "$run: gcov found no lines"; failed=1; continue; }
  pct=$((100 * done / all))
  echo "$run: $done of $all lines ran ($pct%): its file $ran of $total, the shared staging $hran of $htotal"
  [ "$pct" -ge "$least" ] || { echo "FAIL: $run under $least%"; failed=1; }
  measured="$measured $writer"
done
for writer in portable avx2 avx512; do
  case " $measured " in
    *" $writer "*) ;;
    *) echo "FAIL: arc_rows_$writer.cc was measured in no run"; failed=1 ;;
  esac
done
exit "$failed"
