// The pseudo-random source: a 32-bit linear congruential generator with
// fixed constants, so that the same calls give the same draws on every run
// and every machine.
//
//   ResetRandom()      sets the state to 0.
//   RandomBelow(range) steps the state, then returns a value in
//                      0 .. range-1 (0 when range is 0), taken from the
//                      high part of state * range.
//   RandomDrawBits<lanes>(bound, count, bits)
//                      takes the next COUNT draws at once, in LANES
//                      lanes, and sets bit k of BITS (bit k % 64 of word
//                      k / 64) exactly when draw k (from 0) has a state
//                      below BOUND; the bits of the last word past COUNT
//                      are 0. The state ends where COUNT calls of
//                      RandomBelow leave it. BOUND is 1 .. 2^32: a rule
//                      that accepts nothing is no rule to draw in lanes.
//   JumpRandom(jump)   steps the state as JUMP says (RandomJumpOf): how a
//                      row writer that drew a row's states in its own
//                      registers moves the generator past them.
//   RandomDrawBound(range, threshold)
//                      the bound for which a state lies below it exactly
//                      when RandomBelow(range) from it is below threshold.
//
// RandomBelow is inline because a random arc rule calls it for each pair
// it is asked about; the portable row writer draws its rows by
// RandomDrawBits (RandomDrawBitsSse2, draw_bits_sse2.h, on x86-64),
// inline so that its jump is a constant in the loop. The
// vector row writers compute the same states from RandomState and
// kRandomLaneJumps in their own registers, then call JumpRandom.
//
// How the lanes work: one step is the map s -> a*s + c (mod 2^32), with
// a = 134775813 and c = 1. Doing it k times is again such a map,
// s -> A_k*s + C_k, with A_k = a^k and C_k = c*(1 + a + ... + a^(k-1)).
// So k lanes, started on the states 1 .. k steps ahead, each stepping by
// (A_k, C_k), give the very same states in the same order, and no lane's
// multiply waits for another's.
#ifndef VOKGEN_RANDOM_RANDOM_H_
#define VOKGEN_RANDOM_RANDOM_H_

#include <cstddef>
#include <cstdint>

// The whole generator state. Anyone may read it; only the routines of
// this header and random.cc change it.
extern std::uint32_t RandomState;

constexpr std::uint32_t kRandomMultiplier = 134775813U;  // 0x08088405
constexpr std::uint32_t kRandomIncrement = 1U;

void ResetRandom();

inline std::uint16_t RandomBelow(std::uint16_t range) {
  // Unsigned 32-bit arithmetic wraps modulo 2^32, which is the step we want.
  RandomState = RandomState * kRandomMultiplier + kRandomIncrement;
  // The high bits of an LCG are its good ones: scale, don't take a remainder.
  const std::uint64_t product = static_cast<std::uint64_t>(RandomState) * range;
  return static_cast<std::uint16_t>(product >> 32);
}

// Lanes the portable writer draws a row in where it has no SSE2: the
// compiler keeps them in scalar registers. Measured on a full run of the
// baseline x86-64 build before it took SSE2, 4 and 8 lanes took 59.3 and
// 60.0 million instructions, and 4 ran no slower than 8.
constexpr int kRandomLanes = 4;

// Steps of the generator taken as one map:
// state -> multiplier * state + increment.
struct RandomJump {
  std::uint32_t multiplier;
  std::uint32_t increment;
};

// One jump, then another.
constexpr RandomJump ThenRandomJump(RandomJump first, RandomJump second) {
  return {second.multiplier * first.multiplier,
          second.multiplier * first.increment + second.increment};
}

// STEPS steps as one jump, by squaring: a few multiplies for any count.
constexpr RandomJump RandomJumpOf(std::uint32_t steps) {
  RandomJump jump{1U, 0U};
  RandomJump power{kRandomMultiplier, kRandomIncrement};
  for (; steps != 0; steps >>= 1) {
    if ((steps & 1U) != 0) jump = ThenRandomJump(jump, power);
    power = ThenRandomJump(power, power);
  }
  return jump;
}

// (state * range) >> 32 < threshold holds exactly when state * range <
// threshold * 2^32, that is when state < ceil(threshold * 2^32 / range).
// The bound is 2^32 (every state) when threshold is not below the range,
// and, since a draw below range 0 is always 0, for range 0 unless the
// threshold is 0 too.
constexpr std::uint64_t RandomDrawBound(std::uint16_t range, std::uint16_t threshold) {
  constexpr std::uint64_t kEvery = std::uint64_t{1} << 32;
  if (threshold == 0) return 0;
  if (range == 0 || threshold >= range) return kEvery;
  return ((std::uint64_t{threshold} << 32) + range - 1) / range;
}

// The jumps of 1 .. kMaxRandomLanes steps, as two arrays that a vector
// unit loads a register at a time: lane k of a row starts on
// multiplier[k] * state + increment[k], k + 1 steps ahead.
constexpr int kMaxRandomLanes = 64;
struct RandomLaneJumps {
  std::uint32_t multiplier[kMaxRandomLanes];
  std::uint32_t increment[kMaxRandomLanes];
};

constexpr RandomLaneJumps MakeRandomLaneJumps() {
  RandomLaneJumps jumps{};
  for (int k = 0; k < kMaxRandomLanes; ++k) {
    const RandomJump jump = RandomJumpOf(static_cast<std::uint32_t>(k + 1));
    jumps.multiplier[k] = jump.multiplier;
    jumps.increment[k] = jump.increment;
  }
  return jumps;
}

alignas(64) inline constexpr RandomLaneJumps kRandomLaneJumps = MakeRandomLaneJumps();

inline void JumpRandom(RandomJump jump) {
  RandomState = RandomState * jump.multiplier + jump.increment;
}

// The bits of WORD in the opposite order.
inline std::uint64_t ReverseBits(std::uint64_t word) {
  word = ((word >> 1) & 0x5555555555555555U) | ((word & 0x5555555555555555U) << 1);
  word = ((word >> 2) & 0x3333333333333333U) | ((word & 0x3333333333333333U) << 2);
  word = ((word >> 4) & 0x0F0F0F0F0F0F0F0FU) | ((word & 0x0F0F0F0F0F0F0F0FU) << 4);
  word = ((word >> 8) & 0x00FF00FF00FF00FFU) | ((word & 0x00FF00FF00FF00FFU) << 8);
  word = ((word >> 16) & 0x0000FFFF0000FFFFU) | ((word & 0x0000FFFF0000FFFFU) << 16);
  return (word >> 32) | (word << 32);
}

template <int lanes>
inline void RandomDrawBits(std::uint64_t bound, std::int32_t count, std::uint64_t* bits) {
  static_assert(lanes >= 1 && lanes <= kMaxRandomLanes && 64 % lanes == 0,
                "whole steps of the lanes fill a word");
  if (count <= 0) return;
  constexpr RandomJump jump = RandomJumpOf(lanes);
  std::uint32_t lane[lanes];
  const std::uint32_t state = RandomState;
  for (int j = 0; j < lanes; ++j) {
    lane[j] = state * kRandomLaneJumps.multiplier[j] + kRandomLaneJumps.increment[j];
  }
  // State < bound exactly when state + 2^32 - bound stays below 2^32.
  const std::uint64_t refusedFrom = (std::uint64_t{1} << 32) - bound;
  const auto words = static_cast<std::size_t>((count + 63) / 64);
  // A word at a time, whole, with no branch on a draw: the lanes run
  // past COUNT in the last word, and their bits are cleared after. Each
  // draw's bit goes in at the bottom as the word moves up, so the word
  // comes out in reverse.
  for (std::size_t w = 0; w < words; ++w) {
    std::uint64_t word = 0;
#if defined(__GNUC__) || defined(__clang__)
#pragma GCC unroll 64
#endif
    for (int k = 0; k < 64; k += lanes) {
      // Unrolled too, so that the lanes stay in registers at any
      // optimisation level: as an array, each step waits on its store.
#if defined(__GNUC__) || defined(__clang__)
#pragma GCC unroll 64
#endif
      for (int j = 0; j < lanes; ++j) {
        // The refusals: a state at or above the bound carries into bit 32.
        word = word + word + ((lane[j] + refusedFrom) >> 32);
        lane[j] = lane[j] * jump.multiplier + jump.increment;
      }
    }
    bits[w] = ReverseBits(~word);
  }
  const auto tail = static_cast<unsigned>(count % 64);
  if (tail != 0) bits[words - 1] &= (std::uint64_t{1} << tail) - 1;
  JumpRandom(RandomJumpOf(static_cast<std::uint32_t>(count)));
}

#endif  // VOKGEN_RANDOM_RANDOM_H_
