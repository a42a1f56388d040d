// The hash in AVX-512 registers. The build compiles this file alone with
// -mavx512f, so that the library's own AVX-512 code runs; it is taken only
// where VectorUnitLevel() offers AVX-512.
#include "hash/byte_hash.h"

#if defined(__x86_64__) && defined(__AVX512F__)
// GCC 12 takes the intrinsics' deliberately undefined registers for
// uninitialized ones once they are inlined into the library's loop.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include "hash/byte_hash_path.h"

const ByteHashPath kByteHashAvx512 = {Start, Add, Digest};
#else
// This build has no such path: a call is a bug, and must not pass unseen.
namespace {

void Start(ByteHash& /*hash*/, std::uint64_t /*seed*/) {
  StopOnMissingPath("the AVX-512 hash");
}
void Add(ByteHash& /*hash*/, const char* /*data*/, std::size_t /*size*/) {
  StopOnMissingPath("the AVX-512 hash");
}
ByteDigest Digest(const ByteHash& /*hash*/) { StopOnMissingPath("the AVX-512 hash"); }

}  // namespace

const ByteHashPath kByteHashAvx512 = {Start, Add, Digest};
#endif
