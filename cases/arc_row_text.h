// The text of the arc lines of one row, "from to" CR LF, staged in a file
// through its cursor (text_file.h); every writer of rows but the AVX-512
// one stages its lines here. A failed commit stops the run
// (kWriteScratchArcs).
//
//   PrepareRowText(first, last)
//       makes the texts of vertices FIRST .. LAST, which the calls below
//       take FROM and TO among.
//   StageRowList(file, from, accepted, count)
//       the lines from FROM to each of the COUNT vertices at ACCEPTED.
//   StageRowBits(file, from, lastVertex, bits)
//       the lines of row FROM of a rule drawn a bit for each pair
//       (random.h, RandomDrawBits): bit d of BITS stands for TO = d + 1
//       below FROM and d + 2 above it, for d below lastVertex - 1; FROM
//       itself takes no bit.
//   PutRowPrefix(from, out)
//       puts the row's "from " at OUT; returns its length.
#ifndef VOKGEN_CASES_ARC_ROW_TEXT_H_
#define VOKGEN_CASES_ARC_ROW_TEXT_H_

#include <cstddef>
#include <cstdint>

#include "files/text_file.h"

// Vertex numbers are 16 bits wide.
constexpr std::int32_t kMaxVertex = 65535;
constexpr std::size_t kMaxVertexDigits = 5;  // 65535
constexpr std::size_t kLineEndSize = 2;
constexpr std::size_t kLongestArcLine = 2 * kMaxVertexDigits + 1 + kLineEndSize;

void PrepareRowText(std::int32_t firstVertex, std::int32_t lastVertex);
void StageRowList(TextFile& file, std::int32_t from, const std::uint16_t* accepted,
                  std::int32_t count);
void StageRowBits(TextFile& file, std::int32_t from, std::int32_t lastVertex,
                  const std::uint64_t* bits);
std::size_t PutRowPrefix(std::int32_t from, char* out);

#endif  // VOKGEN_CASES_ARC_ROW_TEXT_H_
