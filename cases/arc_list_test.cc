#include "cases/arc_list.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "cases/case_file.h"
#include "files/error_stop.h"
#include "files/text_file.h"
#include "random/random.h"
#include "tests/same_bytes.h"
#include "tests/test_support.h"

namespace {

// Rules keep no state, so what the test rules saw lives here.
std::vector<std::pair<int, int>> Asked;

bool AcceptAll(std::uint16_t from, std::uint16_t to) {
  Asked.emplace_back(from, to);
  return true;
}

bool AcceptNone(std::uint16_t from, std::uint16_t to) {
  Asked.emplace_back(from, to);
  return false;
}

bool AcceptOddSum(std::uint16_t from, std::uint16_t to) {
  Asked.emplace_back(from, to);
  return (from + to) % 2 == 1;
}

// Rows long enough to be staged in several pieces; records nothing.
constexpr int kLongRow = 5000;
bool AcceptFirstTwoRows(std::uint16_t from, std::uint16_t /*to*/) { return from <= 2; }

// RandomArcRule<threshold> under another name: the writer asks it pair by
// pair, as it would any rule.
template <std::uint16_t threshold>
bool RandomByPairs(std::uint16_t /*from*/, std::uint16_t /*to*/) {
  return RandomBelow(100) < threshold;
}

class ArcListTest : public ::testing::Test {
 protected:
  void SetUp() override { Asked.clear(); }

  // Runs the writer into a fresh case file and returns that file's bytes.
  std::string Write(std::uint16_t vertexCount, bool plantPair, ArcRule rule) {
    const WorkingDirectory inside(dir_.path());
    EXPECT_EQ(CreateTextFile(CaseFile, "case.in"), 0);
    WriteArcList(vertexCount, plantPair, rule);
    EXPECT_EQ(CloseOutputFile(CaseFile), 0);
    return ReadFile(dir_.File("case.in"));
  }

  // Every ordered pair of distinct vertices in 1..n, in row order.
  static std::vector<std::pair<int, int>> RowOrder(int n) {
    std::vector<std::pair<int, int>> pairs;
    for (int from = 1; from <= n; ++from) {
      for (int to = 1; to <= n; ++to) {
        if (from != to) pairs.emplace_back(from, to);
      }
    }
    return pairs;
  }

  TempDir dir_;
};

struct TinyCase {
  std::uint16_t vertexCount;
  bool plantPair;
  ArcRule rule;
  int pairsAsked;  // vertices the rule sees, after the planted pair
  const char* bytes;
};

TEST_F(ArcListTest, TinyGraphsHaveExactBytes) {
  const TinyCase cases[] = {
      {0, false, AcceptAll, 0, "0\r\n"},
      {1, false, AcceptAll, 0, "0\r\n"},
      {3, false, AcceptNone, 3, "0\r\n"},
      {2, false, AcceptAll, 2, "2\r\n1 2\r\n2 1"},
      {3, false, AcceptAll, 3, "6\r\n1 2\r\n1 3\r\n2 1\r\n2 3\r\n3 1\r\n3 2"},
      {4, false, AcceptOddSum, 4,
       "8\r\n1 2\r\n1 4\r\n2 1\r\n2 3\r\n3 2\r\n3 4\r\n4 1\r\n4 3"},
      {2, true, AcceptAll, 0, "2\r\n1 2\r\n2 1"},
      {5, true, AcceptNone, 3, "2\r\n4 5\r\n5 4"},
      {5, true, AcceptAll, 3,
       "8\r\n4 5\r\n5 4\r\n1 2\r\n1 3\r\n2 1\r\n2 3\r\n3 1\r\n3 2"},
  };
  for (const TinyCase& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "vertexCount " << c.vertexCount << " plantPair " << c.plantPair);
    Asked.clear();
    EXPECT_TRUE(SameBytes(Write(c.vertexCount, c.plantPair, c.rule), c.bytes));
    // Asked exactly once per ordered pair of distinct vertices, in row order.
    EXPECT_EQ(Asked, RowOrder(c.pairsAsked));
    EXPECT_FALSE(Exists(dir_.File("tmp.tmp")));
  }
}

// Big enough that both files spill many buffers and the count passes 16 bits.
TEST_F(ArcListTest, LargeGraphCrossesBuffersIntact) {
  const int n = 600;
  std::string expected = std::to_string(n * (n - 1)) + "\r\n";
  for (const auto& [from, to] : RowOrder(n)) {
    if (from != 1 || to != 2) expected += "\r\n";
    expected += std::to_string(from) + " " + std::to_string(to);
  }
  const std::string bytes = Write(n, false, AcceptAll);
  ASSERT_GT(bytes.size(), 4 * kTextBufferSize);
  EXPECT_EQ(bytes.substr(0, 8), "359400\r\n");
  EXPECT_TRUE(SameBytes(bytes, expected));
}

TEST_F(ArcListTest, LongRowsAreStagedWhole) {
  std::string expected = std::to_string(2 * (kLongRow - 1)) + "\r\n";
  for (int from = 1; from <= 2; ++from) {
    for (int to = 1; to <= kLongRow; ++to) {
      if (to == from) continue;
      if (from != 1 || to != 2) expected += "\r\n";
      expected += std::to_string(from) + " " + std::to_string(to);
    }
  }
  EXPECT_EQ(Write(kLongRow, false, AcceptFirstTwoRows), expected);
}

// A random rule's rows, drawn at once (by the widest path the CPU has), are
// what the same rule asked pair by pair writes, with the generator left in
// the same state, whatever the vertex count and the planted pair.
TEST_F(ArcListTest, RandomRowsAreWhatThePairsWrite) {
  const auto write = [&](ArcRule rule, std::uint16_t vertexCount, bool plantPair) {
    ResetRandom();
    const std::string bytes = Write(vertexCount, plantPair, rule);
    return std::make_pair(bytes, RandomState);
  };
  const std::pair<ArcRule, ArcRule> rules[] = {
      {RandomArcRule<0>, RandomByPairs<0>},     {RandomArcRule<1>, RandomByPairs<1>},
      {RandomArcRule<5>, RandomByPairs<5>},     {RandomArcRule<20>, RandomByPairs<20>},
      {RandomArcRule<50>, RandomByPairs<50>},   {RandomArcRule<99>, RandomByPairs<99>},
      {RandomArcRule<100>, RandomByPairs<100>},
  };
  for (const auto& [inRows, byPairs] : rules) {
    for (const std::uint16_t vertexCount : {0, 1, 2, 3, 9, 10, 17, 33, 66, 300, 1000}) {
      for (const bool plantPair : {false, true}) {
        if (plantPair && vertexCount < 2) continue;
        SCOPED_TRACE(testing::Message() << vertexCount << " " << plantPair);
        const auto [rows, rowsState] = write(inRows, vertexCount, plantPair);
        const auto [pairs, pairsState] = write(byPairs, vertexCount, plantPair);
        EXPECT_TRUE(SameBytes(rows, pairs));
        EXPECT_EQ(rowsState, pairsState);
      }
    }
  }
}

TEST_F(ArcListTest, OldScratchFileIsReplacedThenDeleted) {
  WriteFile(dir_.File("tmp.tmp"), std::string(200000, 'x') + "\r\n9 9\r\n");
  EXPECT_EQ(Write(3, false, AcceptNone), "0\r\n");
  EXPECT_FALSE(Exists(dir_.File("tmp.tmp")));
}

// A link planted under the scratch name must not lead the writer elsewhere.
TEST_F(ArcListTest, PlantedScratchLinkIsReplacedNotFollowed) {
  const TempDir elsewhere;
  const std::string target = elsewhere.File("precious");
  const std::string missing = elsewhere.File("never-created");
  WriteFile(target, "keep me\n");
  for (const std::string& pointee : {target, missing}) {
    SCOPED_TRACE(pointee);
    ASSERT_EQ(symlink(pointee.c_str(), dir_.File("tmp.tmp").c_str()), 0);
    EXPECT_EQ(Write(3, false, AcceptAll), "6\r\n1 2\r\n1 3\r\n2 1\r\n2 3\r\n3 1\r\n3 2");
    EXPECT_FALSE(Exists(dir_.File("tmp.tmp")));
  }
  EXPECT_EQ(ReadFile(target), "keep me\n");
  EXPECT_FALSE(Exists(missing));
}

}  // namespace
