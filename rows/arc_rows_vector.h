// What the two vector row writers (arc_rows_avx2.cc, arc_rows_avx512.cc)
// share: the largest graph their tables are made for, the longest line it
// has, how often they commit, where a row's bytes are kept, and where a
// register of draws lies in a row.
#ifndef VOKGEN_ROWS_ARC_ROWS_VECTOR_H_
#define VOKGEN_ROWS_ARC_ROWS_VECTOR_H_

#include <cstddef>
#include <cstdint>

#include "files/text_file.h"
#include "random/random.h"
#include "rows/arc_format.h"
#include "rows/commit_slack.h"

constexpr std::int32_t kMaxVectorVertex = 4096;
// The longest arc line up to kMaxVectorVertex: "4096 4095" CR LF.
constexpr std::size_t kMaxPrefix = 5;  // "4096 "
constexpr std::size_t kMaxLine = kMaxPrefix + 4 + 2;
constexpr std::size_t kMaxDigits = kMaxLine - kMaxPrefix - kLineEndSize;  // "4096"

// A row's bytes, which a shuffle picks from: its "from " from byte 0, the
// line end at kLineEndAt, past the longest prefix, and 0 at kZeroAt.
constexpr std::uint8_t kLineEndAt = 8;
constexpr std::uint8_t kZeroAt = kLineEndAt + kLineEndSize;
static_assert(kMaxPrefix <= kLineEndAt, "the prefix comes before the line end");

// Where a register of a row's draws lies: wholly below FROM (draw d is of
// TO = d + 1), wholly past it (TO = d + 2), or either, or partly past the
// row's last draw.
enum class Side { kBelow, kAbove, kAny };

// The draws of one row: the same lastVertex - 1 steps every row.
inline RandomJump RowJump(std::int32_t lastVertex) {
  return RandomJumpOf(static_cast<std::uint32_t>(lastVertex > 1 ? lastVertex - 1 : 0));
}

#endif  // VOKGEN_ROWS_ARC_ROWS_VECTOR_H_
