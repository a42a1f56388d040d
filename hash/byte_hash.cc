#include "hash/byte_hash.h"

#include "host/host.h"

namespace {

// Chosen at the first call from the system's random source: nothing of it
// reaches a file, and no neighbour can work it out. Where that source
// gives nothing, from the clocks and where the system put this process's
// stack, which a neighbour watching the run may narrow down.
std::uint64_t Seed = 0;
bool SeedChosen = false;

// splitmix64's finalizer: every bit of the input moves every bit of the
// output, so that close clock readings give unrelated seeds.
std::uint64_t Mix(std::uint64_t value) {
  value ^= value >> 30;
  value *= 0xBF58476D1CE4E5B9U;
  value ^= value >> 27;
  value *= 0x94D049BB133111EBU;
  value ^= value >> 31;
  return value;
}

}  // namespace

const ByteHashPath& ByteHashPathFor(VectorLevel level) {
  if (level == kAvx512Unit) return kByteHashAvx512;
  if (level == kAvx2Unit) return kByteHashAvx2;
  return kByteHashPortable;
}

void StartByteHash(ByteHash& hash, const ByteHashPath& path, std::uint64_t seed) {
  hash.path = &path;
  path.start(hash, seed);
}

void AddToByteHash(ByteHash& hash, const char* data, std::size_t size) {
  hash.path->add(hash, data, size);
}

bool SameByteHash(const ByteHash& a, const ByteHash& b) {
  const ByteDigest first = a.path->digest(a);
  const ByteDigest second = b.path->digest(b);
  return first.low == second.low && first.high == second.high;
}

std::uint64_t RunHashSeed() {
  if (!SeedChosen) {
    if (!ReadSystemRandom(&Seed, sizeof Seed)) {
      const char here = 0;
      std::uint64_t wall = 0;
      std::uint64_t steady = 0;
      ReadClocks(wall, steady);
      const auto stack =
          static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(&here));
      Seed = Mix(Mix(Mix(wall) ^ steady) ^ stack);
    }
    SeedChosen = true;
  }
  return Seed;
}
