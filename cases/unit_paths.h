// The paths this run takes through the CPU's vector unit, both taken the
// same way from the one level the CPU gives (vector_unit.h), which is
// found once for the run.
//
//   RunRowWriter(lastVertex)  the row writer for rows 1 .. lastVertex: the
//                             widest of the run's level that takes them
//                             (arc_rows.h, ArcRowsFor).
//   RunHashPath()             the hash path of the run's level
//                             (byte_hash.h, ByteHashPathFor).
//
// The CPU is asked at the first call of either, not before.
#ifndef VOKGEN_CASES_UNIT_PATHS_H_
#define VOKGEN_CASES_UNIT_PATHS_H_

#include <cstdint>

#include "hash/byte_hash.h"
#include "rows/arc_rows.h"

const ArcRowWriter& RunRowWriter(std::int32_t lastVertex);
const ByteHashPath& RunHashPath();

#endif  // VOKGEN_CASES_UNIT_PATHS_H_
