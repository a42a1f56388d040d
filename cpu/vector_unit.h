// Which vector paths this CPU and its system offer, found once by cpuid
// and xgetbv. Elsewhere than x86-64 with GCC or Clang no path is offered
// and every caller takes its portable code.
//
//   VectorUnitLevel()  kNoVectorUnit; kAvx2Unit (AVX, AVX2, BMI1, BMI2,
//                      POPCNT); or kAvx512Unit (those and AVX-512 F, BW,
//                      VL, VBMI, VBMI2), as the CPU and system offer it
//                      and the build allows it (VOKGEN_VECTOR_PATH).
//   DecodeVectorLevel(words)
//                      the level that what the CPU answered (WORDS) offers,
//                      before the build's cap: a pure function.
//   ReadCpuWords()     what this CPU answers to cpuid and xgetbv; all 0
//                      elsewhere than x86-64 with GCC or Clang.
//   StopOnMissingPath(path)
//                      for a path's stand-in in a build without it: says
//                      so on standard error and aborts. Calling it is a
//                      bug, never a result.
#ifndef VOKGEN_CPU_VECTOR_UNIT_H_
#define VOKGEN_CPU_VECTOR_UNIT_H_

#include <cstdint>

enum VectorLevel : int { kNoVectorUnit = 0, kAvx2Unit = 1, kAvx512Unit = 2 };

// The words the level is decoded from.
struct CpuWords {
  bool hasLeaf7;           // cpuid's highest basic leaf is 7 or more
  std::uint32_t leaf1Ecx;  // cpuid leaf 1, ECX
  std::uint32_t leaf7Ebx;  // cpuid leaf 7 subleaf 0, EBX
  std::uint32_t leaf7Ecx;  // and ECX
  std::uint64_t xcr0;      // the states the system saves; 0 unless OSXSAVE
};

// The bits read, by name: leaf 1 ECX.
constexpr std::uint32_t kCpuPopcnt = 1U << 23;
constexpr std::uint32_t kCpuOsxsave = 1U << 27;
constexpr std::uint32_t kCpuAvx = 1U << 28;
// Leaf 7 EBX.
constexpr std::uint32_t kCpuBmi1 = 1U << 3;
constexpr std::uint32_t kCpuAvx2 = 1U << 5;
constexpr std::uint32_t kCpuBmi2 = 1U << 8;
constexpr std::uint32_t kCpuAvx512F = 1U << 16;
constexpr std::uint32_t kCpuAvx512Dq = 1U << 17;
constexpr std::uint32_t kCpuAvx512Cd = 1U << 28;
constexpr std::uint32_t kCpuAvx512Bw = 1U << 30;
constexpr std::uint32_t kCpuAvx512Vl = 1U << 31;
// Leaf 7 ECX.
constexpr std::uint32_t kCpuAvx512Vbmi = 1U << 1;
constexpr std::uint32_t kCpuAvx512Vbmi2 = 1U << 6;
// XCR0: the register states the system saves and restores.
constexpr std::uint64_t kStateSse = 1U << 1;
constexpr std::uint64_t kStateAvx = 1U << 2;
constexpr std::uint64_t kStateOpmask = 1U << 5;
constexpr std::uint64_t kStateZmmHigh256 = 1U << 6;
constexpr std::uint64_t kStateHigh16Zmm = 1U << 7;

VectorLevel DecodeVectorLevel(const CpuWords& words);
CpuWords ReadCpuWords();
VectorLevel VectorUnitLevel();

[[noreturn]] void StopOnMissingPath(const char* path);

#endif  // VOKGEN_CPU_VECTOR_UNIT_H_
