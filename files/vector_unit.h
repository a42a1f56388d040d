// What the program asks of the CPU's vector unit at the file layer, all of
// it in vector_unit.cc: which vector paths this CPU and its system offer,
// found once by cpuid and xgetbv; and the checksum's groups of words
// (byte_sum.h) added in vector registers. Elsewhere than x86-64 with GCC or
// Clang no path is offered and every caller takes its portable code.
//
//   VectorUnitLevel()  kNoVectorUnit; kAvx2Unit (AVX2, BMI1, BMI2,
//                      POPCNT); or kAvx512Unit (those and AVX-512 F, BW,
//                      VL, VBMI, VBMI2), as the CPU and system offer it
//                      and the build allows it (VOKGEN_VECTOR_PATH).
//   AddByteSumGroupsAvx2(sum, bytes, groups)
//   AddByteSumGroupsAvx512(sum, bytes, groups)
//                      add GROUPS whole groups of kByteSumGroup bytes to
//                      SUM's lanes, as byte_sum.cc's portable loop does;
//                      only on a unit of that level.
#ifndef VOKGEN_FILES_VECTOR_UNIT_H_
#define VOKGEN_FILES_VECTOR_UNIT_H_

#include <cstddef>

#include "files/byte_sum.h"

enum VectorLevel : int { kNoVectorUnit = 0, kAvx2Unit = 1, kAvx512Unit = 2 };

VectorLevel VectorUnitLevel();

void AddByteSumGroupsAvx2(ByteSum& sum, const unsigned char* bytes, std::size_t groups);
void AddByteSumGroupsAvx512(ByteSum& sum, const unsigned char* bytes, std::size_t groups);

#endif  // VOKGEN_FILES_VECTOR_UNIT_H_
