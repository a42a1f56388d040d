#include "cpu/vector_unit.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define VOKGEN_X86_64 1
#include <cpuid.h>
#endif

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "host/host.h"

// The widest path a build may take: 0 portable, 1 AVX2, 2 AVX-512.
#ifndef VOKGEN_VECTOR_CAP
#define VOKGEN_VECTOR_CAP 2
#endif

namespace {

// Found at the first call; -1 until then. A plain global: a function's
// static would bring in the C++ runtime's guard.
int FoundLevel = -1;

bool All(std::uint64_t word, std::uint64_t bits) { return (word & bits) == bits; }

}  // namespace

VectorLevel DecodeVectorLevel(const CpuWords& words) {
  // The system must save the SSE and AVX registers, and the CPU have AVX
  // itself, for any AVX code to run.
  if (!All(words.leaf1Ecx, kCpuOsxsave | kCpuAvx | kCpuPopcnt)) return kNoVectorUnit;
  if (!All(words.xcr0, kStateSse | kStateAvx) || !words.hasLeaf7) return kNoVectorUnit;
  if (!All(words.leaf7Ebx, kCpuAvx2 | kCpuBmi1 | kCpuBmi2)) return kNoVectorUnit;
  // For AVX-512 also the mask registers and both halves of the wide ones,
  // and the byte permutes (VBMI) and compresses (VBMI2) the writer uses.
  const bool avx512 = All(words.leaf7Ebx, kCpuAvx512F | kCpuAvx512Bw | kCpuAvx512Vl) &&
                      All(words.leaf7Ecx, kCpuAvx512Vbmi | kCpuAvx512Vbmi2) &&
                      All(words.xcr0, kStateOpmask | kStateZmmHigh256 | kStateHigh16Zmm);
  return avx512 ? kAvx512Unit : kAvx2Unit;
}

CpuWords ReadCpuWords() {
  CpuWords words{};
#ifdef VOKGEN_X86_64
  unsigned eax = 0;
  unsigned ebx = 0;
  unsigned ecx = 0;
  unsigned edx = 0;
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return words;
  words.leaf1Ecx = ecx;
  // xgetbv is an invalid instruction unless the system has enabled it.
  if ((ecx & kCpuOsxsave) != 0) {
    std::uint32_t low = 0;
    std::uint32_t high = 0;
    __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    words.xcr0 = (std::uint64_t{high} << 32) | low;
  }
  if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) != 0) {
    words.hasLeaf7 = true;
    words.leaf7Ebx = ebx;
    words.leaf7Ecx = ecx;
  }
#endif
  return words;
}

VectorLevel VectorUnitLevel() {
  if (FoundLevel < 0) {
    const int found = DecodeVectorLevel(ReadCpuWords());
    FoundLevel = found < VOKGEN_VECTOR_CAP ? found : VOKGEN_VECTOR_CAP;
  }
  return static_cast<VectorLevel>(FoundLevel);
}

void StopOnMissingPath(const char* path) {
  static const char before[] = "vokgen: internal error: ";
  static const char after[] =
      " was called, but this build does not have it" VOKGEN_NEWLINE;
  static_cast<void>(WriteStandardError(before, sizeof before - 1));
  static_cast<void>(WriteStandardError(path, std::strlen(path)));
  static_cast<void>(WriteStandardError(after, sizeof after - 1));
  std::abort();
}
