#include "rows/arc_rows.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <tuple>

#include "cases/arc_list.h"
#include "cases/case_file.h"
#include "random/random.h"
#include "tests/test_support.h"

// How a parameter of the table is shown when a test of it fails or skips:
// by name, not by address.
void PrintTo(const ArcRowWriter* rows, std::ostream* out) { *out << rows->name; }

namespace {

// A random rule under another name: the writer asks it pair by pair,
// whatever the CPU, which makes it the reference every row writer meets.
template <std::uint16_t threshold>
bool RandomByPairs(std::uint16_t /*from*/, std::uint16_t /*to*/) {
  return RandomBelow(100) < threshold;
}

struct Rule {
  std::uint16_t threshold;
  ArcRule byWriter;  // the rule the writers take a row at a time
  ArcRule byPairs;
};

void PrintTo(const Rule* rule, std::ostream* out) {
  *out << "threshold " << rule->threshold;
}

// 20, 50 and 99 are the thresholds of the three cases the program writes.
const Rule kRules[] = {
    {1, RandomArcRule<1>, RandomByPairs<1>},
    {20, RandomArcRule<20>, RandomByPairs<20>},
    {50, RandomArcRule<50>, RandomByPairs<50>},
    {99, RandomArcRule<99>, RandomByPairs<99>},
    {100, RandomArcRule<100>, RandomByPairs<100>},
};

struct Written {
  std::string bytes;    // the whole case file
  std::uint32_t state;  // the generator's, after the arc list
};

Written Write(const ArcRowWriter& rows, std::uint16_t vertexCount, bool plantPair,
              ArcRule rule, const TempDir& dir) {
  const WorkingDirectory inside(dir.path());
  EXPECT_EQ(CreateTextFile(CaseFile, "case.in"), 0);
  ResetRandom();
  WriteArcListWith(rows, vertexCount, plantPair, rule);
  const std::uint32_t state = RandomState;
  EXPECT_EQ(CloseOutputFile(CaseFile), 0);
  return {ReadFile(dir.File("case.in")), state};
}

const ArcRowWriter* const kWriters[] = {&kArcRowsPortable, &kArcRowsAvx2,
                                        &kArcRowsAvx512};

class ArcRowsTest
    : public testing::TestWithParam<std::tuple<const ArcRowWriter*, const Rule*>> {};

// Every writer this CPU offers, the portable one always, writes what the
// rule asked pair by pair writes, and leaves the generator where it does:
// small graphs, the steps of the digits, of a register's lanes and of a
// 64-byte piece or word, the program's own size, the largest graph a
// vector writer takes and one past it, with the planted pair and without.
TEST_P(ArcRowsTest, RowsAreThoseOfTheRuleAskedPairByPair) {
  const ArcRowWriter& rows = *std::get<0>(GetParam());
  const Rule& rule = *std::get<1>(GetParam());
  if (VectorUnitLevel() < rows.level) {
    GTEST_SKIP() << "this CPU, or this build (VOKGEN_VECTOR_PATH), has no " << rows.name;
  }
  const bool programs =
      rule.threshold == 20 || rule.threshold == 50 || rule.threshold == 99;
  const TempDir dir;
  for (const std::uint16_t vertexCount :
       {2,  3,  4,  7,   10,  11,  12,   17,   33,   34,  65,
        66, 67, 99, 100, 101, 102, 1000, 4096, 4097, 4098}) {
    if (vertexCount > 1000 && !programs) continue;  // time
    for (const bool plantPair : {false, true}) {
      const std::int32_t lastVertex = plantPair ? vertexCount - 2 : vertexCount;
      SCOPED_TRACE(testing::Message()
                   << rows.name << " threshold " << rule.threshold << " vertices "
                   << vertexCount << (plantPair ? " planted" : ""));
      if (lastVertex > rows.largest) {
        EXPECT_NE(&ArcRowsFor(rows.level, lastVertex), &rows) << "taken past its largest";
        continue;
      }
      const Written expected =
          Write(kArcRowsPortable, vertexCount, plantPair, rule.byPairs, dir);
      const Written got = Write(rows, vertexCount, plantPair, rule.byWriter, dir);
      EXPECT_EQ(got.state, expected.state);
      ASSERT_EQ(got.bytes.size(), expected.bytes.size());
      EXPECT_TRUE(got.bytes == expected.bytes) << "same length, other bytes";
    }
  }
}

std::string NameOf(
    const testing::TestParamInfo<std::tuple<const ArcRowWriter*, const Rule*>>& info) {
  const ArcRowWriter& rows = *std::get<0>(info.param);
  const char* const unit = rows.level == kAvx512Unit ? "Avx512"
                           : rows.level == kAvx2Unit ? "Avx2"
                                                     : "Portable";
  return unit + std::string("Threshold") +
         std::to_string(std::get<1>(info.param)->threshold);
}

INSTANTIATE_TEST_SUITE_P(EveryWriter, ArcRowsTest,
                         testing::Combine(testing::ValuesIn(kWriters),
                                          testing::Values(&kRules[0], &kRules[1],
                                                          &kRules[2], &kRules[3],
                                                          &kRules[4])),
                         NameOf);

// The widest writer the level allows that takes the rows, else the
// portable one, which takes any.
TEST(ArcRowsForTest, ChoosesTheWidestWriterThatTakesTheRows) {
  EXPECT_EQ(&ArcRowsFor(kNoVectorUnit, 3), &kArcRowsPortable);
  EXPECT_EQ(&ArcRowsFor(kNoVectorUnit, 65535), &kArcRowsPortable);
  for (const VectorLevel level : {kAvx2Unit, kAvx512Unit}) {
    const ArcRowWriter& widest = level == kAvx512Unit ? kArcRowsAvx512 : kArcRowsAvx2;
    if (widest.largest < 0) {
      // A build with no such unit: its writer is never chosen.
      EXPECT_EQ(&ArcRowsFor(level, 3), &kArcRowsPortable);
      continue;
    }
    EXPECT_EQ(&ArcRowsFor(level, 1), &widest);
    EXPECT_EQ(&ArcRowsFor(level, widest.largest), &widest);
    EXPECT_EQ(&ArcRowsFor(level, widest.largest + 1), &kArcRowsPortable);
  }
  EXPECT_EQ(kArcRowsPortable.largest, 65535);
}

}  // namespace
