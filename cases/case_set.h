// The case-set driver and its case table.
//
//   RunCases(firstCase) writes vok<n>.in for n = firstCase .. 11, each with
//   the generator reset first, and returns when the last file is closed; it
//   never goes past case 11, whatever it is started at.
//   LookUpCase(n) gives the row of case n: vertex count, whether the pair
//   of the two highest vertices is planted, the arc rule, and the arc-list
//   writer bound to that rule.
//
// The rules are plain ArcRule functions; a row binds its rule into the
// writer at compile time, so that the pair loop calls no function. A
// random rule's row binds its run form, which draws a run of pairs at once.
#ifndef VOKGEN_CASES_CASE_SET_H_
#define VOKGEN_CASES_CASE_SET_H_

#include <cstdint>

#include "cases/arc_list.h"
#include "cases/arc_rule.h"
#include "random/random.h"

extern std::int16_t CaseNumber;

using ArcListWriter = void (*)(std::uint16_t vertexCount, bool plantPair);

struct CaseRow {
  std::uint16_t vertexCount;
  bool plantPair;
  ArcRule rule;
  ArcListWriter writeArcList;  // WriteArcList<rule>
};

// Accepts a pair when one draw below 100 falls under the threshold.
template <std::uint16_t threshold>
bool RandomArcRule(std::uint16_t /*from*/, std::uint16_t /*to*/) {
  return RandomBelow(100) < threshold;
}

// Lanes the random rules draw a row in: enough independent multiplies to
// fill the vector unit of a baseline machine.
constexpr int kRandomLanes = 8;

// RandomArcRule<threshold> for a run of pairs at once: the same draws,
// each compared with a bound on the state fixed at compile time.
template <std::uint16_t threshold>
std::uint16_t* RandomRunRule(std::uint16_t first, std::int32_t count,
                             std::uint16_t* accepted) {
  constexpr std::uint64_t bound = RandomDrawBound(100, threshold);
  return RandomAccepted<kRandomLanes>(bound, count, first, accepted);
}

// `from` divides `to`.
bool DividesArcRule(std::uint16_t from, std::uint16_t to);
// `to` follows `from` in the 3n + 1 sequence, in 16-bit arithmetic.
bool CollatzArcRule(std::uint16_t from, std::uint16_t to);
// The set bits of `from` are a subset of those of `to`.
bool BitSubsetArcRule(std::uint16_t from, std::uint16_t to);

CaseRow LookUpCase(std::int16_t caseNumber);

void RunCases(std::int16_t firstCase);

#endif  // VOKGEN_CASES_CASE_SET_H_
