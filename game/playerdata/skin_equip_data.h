#pragma once
// The accessories worn on each skin (kept inside the owned-items record) and their form on the
// backend: "equips", one slot "acce" per skin, the property id the skin id and the metadata
// {"equipIds":[...]}.
#include <string>
#include <vector>

#include "game/playerdata/form_slot.h"

namespace Gs2Data {

struct EquipMetadata {
  std::vector<std::string> equipIds;
  template <class V> void Fields(V& v) { v("equipIds", equipIds); }
};

struct EquipData {
  std::string id;                     // the skin's catalogue id
  std::vector<std::string> equipIds;  // its accessory ids
  template <class V> void Fields(V& v) {
    v("id", id);
    v("equipIds", equipIds);
  }
};

struct SkinEquipData {
  static constexpr const char* slotName = "acce";

  std::vector<EquipData> equipList;
  template <class V> void Fields(V& v) { v("equipList", equipList); }

  EquipData* Find(const std::string& skinId) {
    for (auto& e : equipList)
      if (e.id == skinId) return &e;
    return nullptr;
  }
  // That skin's list, or a new empty list (not stored) when it has none.
  std::vector<std::string> FindEquipIds(const std::string& skinId) const {
    for (const auto& e : equipList)
      if (e.id == skinId) return e.equipIds;
    return {};
  }
  void Update(const std::string& skinId, std::vector<std::string> ids) {
    EquipData* e = Find(skinId);
    if (!e) {
      equipList.push_back(EquipData{skinId, {}});
      e = &equipList.back();
    }
    e->equipIds = std::move(ids);
  }
  std::vector<Gs2Formation::Slot> Export() const;
  // Slots whose metadata is not an equip list are skipped (logged).
  void Import(const std::vector<Gs2Formation::Slot>& slots);
};

}  // namespace Gs2Data

using Gs2Data::SkinEquipData;
