/*
 * Runs a hold as a countdown: the button's press event starts it, Update takes frame time off it
 * and fires onLongTapped at zero, and a release winds it back to longTapTime.
 */
#include "game/presentation/ui_button_long_tap.h"

#include "engine/core/component_registry.h"
#include "engine/time/time.h"

ENGINE_REGISTER_COMPONENT(UIButtonLongTap, "UIButtonLongTap")

void UIButtonLongTap::Awake() {
  button = GetComponent<UIButton>();
  if (UIButton* b = button.get()) b->onPressed.Add(this, &UIButtonLongTap::OnPressed);
}

void UIButtonLongTap::OnEnable() { timer = longTapTime; }

void UIButtonLongTap::OnPressed(bool pressed) {
  isPressed = pressed;
  if (!pressed) timer = longTapTime;
  else if (triggerType == TriggerType::Repeat) onLongTapped.Invoke();
  UpdateProgress();
}

void UIButtonLongTap::Update() {
  if (!isPressed) return;
  timer -= engine::Time::deltaTime();
  if (timer <= 0.0f) {
    // The timer is reloaded, not topped up, so one Update fires at most one event however long the
    // frame was. Once clears isPressed, and Update idles until the next press.
    if (triggerType == TriggerType::Repeat) timer = repeatDelay;
    else isPressed = false;
    onLongTapped.Invoke();
  }
  UpdateProgress();
}

void UIButtonLongTap::UpdateProgress() {
  engine::Image* img = progressImage.get();
  if (!img || !(longTapTime > 0.0f)) return;
  // With 2 of 5 seconds left the fill is 0.6.
  img->fillAmount(1.0f - engine::Mathf::Clamp01(timer / longTapTime));
}

void UIButtonLongTap::VisitFields(engine::FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("longTapTime", longTapTime)("triggerType", triggerType)("repeatDelay", repeatDelay)("progressImage", progressImage);
}
