// The arc rules of the case table. A rule decides, for one ordered pair of
// distinct vertices, whether the arc from FROM to TO is written; it
// keeps no state of its own.
//
//   RandomArcRule<threshold>  one draw below 100; accepts when it is below
//                             the threshold.
//   DividesArcRule            FROM divides TO.
//   CollatzArcRule            TO follows FROM in the 3n + 1 sequence, in
//                             16-bit arithmetic.
//   BitSubsetArcRule          the set bits of FROM are a subset of those
//                             of TO.
//   RandomThresholdOf(rule)   the threshold of RandomArcRule<t>, for t in
//                             0..100, and -1 for any other rule: a rule that
//                             ignores the vertices and takes one draw a
//                             pair, which the writer may draw a row of at
//                             once (arc_rows.h).
#ifndef VOKGEN_CASES_ARC_RULES_H_
#define VOKGEN_CASES_ARC_RULES_H_

#include <cstdint>

#include "random/random.h"

using ArcRule = bool (*)(std::uint16_t from, std::uint16_t to);

template <std::uint16_t threshold>
bool RandomArcRule(std::uint16_t /*from*/, std::uint16_t /*to*/) {
  return RandomBelow(100) < threshold;
}

bool DividesArcRule(std::uint16_t from, std::uint16_t to);
bool CollatzArcRule(std::uint16_t from, std::uint16_t to);
bool BitSubsetArcRule(std::uint16_t from, std::uint16_t to);

int RandomThresholdOf(ArcRule rule);

#endif  // VOKGEN_CASES_ARC_RULES_H_
