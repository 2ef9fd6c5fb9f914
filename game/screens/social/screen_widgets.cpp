/*
 * Null-tolerant helpers for widget collections, plus a holder that pairs each fading lock with one
 * unlock.
 */
#include "game/screens/social/screen_widgets.h"

#include "engine/text/rich_text.h"
#include "engine/ui/selectable.h"
#include "game/presentation/scene_loading_manager.h"
#include "game/presentation/ui_button.h"

namespace screens {

void BindButton(UICollection* ui, std::string_view name, std::function<void()> onClick) {
  if (!ui) return;
  // The assignment replaces any handler the button had before.
  if (auto* b = ui->Find<UIButton>(name)) b->onClicked = std::move(onClick);
}

void SetInteractable(UICollection* ui, std::string_view name, bool interactable) {
  if (!ui) return;
  if (auto* s = ui->Find<engine::Selectable>(name)) s->interactable(interactable);
}

bool IsInteractable(UICollection* ui, std::string_view name) {
  auto* s = ui ? ui->Find<engine::Selectable>(name) : nullptr;
  // A missing collection or member counts as not interactable.
  return s && s->interactable();
}

std::string PlayerText(std::string_view text) { return engine::text::StripRichText(text); }

void FadingLockHolder::Take() {
  // A second Take while holding adds no lock, so a single Release is enough.
  if (manager_) return;
  if (SceneLoadingManager* m = SceneLoadingManager::instance()) {
    m->FadingLock();
    manager_ = m;
  }
}

void FadingLockHolder::Release() {
  // Clearing the reference makes a repeated Release harmless: Take, Release and then the
  // destructor give one lock and one unlock. A manager already destroyed is skipped.
  if (SceneLoadingManager* m = manager_.get()) m->FadingUnlock();
  manager_ = nullptr;
}

}  // namespace screens

#include "game/room_hub/lobby_main_connect.h"
#include "game/network/photon_manager.h"

namespace screens {

bool InPartyRoom() {
  auto* hub = Project::Networking::LobbyMainConnect::instance();
  return hub && hub->net && Project::Networking::PhotonManager::inRoom();
}

}  // namespace screens
