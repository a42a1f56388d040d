/*
 * Returns the first writer that fits, so the list must run from widest to narrowest.
 */
#include "rows/arc_rows.h"

#include <initializer_list>

const ArcRowWriter& ArcRowsFor(VectorLevel level, std::int32_t lastVertex) {
  for (const ArcRowWriter* writer : {&kArcRowsAvx512, &kArcRowsAvx2}) {
    if (writer->level <= level && lastVertex <= writer->largest) return *writer;
  }
  return kArcRowsPortable;
}
