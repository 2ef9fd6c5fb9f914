#include "game/ingame/ingame_panels.h"

#include "engine/core/component_registry.h"
#include "engine/core/scene_object.h"
#include "engine/time/time.h"

ENGINE_REGISTER_COMPONENT(IngameContinueUI, "IngameContinueUI");
ENGINE_REGISTER_COMPONENT(IngamePreviewUI, "IngamePreviewUI");

void IngameContinueUI::OnEnable() {
  timeLeft_ = continueTime;
  isCounting_ = true;
}

void IngameContinueUI::Update() {
  if (!isCounting_) return;
  timeLeft_ -= engine::Time::deltaTime();
  if (timeLeft_ > 0.0f) return;
  isCounting_ = false;
  if (onFinish) onFinish();
}

void IngameContinueUI::OnContinueButton() {
  if (!isCounting_) return;
  isCounting_ = false;
  gameObject()->SetActive(false);
  if (onContinue) onContinue();
}

void IngameContinueUI::VisitFields(engine::FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("continueTime", continueTime);
}

void IngamePreviewUI::OnBackButton() {
  if (useBack && onBack) onBack();
}

void IngamePreviewUI::VisitFields(engine::FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("useBack", useBack);
}
