// The draws of RandomDrawBits (random.h) in SSE2 registers, which every
// x86-64 has: the portable row writer's draws there.
//
//   RandomDrawBitsSse2(bound, count, bits)
//       sets the same bits of BITS, and leaves the state where, as
//       RandomDrawBits<lanes> does, for BOUND 1 .. 2^32.
//
// Sixteen lanes, each started k + 1 steps ahead (kRandomLaneJumps) and
// stepped by sixteen, two to a register as the low halves of its 64-bit
// elements: one unsigned multiply of those halves (pmuludq) and one add
// step two lanes, and the product's high half is never read. The
// compare is signed (pcmpgtd), so every state is kept with its top bit
// flipped: that is again a state of the same map, since for an odd
// multiplier a * (s + 2^31) = a * s + 2^31 (mod 2^32).
#ifndef VOKGEN_RANDOM_DRAW_BITS_SSE2_H_
#define VOKGEN_RANDOM_DRAW_BITS_SSE2_H_

#include <emmintrin.h>

#include <cstddef>
#include <cstdint>

#include "random/random.h"

namespace draw_bits_sse2 {

constexpr int kLanes = 16;
constexpr std::uint32_t kTopBit = 0x80000000U;
static_assert(kRandomMultiplier % 2 == 1, "the flipped top bit stays a state of the map");

// Lanes J and J + 1, flipped, in the low halves of a register's elements.
inline __m128i StartLanes(std::uint32_t state, int j) {
  const std::uint32_t low =
      state * kRandomLaneJumps.multiplier[j] + kRandomLaneJumps.increment[j];
  const std::uint32_t high =
      state * kRandomLaneJumps.multiplier[j + 1] + kRandomLaneJumps.increment[j + 1];
  return _mm_set_epi32(0, static_cast<int>(high ^ kTopBit), 0,
                       static_cast<int>(low ^ kTopBit));
}

// The refusals of lanes 4k .. 4k+3 as four 32-bit masks, in order.
inline __m128i Refused(__m128i pair0, __m128i pair1, __m128i lastAccepted) {
  const __m128 states = _mm_shuffle_ps(_mm_castsi128_ps(pair0), _mm_castsi128_ps(pair1),
                                       _MM_SHUFFLE(2, 0, 2, 0));
  return _mm_cmpgt_epi32(_mm_castps_si128(states), lastAccepted);
}

}  // namespace draw_bits_sse2

inline void RandomDrawBitsSse2(std::uint64_t bound, std::int32_t count,
                               std::uint64_t* bits) {
  using namespace draw_bits_sse2;
  if (count <= 0) return;
  const std::uint32_t state = RandomState;
  // Named registers, not an array: as an array, the compiler keeps the
  // lanes in memory.
  __m128i lanes0 = StartLanes(state, 0);
  __m128i lanes2 = StartLanes(state, 2);
  __m128i lanes4 = StartLanes(state, 4);
  __m128i lanes6 = StartLanes(state, 6);
  __m128i lanes8 = StartLanes(state, 8);
  __m128i lanes10 = StartLanes(state, 10);
  __m128i lanes12 = StartLanes(state, 12);
  __m128i lanes14 = StartLanes(state, 14);
  constexpr RandomJump jump = RandomJumpOf(kLanes);
  const __m128i multiplier = _mm_set1_epi64x(jump.multiplier);
  const __m128i increment = _mm_set1_epi64x(jump.increment);
  // A state is refused when it is above bound - 1, which fits 32 bits
  // for every bound from 1 to 2^32.
  const __m128i lastAccepted =
      _mm_set1_epi32(static_cast<int>(static_cast<std::uint32_t>(bound - 1) ^ kTopBit));
  const auto words = static_cast<std::size_t>((count + 63) / 64);
  for (std::size_t w = 0; w < words; ++w) {
    std::uint64_t refused = 0;
    for (int step = 0; step < 64 / kLanes; ++step) {
      // Sixteen masks packed to bytes in lane order: one bit each.
      const __m128i low = _mm_packs_epi32(Refused(lanes0, lanes2, lastAccepted),
                                          Refused(lanes4, lanes6, lastAccepted));
      const __m128i high = _mm_packs_epi32(Refused(lanes8, lanes10, lastAccepted),
                                           Refused(lanes12, lanes14, lastAccepted));
      const auto mask =
          static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_packs_epi16(low, high)));
      refused |= std::uint64_t{mask} << (kLanes * step);
      lanes0 = _mm_add_epi32(_mm_mul_epu32(lanes0, multiplier), increment);
      lanes2 = _mm_add_epi32(_mm_mul_epu32(lanes2, multiplier), increment);
      lanes4 = _mm_add_epi32(_mm_mul_epu32(lanes4, multiplier), increment);
      lanes6 = _mm_add_epi32(_mm_mul_epu32(lanes6, multiplier), increment);
      lanes8 = _mm_add_epi32(_mm_mul_epu32(lanes8, multiplier), increment);
      lanes10 = _mm_add_epi32(_mm_mul_epu32(lanes10, multiplier), increment);
      lanes12 = _mm_add_epi32(_mm_mul_epu32(lanes12, multiplier), increment);
      lanes14 = _mm_add_epi32(_mm_mul_epu32(lanes14, multiplier), increment);
    }
    bits[w] = ~refused;
  }
  const auto tail = static_cast<unsigned>(count % 64);
  if (tail != 0) bits[words - 1] &= (std::uint64_t{1} << tail) - 1;
  JumpRandom(RandomJumpOf(static_cast<std::uint32_t>(count)));
}

#endif  // VOKGEN_RANDOM_DRAW_BITS_SSE2_H_
