#include "random/random.h"

#include <gtest/gtest.h>

#if defined(__SSE2__)
#include "random/draw_bits_sse2.h"
#endif

#include <cstdint>
#include <vector>

namespace {

std::vector<std::uint16_t> Draws(int count, std::uint16_t range) {
  std::vector<std::uint16_t> draws(static_cast<std::size_t>(count));
  for (std::uint16_t& draw : draws) draw = RandomBelow(range);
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

// The jump constants, the slow way: k single steps from two starting
// points give the map's value at 0 (the increment) and its slope.
TEST(RandomTest, JumpConstantsAreKSteps) {
  for (const std::uint32_t steps :
       {0U, 1U, 2U, 3U, 4U, 7U, 8U, 16U, 63U, 998U, 999U, 65535U}) {
    SCOPED_TRACE(steps);
    std::uint32_t fromZero = 0;
    std::uint32_t fromOne = 1;
    for (std::uint32_t i = 0; i < steps; ++i) {
      fromZero = fromZero * 134775813U + 1U;
      fromOne = fromOne * 134775813U + 1U;
    }
    const RandomJump jump = RandomJumpOf(steps);
    EXPECT_EQ(jump.increment, fromZero);
    EXPECT_EQ(jump.multiplier, fromOne - fromZero);
  }
  static_assert(
      RandomJumpOf(1).multiplier == 134775813U && RandomJumpOf(1).increment == 1U,
      "one step is the step itself");
}

// A jump moves the state as that many single draws would, and the lanes'
// table holds the jumps of 1 .. 64 steps.
TEST(RandomTest, JumpMovesTheStateAsDrawsWould) {
  for (std::uint32_t steps = 0; steps <= 130; ++steps) {
    ResetRandom();
    for (std::uint32_t i = 0; i < steps; ++i) RandomBelow(100);
    const std::uint32_t drawn = RandomState;
    ResetRandom();
    JumpRandom(RandomJumpOf(steps));
    ASSERT_EQ(RandomState, drawn) << steps;
  }
  for (int k = 0; k < kMaxRandomLanes; ++k) {
    const RandomJump jump = RandomJumpOf(static_cast<std::uint32_t>(k + 1));
    ASSERT_EQ(kRandomLaneJumps.multiplier[k], jump.multiplier) << k;
    ASSERT_EQ(kRandomLaneJumps.increment[k], jump.increment) << k;
  }
}

// A state lies below the bound exactly when its draw is below the threshold:
// at and around each bound, and over a spread of states.
TEST(RandomTest, DrawBoundIsExact) {
  const auto draw = [](std::uint32_t state, std::uint16_t range) {
    return static_cast<std::uint16_t>((std::uint64_t{state} * range) >> 32);
  };
  for (const std::uint16_t range : {1, 7, 100, 65535}) {
    for (std::uint32_t t = 0; t <= range; ++t) {
      const auto threshold = static_cast<std::uint16_t>(t);
      const std::uint64_t bound = RandomDrawBound(range, threshold);
      SCOPED_TRACE(testing::Message() << "range " << range << " threshold " << t);
      for (const std::int64_t delta : {-1, 0, 1}) {
        const std::int64_t state = static_cast<std::int64_t>(bound) + delta;
        if (state < 0 || state > 0xFFFFFFFF) continue;
        const auto s = static_cast<std::uint32_t>(state);
        ASSERT_EQ(s < bound, draw(s, range) < threshold) << s;
      }
      if (range > 100 && t % 97 != 0) continue;  // the spread for a few only
      std::uint32_t s = 12345;
      for (int i = 0; i < 20000; ++i) {
        s = s * 2654435761U + 97U;
        ASSERT_EQ(s < bound, draw(s, range) < threshold) << s;
      }
    }
  }
  EXPECT_EQ(RandomDrawBound(0, 0), 0U);
  EXPECT_EQ(RandomDrawBound(0, 1), std::uint64_t{1} << 32);  // a draw below 0 is 0
}

// The bits DRAWBITS sets in LANES lanes, and where it leaves the state,
// are what single draws give: for each threshold, start and length, with
// the bits past the length cleared however they stood.
template <typename DrawBits>
void ExpectBitsMatchSingleDraws(std::int32_t lanes, DrawBits drawBits) {
  SCOPED_TRACE(testing::Message() << lanes << " lanes");
  const std::int32_t lengths[] = {0,  1,  lanes - 1, lanes, lanes + 1,
                                  63, 64, 65,        129,   998};
  // Threshold 0 has bound 0, which the lanes do not take.
  for (const std::uint16_t threshold : {1, 5, 20, 50, 99, 100}) {
    for (const std::uint32_t start : {0U, 1U, 0xFFFFFFFFU, 0x80000000U, 3698175007U}) {
      for (const std::int32_t length : lengths) {
        if (length < 0) continue;
        SCOPED_TRACE(testing::Message() << "threshold " << threshold << " start " << start
                                        << " length " << length);
        const auto words = static_cast<std::size_t>(length + 63) / 64;
        RandomState = start;
        std::vector<std::uint64_t> expected(words + 1, ~std::uint64_t{0});
        for (std::size_t w = 0; w < words; ++w) expected[w] = 0;
        for (std::int32_t k = 0; k < length; ++k) {
          if (RandomBelow(100) < threshold)
            expected[k / 64] |= std::uint64_t{1} << (k % 64);
        }
        const std::uint32_t end = RandomState;
        RandomState = start;
        std::vector<std::uint64_t> got(words + 1, ~std::uint64_t{0});
        drawBits(RandomDrawBound(100, threshold), length, got.data());
        ASSERT_EQ(got, expected) << "the word past the last is left alone";
        ASSERT_EQ(RandomState, end);
      }
    }
  }
}

template <int lanes>
void ExpectLanesMatchSingleDraws() {
  ExpectBitsMatchSingleDraws(lanes, RandomDrawBits<lanes>);
}

TEST(RandomTest, LanesMatchSingleDraws) {
  ExpectLanesMatchSingleDraws<1>();
  ExpectLanesMatchSingleDraws<2>();
  ExpectLanesMatchSingleDraws<4>();
  ExpectLanesMatchSingleDraws<8>();
  ExpectLanesMatchSingleDraws<16>();
  ExpectLanesMatchSingleDraws<64>();
}

#if defined(__SSE2__)
TEST(RandomTest, Sse2DrawsMatchSingleDraws) {
  ExpectBitsMatchSingleDraws(draw_bits_sse2::kLanes, RandomDrawBitsSse2);
}
#endif

}  // namespace
