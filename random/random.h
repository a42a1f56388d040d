// The pseudo-random source: a 32-bit linear congruential generator with
// fixed constants, so that the same calls give the same draws on every run
// and every machine.
//
//   ResetRandom()      sets the state to 0.
//   RandomBelow(range) steps the state, then returns a value in
//                      0 .. range-1 (0 when range is 0), taken from the
//                      high part of state * range.
//
// RandomBelow is inline because the arc rules call it once for every
// ordered pair of vertices.
#ifndef VOKGEN_RANDOM_RANDOM_H_
#define VOKGEN_RANDOM_RANDOM_H_

#include <cstdint>

// The whole generator state; only ResetRandom and RandomBelow touch it.
extern std::uint32_t RandomState;

void ResetRandom();

inline std::uint16_t RandomBelow(std::uint16_t range) {
  // Unsigned 32-bit arithmetic wraps modulo 2^32, which is the step we want.
  RandomState = RandomState * 134775813U + 1U;
  // The high bits of an LCG are its good ones: scale, don't take a remainder.
  const std::uint64_t product = static_cast<std::uint64_t>(RandomState) * range;
  return static_cast<std::uint16_t>(product >> 32);
}

#endif  // VOKGEN_RANDOM_RANDOM_H_
