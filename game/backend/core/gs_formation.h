#pragma once
// GsFormation: two pieces of player data stored as per-user forms on the backend: the
// accessories worn on each skin (form "equips") and the single-play progress (form "stages").
// Both are read at start-up when the backend reports changed player data and written back when
// they change. A form that was never written reads as empty.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "game/backend/core/gs_base.h"
#include "game/playerdata/form_slot.h"
#include "game/playerdata/single_level_data.h"
#include "game/playerdata/skin_equip_data.h"

class GsFormation : public GsBase {
 public:
  static constexpr const char* moldEquips = "equips";
  static constexpr const char* moldStages = "stages";

  static GsFormation* instance();
  static SkinEquipData* skinEquips();
  static SingleLevelData* singleClearData();

  engine::Routine Initalize();
  engine::Routine GetForm(std::function<void(const std::vector<Gs2Formation::Slot>&)> onResult, std::string moldName,
                          int index);
  engine::Routine SetForm(std::function<void(const GsJson&)> onResult, std::string moldName, int index,
                          std::optional<std::vector<Gs2Formation::Slot>> slots);
  engine::Routine SendSkinEquips();
  engine::Routine SendSingleClearData();

  // The slots of a form answer ({"Item":{"Slots":[...]}}); none for a form never written.
  static std::vector<Gs2Formation::Slot> SlotsOf(const GsJson& form);
};
