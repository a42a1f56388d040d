#include "cpu/vector_unit.h"

#include <gtest/gtest.h>

namespace {

// The CPU is asked once: every call gives the first answer.
TEST(VectorUnitTest, LevelIsOneAnswerForTheRun) {
  const VectorLevel first = VectorUnitLevel();
  EXPECT_GE(first, kNoVectorUnit);
  EXPECT_LE(first, kAvx512Unit);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(VectorUnitLevel(), first);
}

// What a build's stand-in for a path it lacks does when called by mistake:
// it says so and ends the process, so that no run goes on past it.
TEST(VectorUnitDeathTest, MissingPathStopsTheProgramSayingWhich) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(StopOnMissingPath("the AVX2 row writer"),
               "vokgen: internal error: the AVX2 row writer was called, but this build "
               "does not have it");
}

}  // namespace
