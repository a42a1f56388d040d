// The vector row writers built a second time for the tests on portable
// intrinsics (tests/emulated_unit.h), from the same sources: the same
// bytes as the native ones, on any CPU, so that they need no vector unit.
#ifndef VOKGEN_TESTS_EMULATED_ROWS_H_
#define VOKGEN_TESTS_EMULATED_ROWS_H_

#include "rows/arc_rows.h"

extern const ArcRowWriter kArcRowsAvx2Emulated;
extern const ArcRowWriter kArcRowsAvx512Emulated;

#endif  // VOKGEN_TESTS_EMULATED_ROWS_H_
