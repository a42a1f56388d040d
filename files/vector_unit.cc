/*
 * Picks the widest vector path that the CPU, the system and the build all allow, and adds checksum
 * groups in 256-bit or 512-bit registers. VectorUnitLevel probes at its first call, caps the
 * result and keeps it in a file-wide variable for later calls. The two adders load a ByteSum's
 * lanes into registers, run over whole groups and store the lanes back at the end, so one sum can
 * be carried across calls. They do not check the level themselves: a caller asks VectorUnitLevel
 * first, since an unsupported instruction would fault.
 */
#include "files/vector_unit.h"

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define VOKGEN_X86_64 1
#include <cpuid.h>
#include <immintrin.h>
#endif

#include <cstdint>

// The widest path a build may take: 0 portable, 1 AVX2, 2 AVX-512.
#ifndef VOKGEN_VECTOR_CAP
#define VOKGEN_VECTOR_CAP 2
#endif

namespace {

// Found at the first call; -1 until then. A plain global: a function's
// static would bring in the C++ runtime's guard.
int FoundLevel = -1;

#ifdef VOKGEN_X86_64
// Reads XCR0, where the system declares which register sets it saves. The instruction faults
// unless cpuid reports OSXSAVE, so DetectLevel tests that bit first.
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
  if (!osSavesState || !popcnt) return kNoVectorUnit;
  // The system saves the SSE and AVX registers; for AVX-512 also the mask
  // registers and both halves of the wide ones.
  const std::uint64_t states = EnabledStates();
  // Both bits must be set: states 0x7 leaves 0x6 and passes, while 0x3 leaves 0x2, SSE alone, and
  // ends at the portable path.
  if ((states & 0x6U) != 0x6U) return kNoVectorUnit;
  // This overwrites the registers of leaf 1, whose flags are already kept in the bools above.
  if (__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) == 0) return kNoVectorUnit;
  const bool avx2 = (ebx & (1U << 5)) != 0;
  const bool bmi = (ebx & (1U << 3)) != 0 && (ebx & (1U << 8)) != 0;
  if (!avx2 || !bmi) return kNoVectorUnit;
  // One missing feature or state bit drops the level to AVX2: states 0x7 gives 0 under the mask
  // 0xE0, whatever the CPU itself offers.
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
    // The cap only lowers: found 2 under cap 1 stores 1, found 0 under cap 2 stays 0.
    FoundLevel = found < VOKGEN_VECTOR_CAP ? found : VOKGEN_VECTOR_CAP;
  }
  return static_cast<VectorLevel>(FoundLevel);
}

#ifdef VOKGEN_X86_64
static_assert(kByteSumLanes == 8, "a group is one 512-bit register, two 256-bit ones");

// Each group enters the sums first, and the sums then enter the weighted lanes, so earlier groups
// count more. From zero, groups a, b, c give a+b+c and 3a+2b+c. Lanes wrap modulo 2^64, and the
// unaligned loads accept any address.
__attribute__((target("avx2"))) void AddByteSumGroupsAvx2(ByteSum& sum,
                                                          const unsigned char* bytes,
                                                          std::size_t groups) {
  auto* const sums = reinterpret_cast<__m256i*>(sum.sums);
  auto* const weighted = reinterpret_cast<__m256i*>(sum.weighted);
  __m256i sumLow = _mm256_loadu_si256(sums);
  __m256i sumHigh = _mm256_loadu_si256(sums + 1);
  __m256i weightedLow = _mm256_loadu_si256(weighted);
  __m256i weightedHigh = _mm256_loadu_si256(weighted + 1);
  // Two groups a step, for fewer steps; then the odd one.
  for (; groups >= 2; groups -= 2, bytes += 2 * kByteSumGroup) {
    const auto* const words = reinterpret_cast<const __m256i*>(bytes);
    sumLow = _mm256_add_epi64(sumLow, _mm256_loadu_si256(words));
    sumHigh = _mm256_add_epi64(sumHigh, _mm256_loadu_si256(words + 1));
    weightedLow = _mm256_add_epi64(weightedLow, sumLow);
    weightedHigh = _mm256_add_epi64(weightedHigh, sumHigh);
    // The second group may enter only after the weighted lanes took the first, or the first would
    // be counted once too few.
    sumLow = _mm256_add_epi64(sumLow, _mm256_loadu_si256(words + 2));
    sumHigh = _mm256_add_epi64(sumHigh, _mm256_loadu_si256(words + 3));
    weightedLow = _mm256_add_epi64(weightedLow, sumLow);
    weightedHigh = _mm256_add_epi64(weightedHigh, sumHigh);
  }
  if (groups == 1) {
    const auto* const words = reinterpret_cast<const __m256i*>(bytes);
    sumLow = _mm256_add_epi64(sumLow, _mm256_loadu_si256(words));
    sumHigh = _mm256_add_epi64(sumHigh, _mm256_loadu_si256(words + 1));
    weightedLow = _mm256_add_epi64(weightedLow, sumLow);
    weightedHigh = _mm256_add_epi64(weightedHigh, sumHigh);
  }
  _mm256_storeu_si256(sums, sumLow);
  _mm256_storeu_si256(sums + 1, sumHigh);
  _mm256_storeu_si256(weighted, weightedLow);
  _mm256_storeu_si256(weighted + 1, weightedHigh);
}

__attribute__((target("avx512f"))) void AddByteSumGroupsAvx512(ByteSum& sum,
                                                               const unsigned char* bytes,
                                                               std::size_t groups) {
  __m512i sums = _mm512_loadu_si512(sum.sums);
  __m512i weighted = _mm512_loadu_si512(sum.weighted);
  // Four groups a step, for fewer steps; then the rest one by one.
  for (; groups >= 4; groups -= 4, bytes += 4 * kByteSumGroup) {
    for (std::size_t k = 0; k < 4; ++k) {
      sums = _mm512_add_epi64(sums, _mm512_loadu_si512(bytes + k * kByteSumGroup));
      weighted = _mm512_add_epi64(weighted, sums);
    }
  }
  // Seven groups take one step of four above and three rounds here; zero groups store the lanes
  // back unchanged.
  for (; groups > 0; --groups, bytes += kByteSumGroup) {
    sums = _mm512_add_epi64(sums, _mm512_loadu_si512(bytes));
    weighted = _mm512_add_epi64(weighted, sums);
  }
  _mm512_storeu_si512(sum.sums, sums);
  _mm512_storeu_si512(sum.weighted, weighted);
}
#else
// Never called where VectorUnitLevel offers no path.
void AddByteSumGroupsAvx2(ByteSum& /*sum*/, const unsigned char* /*bytes*/,
                          std::size_t /*groups*/) {}
void AddByteSumGroupsAvx512(ByteSum& /*sum*/, const unsigned char* /*bytes*/,
                            std::size_t /*groups*/) {}
#endif
