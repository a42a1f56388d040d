#include "cases/case_set.h"

#include "cases/case_file.h"
#include "files/error_stop.h"

std::int16_t CaseNumber = 0;

bool DividesArcRule(std::uint16_t from, std::uint16_t to) {
  // No vertex is numbered 0; the guard only keeps a stray call defined.
  return from != 0 && to % from == 0;
}

bool CollatzArcRule(std::uint16_t from, std::uint16_t to) {
  const auto twiceTo = static_cast<std::uint16_t>(2 * to);
  const auto next = static_cast<std::uint16_t>(3 * from + 1);
  return from == twiceTo || (to == next && from % 2 == 1);
}

bool BitSubsetArcRule(std::uint16_t from, std::uint16_t to) {
  return static_cast<std::uint16_t>(from | to) <= to;
}

namespace {

bool NoArcRule(std::uint16_t /*from*/, std::uint16_t /*to*/) { return false; }

template <ArcRule rule>
CaseRow Row(std::uint16_t vertexCount, bool plantPair) {
  return {vertexCount, plantPair, rule, WriteArcList<rule>};
}

template <std::uint16_t threshold>
CaseRow RandomRow(std::uint16_t vertexCount, bool plantPair) {
  return {vertexCount, plantPair, RandomArcRule<threshold>,
          WriteArcListInRuns<RandomRunRule<threshold>>};
}

}  // namespace

CaseRow LookUpCase(std::int16_t caseNumber) {
  switch (caseNumber) {
    case 4:
      return Row<DividesArcRule>(100, false);
    case 5:
      return Row<CollatzArcRule>(100, false);
    case 6:
      return Row<BitSubsetArcRule>(127, false);
    case 7:
      return RandomRow<1>(1000, true);
    case 8:
      return RandomRow<5>(1000, true);
    case 9:
      return RandomRow<20>(1000, true);
    case 10:
      return RandomRow<50>(1000, true);
    case 11:
      return RandomRow<99>(1000, false);
    default:
      return Row<NoArcRule>(0, false);
  }
}

void RunCases(std::int16_t firstCase) {
  // Bounded both ways: a start past the last case writes nothing.
  for (CaseNumber = firstCase; CaseNumber <= 11; ++CaseNumber) {
    OpenCaseFile(static_cast<std::uint8_t>(CaseNumber));
    // Every case draws the same sequence from its start.
    ResetRandom();
    const CaseRow row = LookUpCase(CaseNumber);
    row.writeArcList(row.vertexCount, row.plantPair);
    CheckStep(CloseCaseFile(), kCloseCaseFile);
    if (CaseNumber == 11) break;
  }
}
