#include "random/random.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

std::vector<std::uint16_t> Draws(int count, std::uint16_t range) {
  std::vector<std::uint16_t> draws;
  for (int i = 0; i < count; ++i) draws.push_back(RandomBelow(range));
  return draws;
}

// These pin the generator: a port whose arithmetic drifts fails here first.
TEST(RandomTest, FirstDrawsAfterResetArePinned) {
  ResetRandom();
  const std::vector<std::uint16_t> expected = {0, 3,  86, 20, 27, 67, 31, 16, 37, 42,
                                               8, 47, 7,  84, 5,  29, 91, 36, 77, 32};
  EXPECT_EQ(Draws(20, 100), expected);
}

TEST(RandomTest, StatesFollowTheRecurrence) {
  ResetRandom();
  EXPECT_EQ(RandomState, 0U);
  RandomBelow(100);
  EXPECT_EQ(RandomState, 1U);
  RandomBelow(100);
  EXPECT_EQ(RandomState, 134775814U);
  RandomBelow(100);
  // 134775814 * 134775813 + 1, modulo 2^32.
  EXPECT_EQ(RandomState, 3698175007U);
}

TEST(RandomTest, ResetRepeatsTheSequence) {
  ResetRandom();
  const std::vector<std::uint16_t> first = Draws(1000, 100);
  ResetRandom();
  EXPECT_EQ(Draws(1000, 100), first);
}

TEST(RandomTest, DrawComesFromTheHighPartOfTheProduct) {
  ResetRandom();
  RandomBelow(100);
  // State 134775814: the remainder by 100 would be 14; the scaled draw is 3.
  EXPECT_EQ(RandomBelow(100), 3);
  EXPECT_NE(RandomState % 100, 3U);
  // State 3698175007 would give remainder 7; the scaled draw is 86.
  EXPECT_EQ(RandomBelow(100), 86);
}

TEST(RandomTest, DrawsStayBelowTheRange) {
  for (const std::uint16_t range : {1, 2, 7, 100, 65535}) {
    ResetRandom();
    for (int i = 0; i < 10000; ++i) ASSERT_LT(RandomBelow(range), range);
  }
}

TEST(RandomTest, RangeZeroGivesZeroAndStillSteps) {
  ResetRandom();
  EXPECT_EQ(RandomBelow(0), 0);
  EXPECT_EQ(RandomState, 1U);
  EXPECT_EQ(RandomBelow(0), 0);
  EXPECT_EQ(RandomState, 134775814U);
}

}  // namespace
