// The text of the arc lines of one row, "from to" CR LF, staged in a file
// through its cursor (text_file.h): the portable row writer's lines and
// those of the rules that are not drawn in rows (cases/arc_list.cc). A
// failed commit stops the run (kWriteScratchArcs).
//
//   PrepareRowText(first, last)
//       the vertices FIRST .. LAST, which the calls below take FROM and TO
//       among.
//   BeginRow(from, start)
//       readies the texts of row FROM; its "from ", to OR into each line.
//   StageRowList(file, from, accepted, count)
//       the lines from FROM to each of the COUNT vertices at ACCEPTED.
//   StageRowBits(file, from, lastVertex, bits, dense)
//       the lines of row FROM of a rule drawn a bit for each pair
//       (random.h, RandomDrawBits): bit d of BITS stands for TO = d + 1
//       below FROM and d + 2 above it, for d below lastVertex - 1; FROM
//       itself takes no bit, and the bits past the last are ignored. DENSE
//       says that most bits are set, which only changes how.
//       Inline, and always inlined, so that each writer compiles it for
//       its own instruction set.
//   PutRowPrefix(from, out)
//       puts the row's "from " at OUT; returns its length.
#ifndef VOKGEN_ROWS_ARC_ROW_TEXT_H_
#define VOKGEN_ROWS_ARC_ROW_TEXT_H_

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "files/error_stop.h"
#include "files/text_file.h"
#include "rows/arc_format.h"
#include "rows/commit_slack.h"

#if defined(__GNUC__) || defined(__clang__)
#define VOKGEN_ALWAYS_INLINE inline __attribute__((always_inline))
#else
#define VOKGEN_ALWAYS_INLINE inline
#endif

// A line is one 16-byte store: the row's "from " ORed with the text of TO
// placed after it. The types are the compiler's vectors where it has them
// (on x86-64 one SSE or AVX register) and two words elsewhere.
constexpr std::size_t kLineTextSize = 16;
static_assert(kLongestArcLine <= kLineTextSize, "a line fits one store");
// They are passed by reference only: by value, a vector's calling
// convention differs between builds with and without the vector unit.
#if defined(__GNUC__) || defined(__clang__)
using LineBytes = unsigned char __attribute__((vector_size(kLineTextSize)));
VOKGEN_ALWAYS_INLINE void OrLine(LineBytes& into, const LineBytes& bytes) {
  into |= bytes;
}
#else
struct LineBytes {
  std::uint64_t low;
  std::uint64_t high;
};
inline void OrLine(LineBytes& into, const LineBytes& bytes) {
  into.low |= bytes.low;
  into.high |= bytes.high;
}
#endif

// For the row being staged: the text of each TO, CR LF after it, placed
// after as many zero bytes as the row's "from " is long, and the whole
// line's length. Indexed by vertex number; only the routines of
// arc_row_text.cc write them.
extern char LineTexts[kMaxVertex + 1][kLineTextSize];
extern std::uint8_t LineLengths[kMaxVertex + 1];

void PrepareRowText(std::int32_t firstVertex, std::int32_t lastVertex);
// Makes the texts above those of row FROM; puts its "from " in START.
void BeginRow(std::int32_t from, LineBytes& start);
void StageRowList(TextFile& file, std::int32_t from, const std::uint16_t* accepted,
                  std::int32_t count);
std::size_t PutRowPrefix(std::int32_t from, char* out);

// TEXT is one of LineTexts, aligned for one load.
VOKGEN_ALWAYS_INLINE void PutLine(char* at, const LineBytes& start, const char* text) {
  LineBytes line;
#if defined(__GNUC__) || defined(__clang__)
  text = static_cast<const char*>(__builtin_assume_aligned(text, kLineTextSize));
#endif
  std::memcpy(&line, text, kLineTextSize);
  OrLine(line, start);
  std::memcpy(at, &line, kLineTextSize);
}

VOKGEN_ALWAYS_INLINE std::size_t LowestBit(std::uint64_t bits) {
#if defined(__GNUC__) || defined(__clang__)
  return static_cast<std::size_t>(static_cast<unsigned>(__builtin_ctzll(bits)));
#else
  std::size_t at = 0;
  for (; (bits & 1U) == 0; bits >>= 1) ++at;
  return at;
#endif
}

// The lines to BASE plus the place of each bit set in BITS, no TO above
// LAST. In a DENSE row the set bits come in long runs, which are staged
// line after line with no bit to find; otherwise bit by bit.
VOKGEN_ALWAYS_INLINE char* StageWord(char* cursor, const LineBytes& start,
                                     std::uint64_t bits, std::size_t base,
                                     std::size_t last, bool dense) {
  const char(*const texts)[kLineTextSize] = LineTexts + base;
  const std::size_t line = LineLengths[base];
  if (line == LineLengths[std::min(base + 63, last)]) {
    // Lines of one length across the word, the common case.
    if (dense) {
      while (bits != 0) {
        const std::size_t first = LowestBit(bits);
        const std::uint64_t ones = ~(bits >> first);
        const std::size_t run = ones == 0 ? 64 - first : LowestBit(ones);
        for (std::size_t at = 0; at < run; ++at) {
          PutLine(cursor + at * line, start, texts[first + at]);
        }
        cursor += run * line;
        bits = first + run == 64 ? 0 : bits & (~std::uint64_t{0} << (first + run));
      }
      return cursor;
    }
    for (; bits != 0; bits &= bits - 1) {
      PutLine(cursor, start, texts[LowestBit(bits)]);
      cursor += line;
    }
    return cursor;
  }
  const std::uint8_t* const lengths = LineLengths + base;
  for (; bits != 0; bits &= bits - 1) {
    const std::size_t at = LowestBit(bits);
    PutLine(cursor, start, texts[at]);
    cursor += lengths[at];
  }
  return cursor;
}

static_assert(kLineTextSize == kLineStoreSize, "the slack counts a line's store");

VOKGEN_ALWAYS_INLINE void StageRowBits(TextFile& file, std::int32_t from,
                                       std::int32_t lastVertex, const std::uint64_t* bits,
                                       bool dense) {
  if (lastVertex < 2) return;
  LineBytes start;
  BeginRow(from, start);
  const auto last = static_cast<std::size_t>(lastVertex);
  const std::size_t draws = last - 1;
  const auto gap = static_cast<std::size_t>(from - 1);  // the draws below FROM
  const std::size_t words = (draws + 63) / 64;
  char* cursor = TextCursor(file);
  for (std::size_t i = 0; i < words; ++i) {
    const std::size_t first = 64 * i;
    std::uint64_t word = bits[i];
    if (draws - first < 64) word &= (std::uint64_t{1} << (draws - first)) - 1;
    if (first + 64 <= gap) {
      cursor = StageWord(cursor, start, word, first + 1, last, dense);
    } else if (first >= gap) {
      cursor = StageWord(cursor, start, word, first + 2, last, dense);
    } else {
      // The word FROM falls in: its draws below FROM, then those above.
      const std::uint64_t below = (std::uint64_t{1} << (gap - first)) - 1;
      cursor = StageWord(cursor, start, word & below, first + 1, last, dense);
      cursor = StageWord(cursor, start, word & ~below, first + 2, last, dense);
    }
    if (i % kRowBitsWords == kRowBitsWords - 1) {
      CheckStep(CommitText(file, cursor), kWriteScratchArcs);
      cursor = TextCursor(file);
    }
  }
  CheckStep(CommitText(file, cursor), kWriteScratchArcs);
}

#endif  // VOKGEN_ROWS_ARC_ROW_TEXT_H_
