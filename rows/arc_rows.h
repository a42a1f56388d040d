// The writers of a random rule's rows, one for each vector unit, each in
// a file of its own (arc_rows_portable.cc, arc_rows_avx2.cc,
// arc_rows_avx512.cc), behind one interface. All three stage the same
// bytes and leave the generator in the same state; only how differs.
//
//   ArcRowWriter::stage(file, bound, lastVertex)
//       stages in FILE the arc lines of rows 1 .. lastVertex of the random
//       rule whose draws lie below BOUND (1 .. 2^32, random.h): FROM
//       outer and TO inner, both rising, the pair of a vertex with itself
//       taking no draw. The draws start from the generator's state and
//       leave it where single draws would. Returns the number of arcs. The
//       text is committed through the cursor (text_file.h); a failed
//       commit stops the run (kWriteScratchArcs).
//   ArcRowWriter::level, ::largest
//       the vector unit the writer needs (vector_unit.h), and the most
//       rows it takes: lastVertex must not be above it (-1 for a writer
//       this build lacks, which takes none).
//   ArcRowsFor(level, lastVertex)
//       the widest writer that needs no more than LEVEL and takes
//       lastVertex rows; the portable one takes any.
//
// A writer whose unit this build cannot compile stops the program if it
// is called: that is a bug, never a result.
#ifndef VOKGEN_ROWS_ARC_ROWS_H_
#define VOKGEN_ROWS_ARC_ROWS_H_

#include <cstdint>

#include "cpu/vector_unit.h"
#include "files/text_file.h"

struct ArcRowWriter {
  const char* name;
  VectorLevel level;
  std::int32_t largest;
  std::int32_t (*stage)(TextFile& file, std::uint64_t bound, std::int32_t lastVertex);
};

extern const ArcRowWriter kArcRowsPortable;
extern const ArcRowWriter kArcRowsAvx2;
extern const ArcRowWriter kArcRowsAvx512;

const ArcRowWriter& ArcRowsFor(VectorLevel level, std::int32_t lastVertex);

#endif  // VOKGEN_ROWS_ARC_ROWS_H_
