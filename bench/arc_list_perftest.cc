// How fast the arc-list writer and the generator run. Not a test: run by
// hand (see CONTRIBUTING.md, Performance), never under CTest.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>

#include "cases/arc_list.h"
#include "cases/case_file.h"
#include "random/random.h"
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

}  // namespace

BENCHMARK_MAIN();
