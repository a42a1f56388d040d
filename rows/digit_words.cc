/*
 * Fills the table by formatting each index and packing its characters low byte first: 10 becomes
 * 0x31 | 0x30 << 8, or 0x3031. Entry 0 stays 0.
 */
#include "rows/digit_words.h"

#include "rows/decimal.h"

alignas(64) std::uint32_t DigitWords[kDigitWords];

void MakeDigitWords() {
  for (std::size_t to = 1; to < kDigitWords; ++to) {
    char digits[kMaxDecimalDigits] = {};
    const std::size_t length = FormatDecimal(static_cast<std::uint32_t>(to), digits);
    std::uint32_t word = 0;
    for (std::size_t k = 0; k < length; ++k) {
      word |= static_cast<std::uint32_t>(static_cast<unsigned char>(digits[k]))
              << (8 * k);
    }
    DigitWords[to] = word;
  }
}
