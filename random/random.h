// The pseudo-random source: a 32-bit linear congruential generator with
// fixed constants, so that the same calls give the same draws on every run
// and every machine.
//
//   ResetRandom()      sets the state to 0.
//   RandomBelow(range) steps the state, then returns a value in
//                      0 .. range-1 (0 when range is 0), taken from the
//                      high part of state * range.
//   RandomAccepted<lanes>(bound, count, first, accepted)
//                      takes the next COUNT draws at once, in LANES
//                      lanes, and appends first + k at ACCEPTED for each
//                      draw k (from 0) whose state lies below BOUND, in
//                      draw order; returns where the next one would go. The
//                      state ends where COUNT calls of RandomBelow leave
//                      it. BOUND is 1 .. 2^32: a rule that accepts
//                      nothing is no rule to draw in lanes.
//   RandomDrawBound(range, threshold)
//                      the bound for which a state lies below it exactly
//                      when RandomBelow(range) from it is below threshold.
//
// RandomBelow is inline because a random arc rule calls it for each pair
// it is asked about; the program's own rows are drawn by RandomAccepted,
// inline so that its jump is a constant in the loop.
//
// How the lanes work: one step is the map s -> a*s + c (mod 2^32), with
// a = 134775813 and c = 1. Doing it k times is again such a map,
// s -> A_k*s + C_k, with A_k = a^k and C_k = c*(1 + a + ... + a^(k-1)).
// So k lanes, started on the states 1 .. k steps ahead, each stepping by
// (A_k, C_k), give the very same states in the same order, and no lane's
// multiply waits for another's.
#ifndef VOKGEN_RANDOM_RANDOM_H_
#define VOKGEN_RANDOM_RANDOM_H_

#include <cstdint>

// The whole generator state; only ResetRandom, RandomBelow and
// RandomAccepted touch it.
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

// Lanes the program draws a row in: measured best for the baseline x86-64,
// where the compiler keeps them in scalar registers (1, 2, 4, 8 and 16
// lanes gave 53.7, 50.0, 46.0, 44.8 and 45.2 million instructions a run).
constexpr int kRandomLanes = 8;

// STEPS steps of the generator as one map: state -> multiplier*state + increment.
struct RandomJump {
  std::uint32_t multiplier;
  std::uint32_t increment;
};

constexpr RandomJump RandomJumpOf(std::uint32_t steps) {
  RandomJump jump{1U, 0U};
  for (std::uint32_t i = 0; i < steps; ++i) {
    jump.multiplier *= kRandomMultiplier;
    jump.increment = jump.increment * kRandomMultiplier + kRandomIncrement;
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

template <int lanes>
inline std::uint16_t* RandomAccepted(std::uint64_t bound, std::int32_t count,
                                     std::uint16_t first, std::uint16_t* accepted) {
  static_assert(lanes >= 1, "at least one lane");
  if (count <= 0) return accepted;
  constexpr RandomJump jump = RandomJumpOf(lanes);
  std::uint32_t lane[lanes];
  std::uint32_t state = RandomState;
  for (int j = 0; j < lanes; ++j) {
    state = state * kRandomMultiplier + kRandomIncrement;
    lane[j] = state;
  }
  // State < bound as a 32-bit compare, as cheap as one against a constant.
  const auto highest = static_cast<std::uint32_t>(bound - 1);
  std::uint32_t last = RandomState;
  std::int32_t done = 0;
  for (; count - done >= lanes; done += lanes) {
    const auto base = static_cast<std::uint16_t>(first + done);
    for (int j = 0; j < lanes; ++j) {
      // Stored every time, kept only when accepted: no branch on a coin flip.
      *accepted = static_cast<std::uint16_t>(base + j);
      accepted += static_cast<int>(lane[j] <= highest);
    }
    last = lane[lanes - 1];
    for (int j = 0; j < lanes; ++j) lane[j] = lane[j] * jump.multiplier + jump.increment;
  }
  const std::int32_t rest = count - done;
  for (std::int32_t j = 0; j < rest; ++j) {
    *accepted = static_cast<std::uint16_t>(first + done + j);
    accepted += static_cast<int>(lane[j] <= highest);
  }
  RandomState = rest > 0 ? lane[rest - 1] : last;
  return accepted;
}

#endif  // VOKGEN_RANDOM_RANDOM_H_
