/*
 * Fills the table, then unpacks chosen entries from the lowest byte until the word is 0; no digit
 * is a zero byte, so the text ends where the padding starts.
 */
#include "rows/digit_words.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

std::string TextOf(std::uint32_t word) {
  std::string text;
  for (; word != 0; word >>= 8) text += static_cast<char>(word & 0xFFU);
  return text;
}

TEST(DigitWordsTest, EachWordIsItsNumbersText) {
  MakeDigitWords();
  for (const std::uint32_t to : {1U, 9U, 10U, 99U, 100U, 999U, 1000U, 4096U,
                                 static_cast<std::uint32_t>(kDigitWords - 1)}) {
    EXPECT_EQ(TextOf(DigitWords[to]), std::to_string(to)) << to;
  }
}

}  // namespace
