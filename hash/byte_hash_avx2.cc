// The hash in AVX2 registers. The build compiles this file alone with
// -mavx2, so that the library's own AVX2 code runs; it is taken only where
// VectorUnitLevel() offers AVX2.
#include "hash/byte_hash.h"

#if defined(__x86_64__) && defined(__AVX2__)
#include "hash/byte_hash_path.h"

const ByteHashPath kByteHashAvx2 = {Start, Add, Digest};
#else
// This build has no such path: a call is a bug, and must not pass unseen.
namespace {

void Start(ByteHash& /*hash*/, std::uint64_t /*seed*/) {
  StopOnMissingPath("the AVX2 hash");
}
void Add(ByteHash& /*hash*/, const char* /*data*/, std::size_t /*size*/) {
  StopOnMissingPath("the AVX2 hash");
}
ByteDigest Digest(const ByteHash& /*hash*/) { StopOnMissingPath("the AVX2 hash"); }

}  // namespace

const ByteHashPath kByteHashAvx2 = {Start, Add, Digest};
#endif
