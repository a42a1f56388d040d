#include "guard/watched_bytes.h"

#include "cpu/vector_unit.h"

namespace {

// Adds what a file hands over or reads to the hash CONTEXT.
void AddToHash(void* context, const char* data, std::size_t size) {
  AddToByteHash(*static_cast<ByteHash*>(context), data, size);
}

}  // namespace

void StartRunHash(ByteHash& hash) {
  // The one level VectorUnitLevel finds at its first call and keeps for
  // the run, so that every hash of the run takes one path.
  StartByteHash(hash, ByteHashPathFor(VectorUnitLevel()), RunHashSeed());
}

void HashTextFile(TextFile& file, ByteHash& hash) {
  StartRunHash(hash);
  WatchTextFile(file, TextWatch{AddToHash, &hash});
}
