/*
 * Plain progress records whose Fields templates pass each member to a visitor under a text key;
 * the constants are not visited.
 */
#pragma once
// Single-play progress: cleared levels with their best times and the story pages read.
#include <cstdint>
#include <vector>

namespace Gs2Data {

struct ClearData {
  int level = 0;
  std::int64_t clearTimeMs = 0;
  template <class V> void Fields(V& v) {
    v("level", level);
    v("clearTimeMs", clearTimeMs);
  }
};

struct LevelPageData {
  bool isReaded = false;
  template <class V> void Fields(V& v) { v("isReaded", isReaded); }
};

struct SingleLevelData {
  static constexpr int maxLevel = 15;
  static constexpr int maxStageLevelCount = 15;
  static constexpr int maxLevelPage = 1;

  std::vector<ClearData> levels;
  std::vector<LevelPageData> pages;
  template <class V> void Fields(V& v) {
    v("levels", levels);
    v("pages", pages);
  }

  // The first entry with a matching number wins, and null means the level has no entry. The
  // pointer aims into levels, so adding or removing entries can invalidate it.
  const ClearData* GetClearData(int level) const {
    for (const auto& c : levels)
      if (c.level == level) return &c;
    return nullptr;
  }
};

}  // namespace Gs2Data

using Gs2Data::SingleLevelData;
