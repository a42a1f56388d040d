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

#ifdef VOKGEN_X86_64
std::uint64_t EnabledStates() {
  std::uint32_t low = 0;
  std::uint32_t high = 0;
  __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  return (std::uint64_t{high} << 32) | low;
}

int DetectLevel() {
  unsigned eax = 0;
  unsigned ebx = 0;
  unsigned ecx = 0;
  unsigned edx = 0;
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx) == 0) return kNoVectorUnit;
  const bool osSavesState = (ecx & (1U << 27)) != 0;
  const bool popcnt = (ecx & (1U << 23)) != 0;
  const bool avx = (ecx & (1U << 28)) != 0;
  if (!osSavesState || !popcnt || !avx) return kNoVectorUnit;
  // The system saves the SSE and AVX registers; for AVX-512 also the mask
  // registers and both halves of the wide ones.
  const std::uint64_t states = EnabledStates();
  if ((states & 0x6U) != 0x6U) return kNoVectorUnit;
  if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) == 0) return kNoVectorUnit;
  const bool avx2 = (ebx & (1U << 5)) != 0;
  const bool bmi = (ebx & (1U << 3)) != 0 && (ebx & (1U << 8)) != 0;
  if (!avx2 || !bmi) return kNoVectorUnit;
  const bool avx512 = (ebx & (1U << 16)) != 0 && (ebx & (1U << 30)) != 0 &&
                      (ebx & (1U << 31)) != 0 && (ecx & (1U << 1)) != 0 &&
                      (ecx & (1U << 6)) != 0 && (states & 0xE0U) == 0xE0U;
  return avx512 ? kAvx512Unit : kAvx2Unit;
}
#else
int DetectLevel() { return kNoVectorUnit; }
#endif

}  // namespace

VectorLevel VectorUnitLevel() {
  if (FoundLevel < 0) {
    const int found = DetectLevel();
    FoundLevel = found < VOKGEN_VECTOR_CAP ? found : VOKGEN_VECTOR_CAP;
  }
  return static_cast<VectorLevel>(FoundLevel);
}

void StopOnMissingPath(const char* path) {
  static const char before[] = "vokgen: internal error: ";
  static const char after[] = " was called, but this build does not have it\n";
  static_cast<void>(WriteStandardError(before, sizeof before - 1));
  static_cast<void>(WriteStandardError(path, std::strlen(path)));
  static_cast<void>(WriteStandardError(after, sizeof after - 1));
  std::abort();
}
