// The case-set driver and its case table.
//
//   RunCases(firstCase) writes vok<n>.in for n = firstCase .. 11, each with
//   the generator reset first, and returns when the last file is closed; it
//   never goes past case 11, whatever it is started at.
//   LookUpCase(n) gives the row of case n: its vertex count, whether the
//   pair of its two highest vertices is planted, and its arc rule
//   (arc_rules.h). A case outside 4..11 has no vertices.
#ifndef VOKGEN_CASES_CASE_SET_H_
#define VOKGEN_CASES_CASE_SET_H_

#include <cstdint>

#include "cases/arc_rules.h"

extern std::int16_t CaseNumber;

struct CaseRow {
  std::uint16_t vertexCount;
  bool plantPair;
  ArcRule rule;
};

CaseRow LookUpCase(std::int16_t caseNumber);

void RunCases(std::int16_t firstCase);

#endif  // VOKGEN_CASES_CASE_SET_H_
