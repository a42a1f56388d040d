#include "cases/arc_rows_vector.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>

#include "cases/arc_list.h"
#include "cases/case_file.h"
#include "random/random.h"
#include "tests/test_support.h"

namespace {

// A random rule under another name: the writer asks it pair by pair, the
// portable way, whatever the CPU.
template <std::uint16_t threshold>
bool RandomByPairs(std::uint16_t /*from*/, std::uint16_t /*to*/) {
  return RandomBelow(100) < threshold;
}

struct Rows {
  std::string staged;  // the arc lines, each with its CR LF
  std::int32_t arcCount;
  std::uint32_t state;  // the generator's, after the rows
};

// The rows 1..n as the portable writer stages them: its case file, less
// the count line, with the last line end put back.
Rows PortableRows(ArcRule byPairs, std::int32_t n, const TempDir& dir) {
  const WorkingDirectory inside(dir.path());
  EXPECT_EQ(CreateTextFile(CaseFile, "case.in"), 0);
  ResetRandom();
  WriteArcList(static_cast<std::uint16_t>(n), false, byPairs);
  const std::uint32_t state = RandomState;
  EXPECT_EQ(CloseOutputFile(CaseFile), 0);
  const std::string bytes = ReadFile(dir.File("case.in"));
  const std::size_t lines = bytes.find("\r\n") + 2;
  const std::int32_t count = std::stoi(bytes.substr(0, lines));
  return {count == 0 ? "" : bytes.substr(lines) + "\r\n", count, state};
}

using StageRows = std::int32_t (*)(TextFile&, std::uint64_t, std::int32_t);

Rows VectorRows(StageRows stage, std::uint16_t threshold, std::int32_t n,
                const TempDir& dir) {
  const std::string path = dir.File("rows");
  TextFile& file = CaseFile;
  EXPECT_EQ(CreateTextFile(file, path.c_str()), 0);
  ResetRandom();
  const std::int32_t count = stage(file, RandomDrawBound(100, threshold), n);
  const std::uint32_t state = RandomState;
  EXPECT_EQ(CloseOutputFile(file), 0);
  return {ReadFile(path), count, state};
}

struct Path {
  const char* name;
  VectorLevel level;
  StageRows stage;
};

void ExpectPathMatchesThePortableRows(const Path& path) {
  if (VectorUnitLevel() < path.level) {
    GTEST_SKIP() << "this CPU, or this build (VOKGEN_VECTOR_PATH), has no " << path.name;
  }
  const TempDir dir;
  const std::pair<std::uint16_t, ArcRule> rules[] = {
      {1, RandomByPairs<1>},   {5, RandomByPairs<5>},   {20, RandomByPairs<20>},
      {50, RandomByPairs<50>}, {99, RandomByPairs<99>}, {100, RandomByPairs<100>},
  };
  // Small counts; around the digit steps, a register's lanes and a
  // 64-byte piece; the program's own; and the tables' largest.
  const std::int32_t counts[] = {0,  1,  2,  3,  7,  9,  10,  11,  15,  16,   17,   31,
                                 32, 33, 63, 64, 65, 99, 100, 101, 998, 1000, 2048, 4096};
  for (const auto& [threshold, byPairs] : rules) {
    for (const std::int32_t n : counts) {
      if (n > 1000 && threshold != 50 && threshold != 99) continue;  // time
      SCOPED_TRACE(testing::Message()
                   << path.name << " threshold " << threshold << " vertices " << n);
      const Rows expected = PortableRows(byPairs, n, dir);
      const Rows got = VectorRows(path.stage, threshold, n, dir);
      EXPECT_EQ(got.arcCount, expected.arcCount);
      EXPECT_EQ(got.state, expected.state);
      EXPECT_TRUE(got.staged == expected.staged) << "staged text differs";
    }
  }
}

TEST(ArcRowsVectorTest, Avx2RowsAreThePortableRows) {
  ExpectPathMatchesThePortableRows({"AVX2", kAvx2Unit, StageRandomRowsAvx2});
}

TEST(ArcRowsVectorTest, Avx512RowsAreThePortableRows) {
  ExpectPathMatchesThePortableRows(
      {"AVX-512 (F, BW, VL, VBMI, VBMI2)", kAvx512Unit, StageRandomRowsAvx512});
}

// Past what its tables hold, no vector path is taken.
TEST(ArcRowsVectorTest, LargerGraphsTakeThePortablePath) {
  EXPECT_EQ(VectorRowsFor(kMaxVectorVertex), VectorUnitLevel());
  EXPECT_EQ(VectorRowsFor(kMaxVectorVertex + 1), kNoVectorUnit);
  EXPECT_EQ(VectorRowsFor(65535), kNoVectorUnit);
}

}  // namespace
