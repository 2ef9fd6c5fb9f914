#pragma once
// Single-play progress: cleared levels with their best times and the story pages read. Kept in
// the player's backend record and stored on the backend as the form "stages" (one slot
// "clearData" whose metadata is this record's JSON).
#include <cstdint>
#include <string>
#include <vector>

#include "game/playerdata/form_slot.h"

namespace Gs2Data {

struct ClearData {
  int level = 0;
  std::int64_t clearTimeMs = 0;
  template <class V> void Fields(V& v) {
    v("level", level);
    v("clearTimeMs", clearTimeMs);
  }
  std::string ClearTimeString(int msSize) const { return TimeString(clearTimeMs, msSize); }
  // "m:ss" and, with msSize, the milliseconds in a smaller rich-text size.
  static std::string TimeString(std::int64_t timeMs, int msSize);
};

struct LevelPageData {
  bool isReaded = false;
  template <class V> void Fields(V& v) { v("isReaded", isReaded); }
};

struct SingleLevelData {
  static constexpr int maxLevel = 15;
  static constexpr int maxStageLevelCount = 15;
  static constexpr int maxLevelPage = 1;
  static constexpr const char* slotName = "clearData";
  static constexpr const char* slotPropertyId = "singleLevels";

  std::vector<ClearData> levels;
  std::vector<LevelPageData> pages;
  template <class V> void Fields(V& v) {
    v("levels", levels);
    v("pages", pages);
  }

  static int GetStageFromLevel(int level) { return (level - 1) / maxStageLevelCount + 1; }
  static int GetStageLevelFormLevel(int level) { return (level - 1) % maxStageLevelCount + 1; }
  static std::string GetLevelCounterName(int level);
  static std::string GetStageStarCounterName(int stage);
  static std::string GetStageTaskName(int stage, int starCount);

  const ClearData* GetClearData(int level) const {
    for (const auto& c : levels)
      if (c.level == level) return &c;
    return nullptr;
  }
  // Records a clear; true when the level is new or the time is better.
  bool SetClearData(int level, std::int64_t clearTimeMs);
  void ReadPage(int pageIdx);
  bool IsReadPage(int pageIdx) const;
  bool IsAnyUnreadPage() const { return !IsReadPage(0); }
  void DebugSetLock(int level, bool isLock);

  std::vector<Gs2Formation::Slot> Export() const;
  // The first slot with the property id "singleLevels" overwrites the fields its JSON holds.
  void Import(const std::vector<Gs2Formation::Slot>& slots);
};

}  // namespace Gs2Data

using Gs2Data::SingleLevelData;
