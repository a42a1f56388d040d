// vokgen: writes the case files vok9.in, vok10.in and vok11.in (with
// VOKGEN_ALL_CASES, vok4.in to vok11.in) into the current directory.
// Takes no arguments and reads no input; prints nothing unless a file step
// fails, and then exits with that step's error code.
#include "cases/case_set.h"

int main() {
#if VOKGEN_ALL_CASES
  RunCases(4);
#else
  RunCases(9);
#endif
  return 0;
}
