#include "cases/arc_rules.h"

#include <cstddef>
#include <utility>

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

// Every threshold a draw below 100 can be compared with.
template <std::size_t... thresholds>
int ThresholdAmong(ArcRule rule, std::index_sequence<thresholds...> /*all*/) {
  int found = -1;
  static_cast<void>(((rule == &RandomArcRule<static_cast<std::uint16_t>(thresholds)>
                          ? (found = static_cast<int>(thresholds), true)
                          : false) ||
                     ...));
  return found;
}

}  // namespace

int RandomThresholdOf(ArcRule rule) {
  return ThresholdAmong(rule, std::make_index_sequence<101>{});
}
