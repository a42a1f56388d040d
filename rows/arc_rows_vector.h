// What the two vector row writers (arc_rows_avx2.cc, arc_rows_avx512.cc)
// share: the largest graph their tables are made for, the longest line it
// has, and how often they commit.
#ifndef VOKGEN_ROWS_ARC_ROWS_VECTOR_H_
#define VOKGEN_ROWS_ARC_ROWS_VECTOR_H_

#include <cstddef>
#include <cstdint>

#include "files/text_file.h"
#include "random/random.h"

constexpr std::int32_t kMaxVectorVertex = 4096;
// The longest arc line up to kMaxVectorVertex: "4096 4095" CR LF.
constexpr std::size_t kMaxPrefix = 5;  // "4096 "
constexpr std::size_t kMaxLine = kMaxPrefix + 4 + 2;
// Text is committed at least this often, so that what lies past the block
// stays within the buffer's slack, with two registers' stores to spare.
constexpr std::size_t kCommitBytes = std::size_t{16} * 1024;
static_assert(kCommitBytes + std::size_t{2} * 128 <= kTextSlackSize,
              "a commit's text, and the stores past it, fit the slack");

// The draws of one row: the same lastVertex - 1 steps every row.
inline RandomJump RowJump(std::int32_t lastVertex) {
  return RandomJumpOf(static_cast<std::uint32_t>(lastVertex > 1 ? lastVertex - 1 : 0));
}

#endif  // VOKGEN_ROWS_ARC_ROWS_VECTOR_H_
