/*
 * Writes the case files in ascending order: each is opened, the generator reset, its table row
 * handed to WriteArcList, and the file closed before the next opens. CaseNumber is the loop
 * counter itself, so it keeps its last value after the run.
 */
#include "cases/case_set.h"

#include "cases/arc_list.h"
#include "cases/case_file.h"
#include "random/random.h"

std::int16_t CaseNumber = 0;

namespace {

bool NoArcRule(std::uint16_t /*from*/, std::uint16_t /*to*/) { return false; }

}  // namespace

CaseRow LookUpCase(std::int16_t caseNumber) {
  switch (caseNumber) {
    case 4:
      return {100, false, DividesArcRule};
    case 5:
      return {100, false, CollatzArcRule};
    case 6:
      return {127, false, BitSubsetArcRule};
    case 7:
      return {1000, true, RandomArcRule<1>};
    case 8:
      return {1000, true, RandomArcRule<5>};
    case 9:
      return {1000, true, RandomArcRule<20>};
    case 10:
      return {1000, true, RandomArcRule<50>};
    case 11:
      return {1000, false, RandomArcRule<99>};
    default:
      // The rule is still callable, so a caller need not test it for null.
      return {0, false, NoArcRule};
  }
}

void RunCases(std::int16_t firstCase) {
  // Bounded both ways: a start past the last case writes nothing.
  for (CaseNumber = firstCase; CaseNumber <= 11; ++CaseNumber) {
    OpenCaseFile(static_cast<std::uint8_t>(CaseNumber));
    // Every case draws the same sequence from its start.
    ResetRandom();
    const CaseRow row = LookUpCase(CaseNumber);
    WriteArcList(row.vertexCount, row.plantPair, row.rule);
    CloseCaseFile();
    // Leaves CaseNumber at 11; the loop's own increment would make it 12.
    if (CaseNumber == 11) break;
  }
  ReleaseCaseFiles();
}
