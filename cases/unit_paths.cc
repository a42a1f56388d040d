#include "cases/unit_paths.h"

#include "cpu/vector_unit.h"

// Both from the one level VectorUnitLevel found at its first call, which
// it keeps for the run: nothing here to keep again.
const ArcRowWriter& RunRowWriter(std::int32_t lastVertex) {
  return ArcRowsFor(VectorUnitLevel(), lastVertex);
}

const ByteHashPath& RunHashPath() { return ByteHashPathFor(VectorUnitLevel()); }
