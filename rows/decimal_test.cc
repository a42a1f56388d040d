/*
 * Checks FormatDecimal against std::to_string around steps in digit count and at both ends of 32
 * bits, in a buffer of exactly kMaxDecimalDigits bytes.
 */
#include "rows/decimal.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

TEST(DecimalTest, NoSignNoPaddingNoLeadingZeros) {
  const std::uint32_t values[] = {0,    7,     10,    99,     100,        998,
                                  1000, 65535, 65536, 989901, 4294967295U};
  for (const std::uint32_t value : values) {
    char out[kMaxDecimalDigits];
    EXPECT_EQ(std::string(out, FormatDecimal(value, out)), std::to_string(value));
  }
}

}  // namespace
