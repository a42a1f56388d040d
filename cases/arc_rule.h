// An arc rule decides, for one ordered pair of distinct vertices, whether
// the arc from `from` to `to` is written. It keeps no state of its own.
#ifndef VOKGEN_CASES_ARC_RULE_H_
#define VOKGEN_CASES_ARC_RULE_H_

#include <cstdint>

using ArcRule = bool (*)(std::uint16_t from, std::uint16_t to);

#endif  // VOKGEN_CASES_ARC_RULE_H_
