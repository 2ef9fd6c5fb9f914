/*
 * Picks indices with chances in proportion to their weights. ResetWeights copies the weights and
 * builds the table that the member draw reads, so a direct change to weights needs CreateAliasList
 * before it counts. The static draw walks its own list and touches no table.
 */
#include "game/core/weighted_random.h"

#include <algorithm>

#include "engine/math/random.h"

WeightedRandom::WeightedRandom(std::span<const float> weights_) { ResetWeights(weights_); }

void WeightedRandom::ResetWeights(std::span<const float> weights_) {
  weights.assign(weights_.begin(), weights_.end());
  CreateAliasList();
}

void WeightedRandom::CreateAliasList() {
  const int n = static_cast<int>(weights.size());
  thresholds.assign(n, 0.0f);
  aliases.assign(n, 0);
  totalWeight = 0.0f;
  for (float& w : weights) {
    w = std::max(w, 0.0f);
    totalWeight += w;
  }
  // Scales the average weight to 1, so weights 1 and 3 become thresholds 0.5 and 1.5. With a scale
  // of 0 each index keeps itself as alias, which leaves the draw even.
  const float scale = (n == 0 || totalWeight == 0.0f) ? 0.0f : static_cast<float>(n) / totalWeight;
  std::vector<int> small;
  std::vector<int> large;
  for (int i = 0; i < n; ++i) {
    aliases[i] = i;
    thresholds[i] = scale * weights[i];
    (thresholds[i] < 1.0f ? small : large).push_back(i);
  }
  // Each small entry fills its gap up to 1 from a large one. With 0.5 and 1.5, index 0 keeps 0.5
  // and aliases to 1, whose threshold falls to 1.0.
  while (!small.empty() && !large.empty()) {
    const int s = small.back();
    small.pop_back();
    const int l = large.back();
    aliases[s] = l;
    thresholds[l] -= 1.0f - thresholds[s];
    if (thresholds[l] < 1.0f) {
      small.push_back(l);
      large.pop_back();
    }
  }
}

int WeightedRandom::GetRandomIndex() const {
  const int n = static_cast<int>(weights.size());
  if (n == 0 || thresholds.size() != weights.size()) return -1;
  // One value gives both the slot and the position in it: 0.35 over two slots is 0.7, slot 0, and
  // 0.7 is past its threshold 0.5, so the alias 1 wins.
  const float x = engine::Random::value() * static_cast<float>(n);
  int i = static_cast<int>(x);
  // A random value of exactly 1 would otherwise index one past the end.
  if (i >= n) i = n - 1;
  return (x - static_cast<float>(i) < thresholds[i]) ? i : aliases[i];
}

int WeightedRandom::GetRandomIndex(std::span<const float> weights_) {
  if (weights_.empty()) {
    engine::Random::Range(0.0f, 0.0f);  // the draw is taken anyway, so sequences stay aligned
    return -1;
  }
  float total = 0.0f;
  for (float w : weights_) total += w;
  float r = engine::Random::Range(0.0f, total);
  for (std::size_t i = 0; i < weights_.size(); ++i) {
    // With weights 1 and 3, a draw of 2.5 goes to 1.5 and then -1.5, so index 1 is taken.
    r -= weights_[i];
    if (r < 0.0f) return static_cast<int>(i);
  }
  return -1;
}
