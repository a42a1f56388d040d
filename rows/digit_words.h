// The text of each vertex number a vector row writer takes, as a word
// the writers load a register of at a time.
//
//   DigitWords[to]      TO's digits in the word's bytes, the first in the
//                       lowest, the rest 0: on a little-endian machine,
//                       the four bytes of the word are TO's text. Indexed
//                       by TO, 1 .. kDigitWords - 1.
//   MakeDigitWords()    fills DigitWords; once is enough.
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

#endif  // VOKGEN_ROWS_DIGIT_WORDS_H_
