// A keyed hash of a stream of bytes, fed in pieces of any size: the same
// bytes under the same seed give the same digest however they are cut.
//
//   StartByteHash(hash, path, seed)  an empty stream, keyed by SEED, which
//                                    PATH hashes from here on.
//   AddToByteHash(hash, data, size)  the next SIZE bytes of the stream.
//   SameByteHash(a, b)               whether the two digests agree (both
//                                    streams of one path).
//   RunHashSeed()                    a seed of this run's own, chosen once.
//
// The path is the caller's choice, made once for the run
// (ByteHashPathFor): the hash never asks the CPU itself.
//
// The hash is XXH3-128 (xxhash.h, built into this program). No structure
// of it is known that a change of the bytes could exploit without knowing
// the seed: by its design, a change made without it passes with a chance
// of about 2^-128, and no change is known to pass whatever the seed. That
// is no proof, and none against a program that can read this run's memory
// and so learn the seed.
//
// One implementation per instruction set, each in a file of its own built
// for that set (byte_hash_portable.cc, byte_hash_avx2.cc,
// byte_hash_avx512.cc), all giving the same digest; the one taken is the
// one ByteHashPathFor gives for the run's vector level (vector_unit.h).
#ifndef VOKGEN_HASH_BYTE_HASH_H_
#define VOKGEN_HASH_BYTE_HASH_H_

#include <cstddef>
#include <cstdint>

#include "cpu/vector_unit.h"

// Room for the library's streaming state; each implementation checks at
// compile time that its state fits.
constexpr std::size_t kByteHashStateSize = 640;
constexpr std::size_t kByteHashStateAlign = 64;

struct ByteHashPath;

struct ByteHash {
  alignas(kByteHashStateAlign) unsigned char state[kByteHashStateSize];
  const ByteHashPath* path;  // the stream's, from its start on
};

struct ByteDigest {
  std::uint64_t low;
  std::uint64_t high;
};

// One implementation: its three routines.
struct ByteHashPath {
  void (*start)(ByteHash& hash, std::uint64_t seed);
  void (*add)(ByteHash& hash, const char* data, std::size_t size);
  ByteDigest (*digest)(const ByteHash& hash);
};

extern const ByteHashPath kByteHashPortable;
extern const ByteHashPath kByteHashAvx2;
extern const ByteHashPath kByteHashAvx512;

// The implementation for LEVEL.
const ByteHashPath& ByteHashPathFor(VectorLevel level);

void StartByteHash(ByteHash& hash, const ByteHashPath& path, std::uint64_t seed);
void AddToByteHash(ByteHash& hash, const char* data, std::size_t size);
bool SameByteHash(const ByteHash& a, const ByteHash& b);
std::uint64_t RunHashSeed();

#endif  // VOKGEN_HASH_BYTE_HASH_H_
