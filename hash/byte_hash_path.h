// The body of one implementation of byte_hash.h, included once by each of
// byte_hash_portable.cc, byte_hash_avx2.cc and byte_hash_avx512.cc after
// it has chosen the library's vector code: everything here has internal
// linkage, so that no routine built for one instruction set can stand in
// for another's.
#ifndef VOKGEN_HASH_BYTE_HASH_PATH_H_
#define VOKGEN_HASH_BYTE_HASH_PATH_H_

#define XXH_INLINE_ALL
#include <xxhash.h>

#include "hash/byte_hash.h"

// Everything below is included once into each path's file, with internal
// linkage on purpose: one copy per instruction set.
// NOLINTBEGIN(cert-dcl59-cpp,misc-definitions-in-headers)
namespace {

static_assert(sizeof(XXH3_state_t) <= kByteHashStateSize, "the state fits its room");
static_assert(alignof(XXH3_state_t) <= kByteHashStateAlign, "the room is aligned for it");

XXH3_state_t* StateOf(ByteHash& hash) {
  return reinterpret_cast<XXH3_state_t*>(hash.state);
}

const XXH3_state_t* StateOf(const ByteHash& hash) {
  return reinterpret_cast<const XXH3_state_t*>(hash.state);
}

// The library fails only on a null state or, with a null pointer, a
// non-zero length; neither can reach it from here.
void Start(ByteHash& hash, std::uint64_t seed) {
  static_cast<void>(XXH3_128bits_reset_withSeed(StateOf(hash), seed));
}

void Add(ByteHash& hash, const char* data, std::size_t size) {
  static_cast<void>(XXH3_128bits_update(StateOf(hash), data, size));
}

ByteDigest Digest(const ByteHash& hash) {
  const XXH128_hash_t digest = XXH3_128bits_digest(StateOf(hash));
  return {digest.low64, digest.high64};
}

}  // namespace
// NOLINTEND(cert-dcl59-cpp,misc-definitions-in-headers)

#endif  // VOKGEN_HASH_BYTE_HASH_PATH_H_
