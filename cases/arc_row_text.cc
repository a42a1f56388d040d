#include "cases/arc_row_text.h"

#include <algorithm>
#include <cstring>

#include "cases/decimal.h"
#include "files/error_stop.h"

namespace {

// The decimal text of each vertex number followed by CR LF, padded to a
// fixed size, so that an arc line is two fixed-size copies: the row's
// "from " and the pair's "to" CR LF. Indexed by vertex number; a call of
// PrepareRowText fills the slots it is given.
constexpr std::size_t kVertexTextSize = 8;
char VertexTexts[kMaxVertex + 1][kVertexTextSize];
std::uint8_t VertexTextLengths[kMaxVertex + 1];
static_assert(kMaxVertexDigits + kLineEndSize <= kVertexTextSize,
              "a vertex text and its line end fit their slot");

// Lines staged between two commits: they, and the fixed-size copy past the
// last of them, must fit the buffer's slack. A word of draw bits is 64
// lines at most.
constexpr std::int32_t kRowChunk = 2048;
static_assert(kRowChunk * kLongestArcLine + kVertexTextSize <= kTextSlackSize,
              "a chunk of a row fits past the block");
static_assert(64 * kLongestArcLine + kVertexTextSize <= kTextSlackSize,
              "a word's lines fit past the block");

// A row's "from ", taken from the vertex text of FROM, padded as the
// vertex texts are.
struct RowStart {
  char text[kVertexTextSize];
  std::size_t length;
};

RowStart RowStartOf(std::int32_t from) {
  RowStart row{};
  std::memcpy(row.text, VertexTexts[from], kVertexTextSize);
  row.length = VertexTextLengths[from] - 1U;
  row.text[row.length - 1] = ' ';
  return row;
}

inline unsigned LowestBit(std::uint64_t bits) {
#if defined(__GNUC__) || defined(__clang__)
  return static_cast<unsigned>(__builtin_ctzll(bits));
#else
  unsigned at = 0;
  for (; (bits & 1U) == 0; bits >>= 1) ++at;
  return at;
#endif
}

// The lines to BASE plus the place of each bit set in BITS.
inline char* StageWord(char* cursor, const RowStart& row, std::uint64_t bits,
                       std::size_t base) {
  for (; bits != 0; bits &= bits - 1) {
    const std::size_t to = base + LowestBit(bits);
    std::memcpy(cursor, row.text, kVertexTextSize);
    std::memcpy(cursor + row.length, VertexTexts[to], kVertexTextSize);
    cursor += row.length + VertexTextLengths[to];
  }
  return cursor;
}

// The same where every line is LINE bytes long: no length to look up.
inline char* StageEvenWord(char* cursor, const RowStart& row, std::uint64_t bits,
                           std::size_t base, std::size_t line) {
  for (; bits != 0; bits &= bits - 1) {
    std::memcpy(cursor, row.text, kVertexTextSize);
    std::memcpy(cursor + row.length, VertexTexts[base + LowestBit(bits)],
                kVertexTextSize);
    cursor += line;
  }
  return cursor;
}

}  // namespace

void PrepareRowText(std::int32_t firstVertex, std::int32_t lastVertex) {
  for (std::int32_t vertex = firstVertex; vertex <= lastVertex; ++vertex) {
    char* const text = VertexTexts[vertex];
    std::size_t length = FormatDecimal(static_cast<std::uint32_t>(vertex), text);
    text[length++] = '\r';
    text[length++] = '\n';
    VertexTextLengths[vertex] = static_cast<std::uint8_t>(length);
  }
}

void StageRowList(TextFile& file, std::int32_t from, const std::uint16_t* accepted,
                  std::int32_t count) {
  const RowStart row = RowStartOf(from);
  for (std::int32_t first = 0; first < count; first += kRowChunk) {
    const std::int32_t last = std::min(count, first + kRowChunk);
    char* place = TextCursor(file);
    for (std::int32_t k = first; k < last; ++k) {
      const std::uint16_t to = accepted[k];
      std::memcpy(place, row.text, kVertexTextSize);
      std::memcpy(place + row.length, VertexTexts[to], kVertexTextSize);
      place += row.length + VertexTextLengths[to];
    }
    CheckStep(CommitText(file, place), kWriteScratchArcs);
  }
}

void StageRowBits(TextFile& file, std::int32_t from, std::int32_t lastVertex,
                  const std::uint64_t* bits) {
  if (lastVertex < 2) return;
  const RowStart row = RowStartOf(from);
  const auto draws = static_cast<std::size_t>(lastVertex - 1);
  const auto gap = static_cast<std::size_t>(from - 1);  // the draws below FROM
  const std::size_t words = (draws + 63) / 64;
  for (std::size_t i = 0; i < words; ++i) {
    const std::size_t first = 64 * i;
    std::uint64_t word = bits[i];
    if (draws - first < 64) word &= (std::uint64_t{1} << (draws - first)) - 1;
    std::uint64_t below = 0;
    if (gap >= first + 64) {
      below = ~std::uint64_t{0};
    } else if (gap > first) {
      below = (std::uint64_t{1} << (gap - first)) - 1;
    }
    char* cursor = TextCursor(file);
    // The word's lines run from TO = first + 1 to first + 65 at most, and
    // mostly all have one length.
    const std::size_t shortest = VertexTextLengths[first + 1];
    if (shortest == VertexTextLengths[std::min(first + 65, draws + 1)]) {
      const std::size_t line = row.length + shortest;
      cursor = StageEvenWord(cursor, row, word & below, first + 1, line);
      cursor = StageEvenWord(cursor, row, word & ~below, first + 2, line);
    } else {
      cursor = StageWord(cursor, row, word & below, first + 1);
      cursor = StageWord(cursor, row, word & ~below, first + 2);
    }
    CheckStep(CommitText(file, cursor), kWriteScratchArcs);
  }
}

std::size_t PutRowPrefix(std::int32_t from, char* out) {
  std::size_t length = FormatDecimal(static_cast<std::uint32_t>(from), out);
  out[length++] = ' ';
  return length;
}
