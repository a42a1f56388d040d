// The arc-list writer.
//
//   WriteArcList(vertexCount, plantPair, rule) fills CaseFile, which the
//   caller has created empty and closes afterwards, with the arc count, a
//   CR LF, and one "from to" line per arc, CR LF between lines and none
//   after the last.
//
// With plantPair set the first arcs are vertexCount-1 -> vertexCount and
// back, and those two vertices take no other arcs (vertexCount must then be
// at least 2). Every other ordered pair of distinct vertices is put to
// RULE exactly once, FROM outer and TO inner, both rising; a random
// rule (arc_rules.h) has its rows staged by the widest row writer the CPU
// offers (arc_rows.h), the same draws in the same order.
//
//   WriteArcListWith(rows, vertexCount, plantPair, rule)
//       the same with the row writer ROWS, which must take the rows'
//       count and be offered by this CPU: how a test runs each writer.
//
// The count is known only at the end, so the arcs are staged in "tmp.tmp"
// in the current directory and copied across; the file is deleted after.
// Only the file this call staged is copied back, and only whole and as it
// was staged. Memory use does not depend on the number of arcs. Any failed
// file step stops the run (error_stop.h) and leaves the scratch file in
// place.
#ifndef VOKGEN_CASES_ARC_LIST_H_
#define VOKGEN_CASES_ARC_LIST_H_

#include <cstdint>

#include "cases/arc_rules.h"
#include "rows/arc_rows.h"

void WriteArcList(std::uint16_t vertexCount, bool plantPair, ArcRule rule);
void WriteArcListWith(const ArcRowWriter& rows, std::uint16_t vertexCount, bool plantPair,
                      ArcRule rule);

#endif  // VOKGEN_CASES_ARC_LIST_H_
