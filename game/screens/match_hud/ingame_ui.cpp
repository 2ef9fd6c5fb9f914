#include "game/screens/match_hud/ingame_ui.h"

#include <algorithm>

#include "engine/core/component_registry.h"

ENGINE_REGISTER_COMPONENT(IngameUI, "IngameUI");

std::vector<engine::Ref<TargetToScreenPositioner>>& IngameUI::pointerList() {
  static std::vector<engine::Ref<TargetToScreenPositioner>> list;
  std::erase_if(list, [](const engine::Ref<TargetToScreenPositioner>& m) { return !m; });
  return list;
}

void IngameUI::AddPointerList(TargetToScreenPositioner* marker) {
  if (!marker) return;
  auto& list = pointerList();
  if (std::find(list.begin(), list.end(), marker) == list.end()) list.emplace_back(marker);
}

void IngameUI::RemovePointerList(TargetToScreenPositioner* marker) {
  std::erase_if(pointerList(), [&](const engine::Ref<TargetToScreenPositioner>& m) { return m.get() == marker; });
}
