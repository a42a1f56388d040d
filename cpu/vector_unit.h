// Which vector paths this CPU and its system offer, found once by cpuid
// and xgetbv. Elsewhere than x86-64 with GCC or Clang no path is offered
// and every caller takes its portable code.
//
//   VectorUnitLevel()  kNoVectorUnit; kAvx2Unit (AVX, AVX2, BMI1, BMI2,
//                      POPCNT); or kAvx512Unit (those and AVX-512 F, BW,
//                      VL, VBMI, VBMI2), as the CPU and system offer it
//                      and the build allows it (VOKGEN_VECTOR_PATH).
//   StopOnMissingPath(path)
//                      for a path's stand-in in a build without it: says
//                      so on standard error and aborts. Calling it is a
//                      bug, never a result.
#ifndef VOKGEN_CPU_VECTOR_UNIT_H_
#define VOKGEN_CPU_VECTOR_UNIT_H_

enum VectorLevel : int { kNoVectorUnit = 0, kAvx2Unit = 1, kAvx512Unit = 2 };

VectorLevel VectorUnitLevel();

[[noreturn]] void StopOnMissingPath(const char* path);

#endif  // VOKGEN_CPU_VECTOR_UNIT_H_
