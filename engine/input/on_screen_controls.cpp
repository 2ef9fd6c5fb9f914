/*
 * Turns UI pointer events on a widget into values for the on-screen gamepad. A handler updates the
 * widget's own state at once, then SendValue resolves controlPath and queues the value with the
 * InputSystem, so the gamepad follows when the queue is drained. A widget disabled while in use
 * queues a zero, since no pointer release may follow to reset its control.
 */
#include "engine/input/on_screen_controls.h"

#include <cmath>

#include "engine/core/component_registry.h"
#include "engine/core/fields.h"
#include "engine/input/input_system.h"
#include "engine/ui/rect_transform.h"

ENGINE_REGISTER_COMPONENT(engine::OnScreenStick, "OnScreenStick");
ENGINE_REGISTER_COMPONENT(engine::OnScreenButton, "OnScreenButton");

namespace engine {

// ---- shared ------------------------------------------------------------------------------

InputControl* OnScreenControl::control() const {
  InputSystem* s = InputSystem::current();
  if (!s || controlPath.empty()) return nullptr;
  // Asking for the pad creates it if needed, so even this const lookup can add a device.
  Gamepad* pad = s->onScreenGamepad();
  // "<Gamepad>/leftStick" -> "leftStick"; a bare control name works as well.
  std::string_view name = controlPath;
  if (auto close = name.find(">/"); close != std::string_view::npos) name = name.substr(close + 2);
  return pad->FindControl(name);
}

void OnScreenControl::SendValue(Vector2 value) {
  InputSystem* s = InputSystem::current();
  // Resolved on each send, so a changed controlPath counts from the next value on. If nothing
  // resolves, the value is dropped.
  InputControl* c = control();
  if (s && c) s->QueueValue(c, value);
}

void OnScreenControl::VisitFields(FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("controlPath", controlPath);
}

// ---- stick -------------------------------------------------------------------------------

OnScreenStick::OnScreenStick() { controlPath = "<Gamepad>/leftStick"; }

void OnScreenStick::VisitFields(FieldVisitor& v) {
  OnScreenControl::VisitFields(v);
  v("movementRange", movementRange);
  // Written as a negated comparison so that NaN is replaced too, not just zero and negative
  // ranges.
  if (v.reading() && !(movementRange > 0.0f)) movementRange = 50.0f;
}

void OnScreenStick::Start() {
  if (RectTransform* rt = RectOf(this)) {
    startPos_ = rt->anchoredPosition();
    startKnown_ = true;
  }
}

void OnScreenStick::OnPointerDown(PointerEventData& e) {
  // The first pointer owns the stick until it lets go; a second finger is ignored, and so are its
  // drags and release.
  if (held_ || e.button != PointerButton::Left) return;
  // A press can arrive before Start has run, and the knob's rest position must be recorded before
  // MoveTo shifts it.
  if (!startKnown_) Start();
  held_ = true;
  pointerId_ = e.pointerId;
  pointerDownPos_ = e.position;
  MoveTo(e.position);
}

void OnScreenStick::OnDrag(PointerEventData& e) {
  if (!held_ || e.pointerId != pointerId_) return;
  MoveTo(e.position);
}

void OnScreenStick::OnPointerUp(PointerEventData& e) {
  if (!held_ || e.pointerId != pointerId_) return;
  Reset();
}

void OnScreenStick::OnDisable() {
  if (held_ || !(value_ == Vector2{})) Reset();
}

void OnScreenStick::MoveTo(Vector2 screenPosition) {
  // Screen-space canvases place pixels one to one, so the finger's way from where it went down
  // is the knob's offset.
  Vector2 delta = screenPosition - pointerDownPos_;
  // Code can set movementRange without passing through VisitFields, so the divisor is guarded here
  // as well.
  float range = movementRange > 0.0f ? movementRange : 1.0f;
  if (!std::isfinite(delta.x) || !std::isfinite(delta.y)) delta = {};
  // With a range of 50, a drag of (60, 80) is 100 long and is cut to (30, 40), which gives the
  // value (0.6, 0.8).
  delta = Vector2::ClampMagnitude(delta, range);
  if (RectTransform* rt = RectOf(this)) rt->anchoredPosition(startPos_ + delta);
  value_ = delta / range;
  SendValue(value_);
}

void OnScreenStick::Reset() {
  held_ = false;
  value_ = {};
  // Without a recorded rest position the knob is left where it is.
  if (RectTransform* rt = RectOf(this); rt && startKnown_) rt->anchoredPosition(startPos_);
  SendValue({});
}

// ---- button ------------------------------------------------------------------------------

OnScreenButton::OnScreenButton() { controlPath = "<Gamepad>/buttonSouth"; }

void OnScreenButton::OnPointerDown(PointerEventData& e) {
  if (e.button != PointerButton::Left) return;
  pressed_ = true;
  SendValue({1.0f, 0.0f});
}

void OnScreenButton::OnPointerUp(PointerEventData& e) {
  // A release without a press before it sends nothing.
  if (e.button != PointerButton::Left || !pressed_) return;
  pressed_ = false;
  SendValue({});
}

void OnScreenButton::OnDisable() {
  if (!pressed_) return;
  pressed_ = false;
  SendValue({});
}

}  // namespace engine
