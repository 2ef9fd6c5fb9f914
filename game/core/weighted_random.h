#pragma once
// WeightedRandom: the alias method over a fixed list of weights, for many draws from the same
// table (each draw costs one random value). Negative weights count as 0; all-zero weights draw
// every index with equal chance.
#include <span>
#include <vector>

class WeightedRandom {
 public:
  std::vector<float> weights;
  float totalWeight = 0.0f;
  std::vector<float> thresholds;
  std::vector<int> aliases;

  WeightedRandom() = default;
  explicit WeightedRandom(std::span<const float> weights_);

  void ResetWeights(std::span<const float> weights_);
  void CreateAliasList();
  // -1 for an empty table.
  int GetRandomIndex() const;
  // One draw by cumulative subtraction, without a table: -1 when empty, and -1 when no weight
  // takes the draw below 0 (there is no last-entry fallback here).
  static int GetRandomIndex(std::span<const float> weights_);
};
