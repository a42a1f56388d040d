// The row writers alone, case by case: each writer this CPU offers stages
// each case's rows (the rule of vok9.in, vok10.in and vok11.in over 998,
// 998 and 1000 vertices) into a buffered file on the null device, in
// rounds, the writers taking turns within each round so that a drift of
// the machine's speed touches them alike. Prints, for each case and
// writer, the median over the rounds of its time in ticks a line (the
// time-stamp counter on x86-64, else nanoseconds), and the median of the
// rounds' ratios to the portable writer. Not a test: run by hand (see
// CONTRIBUTING.md, Performance).
// Usage: vokgen_writer_cases [ROUNDS]   (default 31)
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "cpu/vector_unit.h"
#include "files/text_file.h"
#include "random/random.h"
#include "rows/arc_rows.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <x86intrin.h>
#define VOKGEN_TICKS "TSC ticks"
std::uint64_t Ticks() { return __rdtsc(); }
#else
#define VOKGEN_TICKS "ns"
std::uint64_t Ticks() {
  return static_cast<std::uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(
          std::chrono::steady_clock::now().time_since_epoch())
          .count());
}
#endif

namespace {

struct Case {
  const char* name;
  std::uint16_t threshold;
  std::int32_t lastVertex;
};

const Case kCases[] = {
    {"vok9.in", 20, 998}, {"vok10.in", 50, 998}, {"vok11.in", 99, 1000}};

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

TextBuffer SinkText;
TextFile Sink;

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 31;
  if (rounds < 1) {
    std::fputs("usage: vokgen_writer_cases [ROUNDS]\n", stderr);
    return 2;
  }
  LendTextBuffer(Sink, SinkText);
  if (CreateTextFile(Sink, "/dev/null") != 0) {
    std::fputs("vokgen_writer_cases: cannot open /dev/null\n", stderr);
    return 1;
  }
  std::vector<const ArcRowWriter*> writers = {&kArcRowsPortable};
  for (const ArcRowWriter* writer : {&kArcRowsAvx2, &kArcRowsAvx512}) {
    if (writer->largest >= 1000 && VectorUnitLevel() >= writer->level) {
      writers.push_back(writer);
    } else {
      std::printf("%s: not offered by this CPU or build, not measured\n", writer->name);
    }
  }
  const std::size_t count = writers.size();
  for (const Case& one : kCases) {
    // ticks[w][r]: writer W's ticks a line in round R.
    std::vector<std::vector<double>> ticks(count);
    for (int round = 0; round < rounds; ++round) {
      for (std::size_t turn = 0; turn < count; ++turn) {
        // Each round starts with the next writer.
        const std::size_t w = (turn + static_cast<std::size_t>(round)) % count;
        ResetRandom();
        const std::uint64_t start = Ticks();
        const std::int32_t lines =
            writers[w]->stage(Sink, RandomDrawBound(100, one.threshold), one.lastVertex);
        const int flushed = FlushTextFile(Sink);
        const std::uint64_t took = Ticks() - start;
        if (flushed != 0 || lines <= 0) {
          std::fprintf(stderr, "vokgen_writer_cases: %s failed\n", writers[w]->name);
          return 1;
        }
        ticks[w].push_back(static_cast<double>(took) / lines);
      }
    }
    for (std::size_t w = 0; w < count; ++w) {
      std::vector<double> ratios;
      for (int round = 0; round < rounds; ++round) {
        ratios.push_back(ticks[w][static_cast<std::size_t>(round)] /
                         ticks[0][static_cast<std::size_t>(round)]);
      }
      std::printf("%-9s %-40s %6.2f " VOKGEN_TICKS
                  " a line, %.3f of the portable writer\n",
                  one.name, writers[w]->name, Median(ticks[w]), Median(ratios));
    }
  }
  return CloseOutputFile(Sink) != 0 ? 1 : 0;
}
