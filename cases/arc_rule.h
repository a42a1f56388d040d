// An arc rule decides, for one ordered pair of distinct vertices, whether
// the arc from `from` to `to` is written. It keeps no state of its own.
//
// A rule that ignores the vertex numbers may also be given as a run rule,
// which answers the pairs from one vertex to the `count` vertices first,
// first + 1, ... at once, in that order, and appends each accepted `to` at
// `accepted`; it returns where the next one would go. Asked about the same
// pairs, it must answer as its pair-by-pair form would.
#ifndef VOKGEN_CASES_ARC_RULE_H_
#define VOKGEN_CASES_ARC_RULE_H_

#include <cstdint>

using ArcRule = bool (*)(std::uint16_t from, std::uint16_t to);
using RunArcRule = std::uint16_t* (*)(std::uint16_t first, std::int32_t count,
                                      std::uint16_t* accepted);

#endif  // VOKGEN_CASES_ARC_RULE_H_
