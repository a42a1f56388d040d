#include "rows/digit_words.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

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

// Rows as a writer keeps them: every run of lengths, empty, whole and cut
// at each boundary, against a plain count.
TEST(DigitWordsTest, ShorterWordsAreCountedAtEveryCut) {
  MakeDigitWords();
  const std::vector<std::vector<std::uint32_t>> rows = {
      {},
      {7},
      {1, 2, 3, 4, 5, 6, 7, 8, 9},
      {9, 10},
      {3, 50, 99, 100, 101, 998, 999, 1000, 1001, 4096},
      {10, 11, 12},
      {100, 200},
      {1000, 2000, 4000},
  };
  for (const auto& row : rows) {
    std::vector<std::uint32_t> words;
    for (const std::uint32_t to : row) words.push_back(DigitWords[to]);
    for (std::size_t digits = 1; digits <= 3; ++digits) {
      std::int32_t expected = 0;
      for (const std::uint32_t to : row) expected += std::to_string(to).size() <= digits;
      EXPECT_EQ(CountShorter(words.data(), static_cast<std::int32_t>(words.size()), digits),
                expected)
          << "digits " << digits << " of " << row.size() << " words";
    }
  }
}

}  // namespace
