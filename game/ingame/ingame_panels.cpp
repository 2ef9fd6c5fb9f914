/*
 * Runs two panels shown once the local player is out of the round: a countdown that offers a
 * continue, and a spectator view of the players still running. The countdown restarts whenever its
 * panel is enabled and ends in one of two callbacks, onContinue for a click in time or onFinish at
 * zero. The spectator view steps through the unfinished players of the actor manager's roster and
 * points the tagged scene camera at the chosen one. It moves on by itself when that player
 * finishes or disappears.
 */
#include "game/ingame/ingame_panels.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/core/component_registry.h"
#include "engine/core/object_api.h"
#include "engine/core/scene_object.h"
#include "engine/render/camera_rig.h"
#include "engine/time/time.h"
#include "engine/ui/button.h"
#include "game/actor/actor_controller.h"
#include "game/actor/actor_input.h"
#include "game/ingame/ingame_actor_manager.h"
#include "game/presentation/ui_collection.h"

ENGINE_REGISTER_COMPONENT(IngameContinueUI, "IngameContinueUI");
ENGINE_REGISTER_COMPONENT(IngamePreviewUI, "IngamePreviewUI");

void IngameContinueUI::Awake() {
  if (UICollection* c = ui.get()) {
    c->SetActive("continue", false);
    c->SetActive("count", false);
  }
}

void IngameContinueUI::Start() {
  UICollection* c = ui.get();
  auto* button = c ? c->Find<engine::Button>("continue") : nullptr;
  if (button) button->onClick.Add(this, &IngameContinueUI::OnContinue);
}

void IngameContinueUI::OnEnable() { DisplayContinue(); }

void IngameContinueUI::DisplayContinue() {
  if (UICollection* c = ui.get()) {
    c->SetActive("continue", true);
    c->SetActive("count", true);
  }
  timeLeft_ = continueTime;
  isCounting_ = true;
  // The count shown is never negative, so -1 forces UpdateCount to write the first number even if
  // it equals the last one of an earlier countdown.
  currentTimeInt = -1;
  UpdateCount();
}

void IngameContinueUI::Update() {
  if (!isCounting_) return;
  timeLeft_ -= engine::Time::deltaTime();
  if (timeLeft_ <= 0.0f) {
    // Clamped so that the display ends on 0. Counting stops before the callback, which keeps
    // onFinish to one call per countdown and makes a later click ineffective.
    timeLeft_ = 0.0f;
    isCounting_ = false;
    if (onFinish) onFinish();
  }
  UpdateCount();
}

void IngameContinueUI::UpdateCount() {
  // Rounding up shows 10 for 9.2 seconds left, and 0 appears just when the time is really over.
  // The text is rewritten when the whole number changes, not on each frame.
  const int n = static_cast<int>(std::ceil(timeLeft_));
  if (n == currentTimeInt) return;
  currentTimeInt = n;
  if (UICollection* c = ui.get()) c->SetText("count", std::to_string(n));
}

void IngameContinueUI::OnContinue() {
  // Ignores a click after the time has run out as well as a second click, so one countdown cannot
  // trigger both callbacks.
  if (!isCounting_) return;
  isCounting_ = false;
  gameObject()->SetActive(false);
  if (onContinue) onContinue();
}

void IngameContinueUI::VisitFields(engine::FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("continueTime", continueTime)("ui", ui);
}

void IngamePreviewUI::Start() {
  if (UICollection* c = ui.get()) {
    if (auto* prev = c->Find<engine::Button>("prev")) prev->onClick.Add(this, &IngamePreviewUI::OnPrev);
    if (auto* next = c->Find<engine::Button>("next")) next->onClick.Add(this, &IngamePreviewUI::OnNext);
    if (auto* back = c->Find<engine::Button>("back")) back->onClick.Add(this, &IngamePreviewUI::OnBack);
  }
  for (engine::FreeLookCamera* cam : engine::FindObjectsOfType<engine::FreeLookCamera>())
    if (cam->gameObject()->CompareTag("MainVCamera")) {
      vCamera = cam;
      break;
    }
  // Starting from the local actor makes the first step go to the runner after it, or to the first
  // runner if the local actor has already finished.
  currentPlayer = ActorController::instance();
  AddPreview(1);
}

// The match flow decides whether this match may be left before the panel shows.
void IngamePreviewUI::OnEnable() {
  if (UICollection* c = ui.get()) c->SetActive("back", useBack);
}

void IngamePreviewUI::OnBack() {
  if (useBack && onBack) onBack();
}

// Rebuilds the list of runners on each call, so finished players drop out. With three runners,
// stepping on from index 2 gives 3 and wraps to 0; stepping back from 0 gives -1 and wraps to 2.
// If the watched player is not in the list, the step is ignored and the first runner is taken.
// With nobody running the view stays where it is.
void IngamePreviewUI::AddPreview(int step) {
  IngameActorManager* roster = IngameActorManager::instance();
  if (!roster) return;
  std::vector<ActorController*> running;
  for (const auto& player : roster->entryPlayers)
    if (player && !player->isFinished) running.push_back(player.get());
  if (running.empty()) return;
  const auto at = std::find(running.begin(), running.end(), currentPlayer.get());
  int index = 0;
  if (at != running.end()) {
    index = static_cast<int>(at - running.begin()) + step;
    if (index < 0) index = static_cast<int>(running.size()) - 1;
    if (index >= static_cast<int>(running.size())) index = 0;
  }
  Watch(running[static_cast<std::size_t>(index)]);
}

void IngamePreviewUI::Watch(ActorController* player) {
  currentPlayer = player;
  engine::FreeLookCamera* cam = vCamera.get();
  if (!cam) return;
  // Prefers the follow node of the player's input and falls back to the actor's own transform when
  // there is none.
  engine::Transform* node = player->input && player->input->followNode ? player->input->followNode.get() : player->transform();
  cam->lookAt(node);
  cam->follow(node);
  // The rig cuts to the new target (it never blends); the orbit starts behind and a little above.
  cam->m_XAxis.value = 0.0f;
  cam->m_YAxis.value = 0.6f;
}

// A watched player who finishes (or leaves) is replaced by the next one still running.
void IngamePreviewUI::Update() {
  // The null test covers a watched actor that has been removed, the second test one that has
  // finished.
  if (!currentPlayer || currentPlayer->isFinished) AddPreview(1);
}

void IngamePreviewUI::VisitFields(engine::FieldVisitor& v) {
  Behaviour::VisitFields(v);
  // The camera and the watched player are found at run time, so they are not scene fields.
  v("useBack", useBack)("ui", ui);
}
