// The rows of a random rule drawn and staged by the vector unit: every
// instruction-set-specific line of the writer is in arc_rows_vector.cc. The
// bytes, the draws and their order are the portable writer's (arc_list.cc);
// only how they are made differs. Elsewhere than x86-64 with GCC or Clang
// no path is offered and the portable code runs.
//
//   VectorRowsFor(lastVertex)
//       the path that will write rows 1..lastVertex (vector_unit.h), or
//       kNoVectorUnit where the portable code must: no vector unit, or
//       more vertices than the path's tables hold (kMaxVectorVertex).
//   StageRandomRowsAvx512(file, bound, lastVertex)
//   StageRandomRowsAvx2(file, bound, lastVertex)
//       stage in FILE the arc lines of rows 1..lastVertex of the random rule
//       whose draws lie below BOUND (1 .. 2^32, random.h), FROM outer and TO
//       inner, the pair of a vertex with itself taking no draw; the draws
//       start from RandomState and leave it where single draws would.
//       Returns the number of arcs. The text is committed through the
//       cursor (text_file.h); a failure stops the run (kWriteScratchArcs).
//       Only on a unit of that level, for a size VectorRowsFor accepts.
#ifndef VOKGEN_CASES_ARC_ROWS_VECTOR_H_
#define VOKGEN_CASES_ARC_ROWS_VECTOR_H_

#include <cstdint>

#include "files/text_file.h"
#include "files/vector_unit.h"

constexpr std::int32_t kMaxVectorVertex = 4096;

VectorLevel VectorRowsFor(std::int32_t lastVertex);

std::int32_t StageRandomRowsAvx512(TextFile& file, std::uint64_t bound,
                                   std::int32_t lastVertex);
std::int32_t StageRandomRowsAvx2(TextFile& file, std::uint64_t bound,
                                 std::int32_t lastVertex);

#endif  // VOKGEN_CASES_ARC_ROWS_VECTOR_H_
