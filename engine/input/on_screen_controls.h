#pragma once
// On-screen controls: UI widgets that play a virtual gamepad. They need a RectTransform and a
// raycast-target graphic on their object (so the event system's pointer events reach them).
//
// OnScreenStick: pressing it and dragging moves the knob (this object) from where it rests,
// at most movementRange pixels, and sets the stick at controlPath (default the left stick of
// the on-screen gamepad) to the offset over the range, each axis in -1..1. Letting go, or
// disabling it, puts the knob back and the stick to zero. It also reports, as a joystick
// component would, whether it is held and its horizontal and vertical values, at once (the
// gamepad sees them in the input update).
//
// An empty controlPath drives no device: the stick is then only read as a joystick.
//
// OnScreenButton: pressing it presses the button at controlPath (default the south button).
#include <string>

#include "engine/core/behaviour.h"
#include "engine/input/input_control.h"
#include "engine/math/vector2.h"
#include "engine/ui/event_data.h"

namespace engine {

class OnScreenControl : public Behaviour {
 public:
  std::string controlPath;
  // The control it drives on the on-screen gamepad; nullptr for a path the gamepad lacks.
  InputControl* control() const;
  void VisitFields(FieldVisitor& v) override;

 protected:
  void SendValue(Vector2 value);
};

class OnScreenStick : public OnScreenControl, public IPointerDownHandler, public IDragHandler, public IPointerUpHandler {
 public:
  OnScreenStick();

  float movementRange = 50.0f;

  bool isHeld() const { return held_; }
  Vector2 value() const { return value_; }
  float horizontal() const { return value_.x; }
  float vertical() const { return value_.y; }
  int pointerId() const { return pointerId_; }

  void OnPointerDown(PointerEventData& e) override;
  void OnDrag(PointerEventData& e) override;
  void OnPointerUp(PointerEventData& e) override;

  void VisitFields(FieldVisitor& v) override;
  void Start() override;
  void OnDisable() override;

 private:
  void MoveTo(Vector2 screenPosition);
  void Reset();
  bool held_ = false;
  int pointerId_ = 0;
  Vector2 value_;
  Vector2 startPos_;
  Vector2 pointerDownPos_;
  bool startKnown_ = false;
};

class OnScreenButton : public OnScreenControl, public IPointerDownHandler, public IPointerUpHandler {
 public:
  OnScreenButton();
  bool isPressed() const { return pressed_; }
  void OnPointerDown(PointerEventData& e) override;
  void OnPointerUp(PointerEventData& e) override;
  void OnDisable() override;

 private:
  bool pressed_ = false;
};

}  // namespace engine
