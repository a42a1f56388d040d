// Decimal text for the numbers the program writes: no sign, no leading
// zeros, no padding.
//
//   DecimalLength(value)       how many digits value has: 1 to
//                              kMaxDecimalDigits (5 for a vertex number).
//   FormatDecimal(value, out)  writes those digits at OUT, which has room
//                              for them, and returns how many it wrote.
#ifndef VOKGEN_ROWS_DECIMAL_H_
#define VOKGEN_ROWS_DECIMAL_H_

#include <charconv>
#include <cstddef>
#include <cstdint>

constexpr std::size_t kMaxDecimalDigits = 10;  // 4294967295

constexpr std::size_t DecimalLength(std::uint32_t value) {
  std::size_t length = 1;
  for (; value >= 10; value /= 10) ++length;
  return length;
}

inline std::size_t FormatDecimal(std::uint32_t value, char* out) {
  // Exactly the room the digits take, so the conversion cannot fail.
  const std::size_t length = DecimalLength(value);
  std::to_chars(out, out + length, value);
  return length;
}

#endif  // VOKGEN_ROWS_DECIMAL_H_
