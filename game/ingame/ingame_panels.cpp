#include "game/ingame/ingame_panels.h"

#include <cmath>
#include <string>

#include "engine/core/component_registry.h"
#include "engine/core/scene_object.h"
#include "engine/time/time.h"
#include "engine/ui/button.h"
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
  currentTimeInt = -1;
  UpdateCount();
}

void IngameContinueUI::Update() {
  if (!isCounting_) return;
  timeLeft_ -= engine::Time::deltaTime();
  if (timeLeft_ <= 0.0f) {
    timeLeft_ = 0.0f;
    isCounting_ = false;
    if (onFinish) onFinish();
  }
  UpdateCount();
}

void IngameContinueUI::UpdateCount() {
  const int n = static_cast<int>(std::ceil(timeLeft_));
  if (n == currentTimeInt) return;
  currentTimeInt = n;
  if (UICollection* c = ui.get()) c->SetText("count", std::to_string(n));
}

void IngameContinueUI::OnContinue() {
  if (!isCounting_) return;
  isCounting_ = false;
  gameObject()->SetActive(false);
  if (onContinue) onContinue();
}

void IngameContinueUI::VisitFields(engine::FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("continueTime", continueTime)("ui", ui);
}

void IngamePreviewUI::OnBackButton() {
  if (useBack && onBack) onBack();
}

void IngamePreviewUI::VisitFields(engine::FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("useBack", useBack);
}
