#pragma once
// Small helpers the screens share on their widget collections: binding a button, switching a
// widget's interactable state, holding the loading screen's cover while a screen sets itself up,
// and showing text that came from another player.
#include <functional>
#include <string>
#include <string_view>

#include "engine/core/ref.h"
#include "game/presentation/ui_collection.h"

#include "game/presentation/scene_loading_manager.h"

namespace screens {

// Binds the collection member's UIButton to `onClick`; a missing member is skipped.
void BindButton(UICollection* ui, std::string_view name, std::function<void()> onClick);
// The member's selectable (button, toggle, slider...) made interactable or not.
void SetInteractable(UICollection* ui, std::string_view name, bool interactable);
bool IsInteractable(UICollection* ui, std::string_view name);

// Names, subjects and texts written by other players are shown as they were typed: their
// rich-text tags are removed, so nobody can restyle or hide parts of a screen.
std::string PlayerText(std::string_view text);

// Holds the running scene switch's cover until Release (or destruction); nothing when no
// switch is running.
class FadingLockHolder {
 public:
  FadingLockHolder() = default;
  FadingLockHolder(const FadingLockHolder&) = delete;
  FadingLockHolder& operator=(const FadingLockHolder&) = delete;
  ~FadingLockHolder() { Release(); }
  void Take();
  void Release();

 private:
  engine::Ref<SceneLoadingManager> manager_;
};

}  // namespace screens

namespace screens {
// The player is inside a party room (a room hub exists and its client is in a room).
bool InPartyRoom();
}  // namespace screens
