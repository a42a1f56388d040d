// The text of each vertex number a vector row writer takes, as a word
// the writers load a register of at a time, and the runs of such words.
//
//   DigitWords[to]      TO's digits in the word's bytes, the first in the
//                       lowest, the rest 0: on a little-endian machine,
//                       the four bytes of the word are TO's text. Indexed
//                       by TO, 1 .. kDigitWords - 1.
//   MakeDigitWords()    fills DigitWords; once is enough.
//   CountShorter(words, count, digits)
//                       how many of the COUNT words at WORDS have at most
//                       DIGITS digits (1 .. 3), where the words are TO
//                       words in rising order of TO, as a row keeps them:
//                       such words come first.
#ifndef VOKGEN_ROWS_DIGIT_WORDS_H_
#define VOKGEN_ROWS_DIGIT_WORDS_H_

#include <cstddef>
#include <cstdint>

#include "rows/arc_rows_vector.h"

// Each register's loads may run past the last TO by up to a step's
// worth (64 words) and two more.
constexpr std::size_t kDigitWords = kMaxVectorVertex + 2 + 128;
extern std::uint32_t DigitWords[kDigitWords];

void MakeDigitWords();

// A search by halves with no branch on the words: a row makes three.
inline std::int32_t CountShorter(const std::uint32_t* words, std::int32_t count,
                                 std::size_t digits) {
  if (count <= 0) return 0;
  const std::uint32_t longer = std::uint32_t{1} << (8 * digits);
  const std::uint32_t* base = words;
  for (std::int32_t left = count; left > 1;) {
    const std::int32_t half = left / 2;
    base = base[half] < longer ? base + half : base;
    left -= half;
  }
  return static_cast<std::int32_t>(base - words) + (*base < longer ? 1 : 0);
}

#endif  // VOKGEN_ROWS_DIGIT_WORDS_H_
