#include "cases/unit_paths.h"

#include "cpu/vector_unit.h"

namespace {

// The run's choice, made at the first call. Plain globals: a function's
// static would bring in the C++ runtime's guard.
struct UnitPaths {
  VectorLevel level;
  const ByteHashPath* hash;
};
UnitPaths Chosen = {kNoVectorUnit, nullptr};

const UnitPaths& RunUnitPaths() {
  if (Chosen.hash == nullptr) {
    const VectorLevel level = VectorUnitLevel();
    Chosen = {level, &ByteHashPathFor(level)};
  }
  return Chosen;
}

}  // namespace

const ArcRowWriter& RunRowWriter(std::int32_t lastVertex) {
  return ArcRowsFor(RunUnitPaths().level, lastVertex);
}

const ByteHashPath& RunHashPath() { return *RunUnitPaths().hash; }
