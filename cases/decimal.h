// Decimal text for the numbers the program writes: no sign, no leading
// zeros, no padding.
//
//   FormatDecimal(value, out) writes the digits of value to out (at least
//   kMaxDecimalDigits bytes) and returns how many it wrote.
#ifndef VOKGEN_CASES_DECIMAL_H_
#define VOKGEN_CASES_DECIMAL_H_

#include <cstddef>
#include <cstdint>
#include <cstring>

constexpr std::size_t kMaxDecimalDigits = 10;  // 4294967295

inline std::size_t FormatDecimal(std::uint32_t value, char* out) {
  char digits[kMaxDecimalDigits];
  std::size_t start = kMaxDecimalDigits;
  do {
    digits[--start] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value != 0);
  const std::size_t length = kMaxDecimalDigits - start;
  std::memcpy(out, digits + start, length);
  return length;
}

#endif  // VOKGEN_CASES_DECIMAL_H_
