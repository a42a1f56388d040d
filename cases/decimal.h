// Decimal text for the numbers the program writes: no sign, no leading
// zeros, no padding.
//
//   FormatDecimal(value, out) writes the digits of value to out (at least
//   kMaxDecimalDigits bytes) and returns how many it wrote.
#ifndef VOKGEN_CASES_DECIMAL_H_
#define VOKGEN_CASES_DECIMAL_H_

#include <charconv>
#include <cstddef>
#include <cstdint>

constexpr std::size_t kMaxDecimalDigits = 10;  // 4294967295

inline std::size_t FormatDecimal(std::uint32_t value, char* out) {
  // Room for every 32-bit value, so the conversion cannot fail.
  const std::to_chars_result result = std::to_chars(out, out + kMaxDecimalDigits, value);
  return static_cast<std::size_t>(result.ptr - out);
}

#endif  // VOKGEN_CASES_DECIMAL_H_
