#include "game/screens/match_hud/ingame_ui.h"

#include <algorithm>

#include "engine/core/component_registry.h"
#include "game/actor/actor_controller.h"

ENGINE_REGISTER_COMPONENT(IngameUI, "IngameUI");

void IngameUI::CreateAccess(int syncId, const std::string& icon, ITargetPoint* target, std::function<void()> onPress) {
  if (IsAccessOpened(syncId)) return;
  accessButtons.push_back({syncId, icon, target, std::move(onPress)});
}

bool IngameUI::IsAccessOpened(int syncId) const {
  return std::any_of(accessButtons.begin(), accessButtons.end(), [syncId](const auto& b) { return b.syncId == syncId; });
}

void IngameUI::CloseAccess(int syncId) {
  std::erase_if(accessButtons, [syncId](const auto& b) { return b.syncId == syncId; });
}

void IngameUI::CreateDialogChat(engine::SceneObject* dialogTemplate, ActorController* actor,
                                const std::string& message, std::function<void(const std::string&)> onButton) {
  if (!actor) return;
  dialogChats.push_back({actor->syncId(), dialogTemplate, message, std::move(onButton)});
}

void IngameUI::CloseChat(int syncId) {
  std::erase_if(dialogChats, [syncId](const auto& d) { return d.syncId == syncId; });
}

bool IngameUI::PressAccess(int syncId) {
  auto it = std::find_if(accessButtons.begin(), accessButtons.end(), [syncId](const auto& b) { return b.syncId == syncId; });
  if (it == accessButtons.end()) return false;
  // The handler may close this button or open others: call a copy.
  std::function<void()> onPress = it->onPress;
  if (onPress) onPress();
  return true;
}

bool IngameUI::PressDialogButton(int syncId, const std::string& buttonName) {
  const DialogChat* d = FindDialogChat(syncId);
  if (!d) return false;
  std::function<void(const std::string&)> onButton = d->onButton;
  CloseChat(syncId);  // a dialog's button closes it
  if (onButton) onButton(buttonName);
  return true;
}

const IngameUI::DialogChat* IngameUI::FindDialogChat(int syncId) const {
  for (const DialogChat& d : dialogChats)
    if (d.syncId == syncId) return &d;
  return nullptr;
}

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
