#include "cases/case_set.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>

#include "cases/case_file.h"
#include "random/random.h"
#include "tests/test_support.h"

namespace {

TEST(CaseSetTest, TableRows) {
  struct Row {
    std::int16_t caseNumber;
    std::uint16_t vertexCount;
    bool plantPair;
    ArcRule rule;
  };
  const Row rows[] = {
      {4, 100, false, DividesArcRule},     {5, 100, false, CollatzArcRule},
      {6, 127, false, BitSubsetArcRule},   {7, 1000, true, RandomArcRule<1>},
      {8, 1000, true, RandomArcRule<5>},   {9, 1000, true, RandomArcRule<20>},
      {10, 1000, true, RandomArcRule<50>}, {11, 1000, false, RandomArcRule<99>},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.caseNumber);
    const CaseRow found = LookUpCase(row.caseNumber);
    EXPECT_EQ(found.vertexCount, row.vertexCount);
    EXPECT_EQ(found.plantPair, row.plantPair);
    EXPECT_EQ(found.rule, row.rule);
  }
  // Each row's writer is bound to the row's own rule.
  EXPECT_EQ(LookUpCase(9).writeArcList, WriteArcListInRuns<RandomRunRule<20>>);
  EXPECT_EQ(LookUpCase(10).writeArcList, WriteArcListInRuns<RandomRunRule<50>>);
  EXPECT_EQ(LookUpCase(11).writeArcList, WriteArcListInRuns<RandomRunRule<99>>);
  EXPECT_EQ(LookUpCase(4).writeArcList, WriteArcList<DividesArcRule>);
}

TEST(CaseSetTest, RowsOutsideTheRunAreEmpty) {
  for (const std::int16_t caseNumber : {0, 3, 12, -1}) {
    const CaseRow row = LookUpCase(caseNumber);
    EXPECT_EQ(row.vertexCount, 0);
    EXPECT_FALSE(row.plantPair);
    EXPECT_FALSE(row.rule(1, 2));
  }
}

// Started past the last case it writes nothing; at the last, just that one.
TEST(CaseSetTest, RunNeverGoesPastTheLastCase) {
  const TempDir dir;
  const WorkingDirectory inside(dir.path());
  RunCases(12);
  EXPECT_EQ(ListDir(dir.path()), std::vector<std::string>{});
  RunCases(11);
  EXPECT_EQ(ListDir(dir.path()), std::vector<std::string>{"vok11.in"});
  EXPECT_EQ(CaseNumber, 11);
}

struct RuleCase {
  std::uint16_t from;
  std::uint16_t to;
  bool accepted;
};

void ExpectRule(ArcRule rule, std::initializer_list<RuleCase> cases) {
  for (const RuleCase& c : cases) {
    EXPECT_EQ(rule(c.from, c.to), c.accepted) << c.from << " -> " << c.to;
  }
}

TEST(CaseSetTest, DividesArcRule) {
  ExpectRule(DividesArcRule, {{1, 7, true},
                              {2, 4, true},
                              {3, 4, false},
                              {4, 2, false},
                              {7, 0, true},
                              {0, 5, false},
                              {1, 65535, true},
                              {255, 65535, true},
                              {256, 65535, false},
                              {32768, 65535, false}});
}

TEST(CaseSetTest, CollatzArcRuleIn16BitArithmetic) {
  ExpectRule(CollatzArcRule, {{10, 5, true},
                              {5, 16, true},
                              {1, 4, true},
                              {4, 2, true},
                              {4, 13, false},
                              {5, 10, false},
                              {3, 2, false},
                              // 2 * 32773 wraps to 10.
                              {10, 32773, true},
                              {0, 32768, true},
                              // 3 * 21845 + 1 wraps to 0, 3 * 43691 + 1 to 2.
                              {21845, 0, true},
                              {43691, 2, true},
                              {43690, 1, false},
                              {65535, 65534, true}});
}

TEST(CaseSetTest, BitSubsetArcRule) {
  ExpectRule(BitSubsetArcRule, {{5, 7, true},
                                {5, 6, false},
                                {0, 9, true},
                                {1, 3, true},
                                {2, 1, false},
                                {32768, 65535, true},
                                {65535, 32768, false},
                                {65535, 65535, true}});
}

// The run form of a random rule writes what its pair-by-pair form writes,
// whatever the vertex count and the planted pair.
TEST(CaseSetTest, RandomRunRulesWriteWhatTheirRulesWrite) {
  const TempDir dir;
  const WorkingDirectory inside(dir.path());
  const auto write = [&](ArcListWriter writer, std::uint16_t vertexCount,
                         bool plantPair) {
    EXPECT_EQ(CreateTextFile(CaseFile, "case.in"), 0);
    ResetRandom();
    writer(vertexCount, plantPair);
    EXPECT_EQ(CloseOutputFile(CaseFile), 0);
    return std::make_pair(ReadFile(dir.File("case.in")), RandomState);
  };
  const std::pair<ArcListWriter, ArcListWriter> pairs[] = {
      {WriteArcList<RandomArcRule<1>>, WriteArcListInRuns<RandomRunRule<1>>},
      {WriteArcList<RandomArcRule<20>>, WriteArcListInRuns<RandomRunRule<20>>},
      {WriteArcList<RandomArcRule<50>>, WriteArcListInRuns<RandomRunRule<50>>},
      {WriteArcList<RandomArcRule<99>>, WriteArcListInRuns<RandomRunRule<99>>},
  };
  for (const auto& [byPairs, inRuns] : pairs) {
    for (const std::uint16_t vertexCount : {0, 1, 2, 3, 9, 10, 17, 300}) {
      for (const bool plantPair : {false, true}) {
        if (plantPair && vertexCount < 2) continue;
        SCOPED_TRACE(testing::Message() << vertexCount << " " << plantPair);
        EXPECT_EQ(write(inRuns, vertexCount, plantPair),
                  write(byPairs, vertexCount, plantPair));
      }
    }
  }
}

TEST(CaseSetTest, RandomArcRuleTakesOneDrawAndComparesStrictly) {
  // The draws after a reset begin 0, 3, 86, 20, 27.
  ResetRandom();
  EXPECT_TRUE(RandomArcRule<20>(1, 2));
  EXPECT_TRUE(RandomArcRule<20>(1, 3));
  EXPECT_FALSE(RandomArcRule<20>(1, 4));
  EXPECT_FALSE(RandomArcRule<20>(1, 5));  // 20 is not below 20
  EXPECT_FALSE(RandomArcRule<27>(1, 6));  // nor 27 below 27
  EXPECT_EQ(RandomState, 1172187917U) << "one step per rule call";

  ResetRandom();
  EXPECT_TRUE(RandomArcRule<1>(9, 9));
  EXPECT_FALSE(RandomArcRule<1>(9, 9));
  EXPECT_TRUE(RandomArcRule<99>(9, 9));
  EXPECT_TRUE(RandomArcRule<99>(9, 9));
}

}  // namespace
