// Test builds only: included first into a second build of each vector row
// writer (rows/arc_rows_avx2.cc, rows/arc_rows_avx512.cc), so that the
// same source runs on SIMDe's portable implementations of the x86
// intrinsics on any CPU. SIMDe 0.7.4, Debian 12's, lacks a few of those the
// writers use; they are given here in plain C++, as the instruction set's
// manual defines them.
// The writers so built are declared in tests/emulated_rows.h.
#ifndef VOKGEN_TESTS_EMULATED_UNIT_H_
#define VOKGEN_TESTS_EMULATED_UNIT_H_

#define SIMDE_ENABLE_NATIVE_ALIASES
#include <simde/x86/avx2.h>
#include <simde/x86/avx512.h>

#include <cstdint>
#include <cstring>

using __mmask16 = simde__mmask16;  // NOLINT(bugprone-reserved-identifier)
using __mmask64 = simde__mmask64;  // NOLINT(bugprone-reserved-identifier)

// A mask register from the bits of A.
inline __mmask64 _cvtu64_mask64(unsigned long long a) { return a; }

// The words at P whose bit of K is set, the rest those of SRC; the words
// not loaded are not read.
inline __m512i _mm512_mask_loadu_epi32(__m512i src, __mmask16 k, const void* p) {
  std::uint32_t words[16];
  std::memcpy(words, &src, sizeof words);
  for (int i = 0; i < 16; ++i) {
    if (((k >> i) & 1U) != 0)
      std::memcpy(words + i, static_cast<const char*>(p) + 4 * i, 4);
  }
  __m512i loaded;
  std::memcpy(&loaded, words, sizeof words);
  return loaded;
}

inline int _mm_popcnt_u32(unsigned int value) { return __builtin_popcount(value); }
inline long long _mm_popcnt_u64(unsigned long long value) {
  return __builtin_popcountll(value);
}

// VALUE with its bits from INDEX's low byte up cleared.
inline unsigned int _bzhi_u32(unsigned int value, unsigned int index) {
  const unsigned int n = index & 0xFFU;
  return n >= 32 ? value : value & ((1U << n) - 1);
}
inline unsigned long long _bzhi_u64(unsigned long long value, unsigned int index) {
  const unsigned int n = index & 0xFFU;
  return n >= 64 ? value : value & ((1ULL << n) - 1);
}

#endif  // VOKGEN_TESTS_EMULATED_UNIT_H_
