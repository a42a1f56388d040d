/*
 * Checks the case table, the bounds of the driver, and the arc rules on chosen pairs. The driver
 * test runs in a temporary directory and judges by the file names left there. The random-rule test
 * shares the global generator with the code under test, so it resets it and relies on the exact
 * order of draws.
 */
#include "cases/case_set.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>

#include "cases/case_file.h"
#include "random/random.h"
#include "tests/test_support.h"

namespace {

TEST(CaseSetTest, RowsOutsideTheRunAreEmpty) {
  for (const std::int16_t caseNumber : {0, 3, 12, -1}) {
    const CaseRow row = LookUpCase(caseNumber);
    EXPECT_EQ(row.vertexCount, 0);
    EXPECT_FALSE(row.plantPair);
    // Calling the rule also shows that an empty row carries a real function.
    EXPECT_FALSE(row.rule(1, 2));
  }
}

// Started past the last case it writes nothing; at the last, just that one.
TEST(CaseSetTest, RunNeverGoesPastTheLastCase) {
  const TempDir dir;
  // Case files are opened by relative name, so the run has to take place inside the directory that
  // is listed.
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

// A failed expectation does not end the loop, so every pair is tried and each wrong one is named.
void ExpectRule(ArcRule rule, std::initializer_list<RuleCase> cases) {
  for (const RuleCase& c : cases) {
    EXPECT_EQ(rule(c.from, c.to), c.accepted) << c.from << " -> " << c.to;
  }
}

TEST(CaseSetTest, DividesArcRule) {
  // 65535 is 255 * 257, so 255 divides it, while 256 leaves 255. A target of 0 has remainder 0 and
  // is accepted; a source of 0 is turned away by the guard before the division.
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
  // Either branch can accept: 10 -> 5 because 2 * 5 is 10, and 5 -> 16 because 5 is odd and 3 * 5
  // + 1 is 16. 4 -> 13 fits the sum, but 4 is even.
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
  // A bit of the source that the target lacks makes the OR exceed the target: 5 | 6 is 7, above 6.
  ExpectRule(BitSubsetArcRule, {{5, 7, true},
                                {5, 6, false},
                                {0, 9, true},
                                {1, 3, true},
                                {2, 1, false},
                                {32768, 65535, true},
                                {65535, 32768, false},
                                {65535, 65535, true}});
}

// Every random rule is known by its threshold, and no other rule is taken
// for one.
TEST(CaseSetTest, RandomRulesAreKnownByTheirThresholds) {
  EXPECT_EQ(RandomThresholdOf(RandomArcRule<0>), 0);
  EXPECT_EQ(RandomThresholdOf(RandomArcRule<20>), 20);
  EXPECT_EQ(RandomThresholdOf(RandomArcRule<99>), 99);
  EXPECT_EQ(RandomThresholdOf(RandomArcRule<100>), 100);
  // The search compares against thresholds 0 to 100 only, so 101 is not found.
  EXPECT_EQ(RandomThresholdOf(RandomArcRule<101>), -1);
  for (const std::int16_t caseNumber : {4, 5, 6, 0}) {
    EXPECT_EQ(RandomThresholdOf(LookUpCase(caseNumber).rule), -1) << caseNumber;
  }
  EXPECT_EQ(RandomThresholdOf(LookUpCase(9).rule), 20);
  EXPECT_EQ(RandomThresholdOf(LookUpCase(11).rule), 99);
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

  // The same draws again: 0 is below 1 and 3 is not, then 86 and 20 are both below 99.
  ResetRandom();
  EXPECT_TRUE(RandomArcRule<1>(9, 9));
  EXPECT_FALSE(RandomArcRule<1>(9, 9));
  EXPECT_TRUE(RandomArcRule<99>(9, 9));
  EXPECT_TRUE(RandomArcRule<99>(9, 9));
}

}  // namespace
