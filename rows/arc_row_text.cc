/*
 * Builds each arc line by ORing the row's start into a ready text of its TO. PrepareRowText comes
 * first, as the range starts out empty. BeginRow then remakes the shared texts only when the
 * length of "from " changes: rows 10 to 99 use one set, and row 100 needs another.
 */
#include "rows/arc_row_text.h"

#include <algorithm>
#include <cstring>

#include "files/error_stop.h"
#include "rows/decimal.h"

alignas(kLineTextSize) char LineTexts[kMaxVertex + 1][kLineTextSize];
std::uint8_t LineLengths[kMaxVertex + 1];

namespace {

// The vertices the texts are asked for, and the length of "from " they
// are made for (0: none yet).
std::int32_t FirstVertex = 1;
std::int32_t LastVertex = 0;
std::size_t MadeForPrefix = 0;

void MakeLineTexts(std::size_t prefixLength) {
  for (std::int32_t to = FirstVertex; to <= LastVertex; ++to) {
    char* const text = LineTexts[to];
    std::memset(text, 0, kLineTextSize);
    std::size_t length =
        prefixLength + FormatDecimal(static_cast<std::uint32_t>(to), text + prefixLength);
    length = static_cast<std::size_t>(PutLineEnd(text + length) - text);
    LineLengths[to] = static_cast<std::uint8_t>(length);
  }
  MadeForPrefix = prefixLength;
}

}  // namespace

void PrepareRowText(std::int32_t firstVertex, std::int32_t lastVertex) {
  FirstVertex = firstVertex;
  LastVertex = lastVertex;
  // No prefix has length 0, so the next BeginRow must make the texts for the new range.
  MadeForPrefix = 0;
}

void BeginRow(std::int32_t from, LineBytes& start) {
  // Zero past the prefix, so the OR leaves TO's digits and line end as they are.
  char prefix[kLineTextSize] = {};
  const std::size_t prefixLength = PutRowPrefix(from, prefix);
  if (prefixLength != MadeForPrefix) MakeLineTexts(prefixLength);
  std::memcpy(&start, prefix, kLineTextSize);
}

void StageRowList(TextFile& file, std::int32_t from, const std::uint16_t* accepted,
                  std::int32_t count) {
  LineBytes start;
  BeginRow(from, start);
  for (std::int32_t first = 0; first < count; first += kRowListLines) {
    const std::int32_t last = std::min(count, first + kRowListLines);
    char* place = TextCursor(file);
    for (std::int32_t k = first; k < last; ++k) {
      const std::uint16_t to = accepted[k];
      PutLine(place, start, LineTexts[to]);
      // Each store writes 16 bytes but the place moves by the line alone: "12 7" CR LF advances 6,
      // and the next store covers the other 10.
      place += LineLengths[to];
    }
    CheckStep(CommitText(file, place), kWriteScratchArcs);
  }
}

std::size_t PutRowPrefix(std::int32_t from, char* out) {
  std::size_t length = FormatDecimal(static_cast<std::uint32_t>(from), out);
  out[length++] = ' ';
  return length;
}
