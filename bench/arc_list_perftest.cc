// How fast the arc-list writer and the generator run. Not a test: run by
// hand (see CONTRIBUTING.md, Performance), never under CTest.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>

#include "cases/arc_list.h"
#include "cases/case_file.h"
#include "random/random.h"
#include "rows/arc_rows.h"
#include "tests/test_support.h"

namespace {

void BM_RandomBelow(benchmark::State& state) {
  ResetRandom();
  for (auto _ : state) benchmark::DoNotOptimize(RandomBelow(100));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RandomBelow);

// The case-11 rule over n vertices: the time should grow with n * (n - 1).
void BM_WriteArcList(benchmark::State& state) {
  const TempDir dir;
  const WorkingDirectory inside(dir.path());
  const auto vertexCount = static_cast<std::uint16_t>(state.range(0));
  std::int64_t bytes = 0;
  for (auto _ : state) {
    if (CreateTextFile(CaseFile, "case.in") != 0) state.SkipWithError("create failed");
    ResetRandom();
    WriteArcList(vertexCount, false, RandomArcRule<99>);
    if (CloseOutputFile(CaseFile) != 0) state.SkipWithError("close failed");
    bytes += static_cast<std::int64_t>(std::filesystem::file_size("case.in"));
  }
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_WriteArcList)
    ->Arg(250)
    ->Arg(500)
    ->Arg(1000)
    ->Arg(2000)
    ->Unit(benchmark::kMillisecond);

// One pass over 16 million pairs, run alone to show that peak memory stays
// the same however many arcs are written.
BENCHMARK(BM_WriteArcList)
    ->Name("BM_WriteArcListLarge")
    ->Arg(4000)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

// Each row writer this CPU offers on the three cases' rules over the
// program's thousand vertices, side by side: the whole arc list, file work
// included, as the program writes it.
void BM_ArcRows(benchmark::State& state) {
  const ArcRowWriter* const writers[] = {&kArcRowsPortable, &kArcRowsAvx2,
                                         &kArcRowsAvx512};
  const ArcRowWriter& rows = *writers[state.range(0)];
  if (VectorUnitLevel() < rows.level) {
    state.SkipWithError("this CPU, or this build, does not offer the writer");
    return;
  }
  const ArcRule rule = state.range(1) == 20   ? RandomArcRule<20>
                       : state.range(1) == 50 ? RandomArcRule<50>
                                              : RandomArcRule<99>;
  const TempDir dir;
  const WorkingDirectory inside(dir.path());
  for (auto _ : state) {
    if (CreateTextFile(CaseFile, "case.in") != 0) state.SkipWithError("create failed");
    ResetRandom();
    WriteArcListWith(rows, 1000, state.range(1) != 99, rule);
    if (CloseOutputFile(CaseFile) != 0) state.SkipWithError("close failed");
  }
  state.SetLabel(rows.name);
}
BENCHMARK(BM_ArcRows)
    ->ArgsProduct({{0, 1, 2}, {20, 50, 99}})
    ->ArgNames({"writer", "threshold"})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
