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
using __mmask32 = simde__mmask32;  // NOLINT(bugprone-reserved-identifier)
using __mmask64 = simde__mmask64;  // NOLINT(bugprone-reserved-identifier)

// B's low half below A's low half.
inline __mmask64 _mm512_kunpackd(__mmask64 a, __mmask64 b) {
  return (a << 32) | (b & 0xFFFFFFFFU);
}
inline __mmask32 _mm512_kunpackw(__mmask32 a, __mmask32 b) {
  return static_cast<__mmask32>((a << 16) | (b & 0xFFFFU));
}

inline __mmask16 _cvtu32_mask16(unsigned int a) { return static_cast<__mmask16>(a); }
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

// The bytes of A whose bit of K is set, packed from the lowest, the rest 0.
inline __m512i _mm512_maskz_compress_epi8(__mmask64 k, __m512i a) {
  unsigned char in[64];
  unsigned char out[64] = {};
  std::memcpy(in, &a, sizeof in);
  int kept = 0;
  for (int i = 0; i < 64; ++i) {
    if (((k >> i) & 1U) != 0) out[kept++] = in[i];
  }
  __m512i packed;
  std::memcpy(&packed, out, sizeof out);
  return packed;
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
