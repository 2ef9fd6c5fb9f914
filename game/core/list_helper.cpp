/*
 * Linear searches over weight pairs by exact, case-sensitive value; results are copies, so the
 * caller's list stays unchanged and may be discarded afterwards.
 */
#include "game/core/list_helper.h"

std::vector<NameWeight> List_Helper::Remove(const std::vector<NameWeight>& weights,
                                            const std::string& value) {
  std::vector<NameWeight> kept;
  for (const auto& w : weights) {
    if (w.value == value) kept.push_back(w);
  }
  return kept;
}

NameWeight List_Helper::Find(const std::vector<NameWeight>& weights, const std::string& value) {
  for (const auto& w : weights) {
    if (w.value == value) return w;
  }
  return NameWeight{};
}
