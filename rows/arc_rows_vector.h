// What the two vector row writers (arc_rows_avx2.cc, arc_rows_avx512.cc)
// share: the largest graph their tables are made for, the longest line it
// has, and how often they commit.
#ifndef VOKGEN_ROWS_ARC_ROWS_VECTOR_H_
#define VOKGEN_ROWS_ARC_ROWS_VECTOR_H_

#include <cstddef>
#include <cstdint>

#include "files/text_file.h"
#include "random/random.h"
#include "rows/commit_slack.h"

constexpr std::int32_t kMaxVectorVertex = 4096;
// The longest arc line up to kMaxVectorVertex: "4096 4095" CR LF.
constexpr std::size_t kMaxPrefix = 5;  // "4096 "
constexpr std::size_t kMaxLine = kMaxPrefix + 4 + 2;

// The draws of one row: the same lastVertex - 1 steps every row.
inline RandomJump RowJump(std::int32_t lastVertex) {
  return RandomJumpOf(static_cast<std::uint32_t>(lastVertex > 1 ? lastVertex - 1 : 0));
}

#endif  // VOKGEN_ROWS_ARC_ROWS_VECTOR_H_
