// The single-play progress and the per-skin accessories: their record operations and their form
// slots on the backend.
#include "engine/core/log.h"
#include "engine/text/format.h"
#include "game/playerdata/record_fields.h"
#include "game/playerdata/single_level_data.h"
#include "game/playerdata/skin_equip_data.h"
#include "game/playerdata/user_gs2.h"

namespace Gs2Data {

// Minutes are not split into hours, so 3600000 ms gives 60 minutes. For 83456 ms, minutes is 1,
// seconds is 83 - 60 = 23, and the rest is 456. A msSize of 0 leaves the milliseconds out; another
// value becomes the text size they are shown in.
std::string ClearData::TimeString(std::int64_t timeMs, int msSize) {
  const std::int64_t minutes = timeMs / 60000;
  const std::int64_t seconds = timeMs / 1000 - minutes * 60;
  if (msSize != 0) return engine::text::Format("{0}:{1:00}.<size={2}>{3:000}", minutes, seconds, msSize, timeMs % 1000);
  return engine::text::Format("{0}:{1:00}", minutes, seconds);
}

std::string SingleLevelData::GetLevelCounterName(int level) { return engine::text::Format("level{0}", level); }
std::string SingleLevelData::GetStageStarCounterName(int stage) { return engine::text::Format("stage{0}_star", stage); }
std::string SingleLevelData::GetStageTaskName(int stage, int starCount) {
  return engine::text::Format("stage{0}_{1}", stage, starCount);
}

namespace {
void MarkGs2() {
  // Without a UserGs2 instance the change stays in memory only and nothing is marked.
  if (UserGs2* gs2 = UserGs2::instance()) gs2->SetDirty();
}
}  // namespace

// Keeps the best time per level and returns whether anything was stored. With 50000 stored, 48000
// replaces it and returns true, while 50000 or 52000 returns false and marks nothing dirty.
bool SingleLevelData::SetClearData(int level, std::int64_t clearTimeMs) {
  ClearData* record = nullptr;
  for (auto& c : levels)
    if (c.level == level) record = &c;
  const bool isNew = record == nullptr;
  if (isNew) {
    levels.push_back(ClearData{});
    // Taken after the push, because growing the vector can move its elements.
    record = &levels.back();
  }
  record->level = level;
  // A stored 0 means no time yet, so the first real time replaces it although it is larger.
  if (record->clearTimeMs == 0 || clearTimeMs < record->clearTimeMs) {
    record->clearTimeMs = clearTimeMs;
  } else if (!isNew) {
    return false;
  }
  MarkGs2();
  return true;
}

// Pages are stored by index, so gaps are filled with default entries: reading page 3 when one page
// exists grows the list to four.
void SingleLevelData::ReadPage(int pageIdx) {
  if (pageIdx < 0) return;
  while (static_cast<int>(pages.size()) <= pageIdx) pages.push_back(LevelPageData{});
  pages[static_cast<std::size_t>(pageIdx)].isReaded = true;
  MarkGs2();
}

bool SingleLevelData::IsReadPage(int pageIdx) const {
  return pageIdx >= 0 && pageIdx < static_cast<int>(pages.size()) && pages[static_cast<std::size_t>(pageIdx)].isReaded;
}

void SingleLevelData::DebugSetLock(int level, bool isLock) {
  if (isLock) {
    std::erase_if(levels, [level](const ClearData& c) { return c.level == level; });
  } else if (!GetClearData(level)) {
    // Unlocks with time 0, which SetClearData later overwrites with any real time. A level that
    // already has a record keeps it.
    levels.push_back(ClearData{level, 0});
  }
}

std::vector<Gs2Formation::Slot> SingleLevelData::Export() const {
  return {Gs2Formation::Slot{slotName, slotPropertyId, RecordJson::ToText(*this)}};
}

// Only the first slot with the matching property id is used, readable or not. If none matches, the
// current data stays.
void SingleLevelData::Import(const std::vector<Gs2Formation::Slot>& slots) {
  for (const auto& s : slots) {
    if (s.propertyId != slotPropertyId) continue;
    auto j = RecordJson::Json::parse(s.metadata, nullptr, false);
    auto r = RecordJson::Overwrite(*this, j);
    if (!r.ok) engine::Log::Warning("SingleLevelData.Import > the stored clear data is not readable: " + r.error);
    return;
  }
}

// Writes one slot per equip entry, with the entry's id as property id; Import reads the id back
// from there.
std::vector<Gs2Formation::Slot> SkinEquipData::Export() const {
  std::vector<Gs2Formation::Slot> out;
  for (const auto& e : equipList)
    out.push_back(Gs2Formation::Slot{slotName, e.id, RecordJson::ToText(EquipMetadata{e.equipIds})});
  return out;
}

// Replaces the whole list, so no slots means an empty list. One unreadable slot is skipped without
// losing the others.
void SkinEquipData::Import(const std::vector<Gs2Formation::Slot>& slots) {
  equipList.clear();
  for (const auto& s : slots) {
    EquipMetadata meta;
    auto j = RecordJson::Json::parse(s.metadata, nullptr, false);
    if (!RecordJson::Overwrite(meta, j).ok) {
      engine::Log::Warning("SkinEquipData.Import > a slot without an equip list was skipped");
      continue;
    }
    equipList.push_back(EquipData{s.propertyId, meta.equipIds});
  }
}

}  // namespace Gs2Data
