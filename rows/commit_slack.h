// How far past the block each writer of staged text may store before it
// commits, in one place. A commit may find the cursor up to kTextSlackSize
// past the block (text_file.h), and CommitText stops the program if it is
// further; each writer's share of that slack is named here and checked
// against it, and each writer commits at least as often as its share says.
//
//   kCountLineShare     the count line, put on its own (cases/arc_list.cc).
//   kRowListLines       lines staged between two commits by StageRowList
//   kRowListShare       (arc_row_text.cc), and what they take with the
//                       16-byte store past the last.
//   kRowBitsWords       words of draw bits staged between two commits by
//   kRowBitsShare       StageRowBits (arc_row_text.h: the portable writer),
//                       and what they take.
//   kVectorCommitBytes  text the vector writers stage between two commits
//   kAvx2Share          (arc_rows_avx2.cc's decades and cycles of pieces,
//   kAvx512Share        arc_rows_avx512.cc's registers of lines), with the
//                       stores past it: a decade stores kDecadeStore bytes
//                       whatever it keeps, and two decades' worth are
//                       allowed; a turn of two cycles stores up to
//                       kKeptCyclesStore; a register stores 64 bytes.
#ifndef VOKGEN_ROWS_COMMIT_SLACK_H_
#define VOKGEN_ROWS_COMMIT_SLACK_H_

#include <cstddef>
#include <cstdint>

#include "files/text_file.h"
#include "rows/arc_format.h"

// What a line's one store writes, whatever the line's own length.
constexpr std::size_t kLineStoreSize = 16;

constexpr std::size_t kCountLineShare = kLongestCountLine;
static_assert(kCountLineShare <= kTextSlackSize, "the count line fits the slack");

constexpr std::int32_t kRowListLines = 2048;
constexpr std::size_t kRowListShare = kRowListLines * kLongestArcLine + kLineStoreSize;
static_assert(kRowListShare <= kTextSlackSize, "a row list's commit fits the slack");

constexpr std::size_t kRowBitsWords = 8;
constexpr std::size_t kRowBitsShare =
    kRowBitsWords * 64 * kLongestArcLine + kLineStoreSize;
static_assert(kRowBitsShare <= kTextSlackSize, "a row of bits' commit fits the slack");

constexpr std::size_t kVectorCommitBytes = std::size_t{16} * 1024;
constexpr std::size_t kDecadeStore = 128;
// The AVX2 writer's other rows store two cycles of 16-byte pieces of
// lines of one length past what they keep, at most 32 * kLongestArcLine.
constexpr std::size_t kKeptCyclesStore = 32 * kLongestArcLine;
constexpr std::size_t kAvx2Share =
    kVectorCommitBytes +
    (2 * kDecadeStore > kKeptCyclesStore ? 2 * kDecadeStore : kKeptCyclesStore);
static_assert(kAvx2Share <= kTextSlackSize, "an AVX2 commit fits the slack");
constexpr std::size_t kAvx512Share = kVectorCommitBytes + 64;
static_assert(kAvx512Share <= kTextSlackSize, "an AVX-512 commit fits the slack");

#endif  // VOKGEN_ROWS_COMMIT_SLACK_H_
