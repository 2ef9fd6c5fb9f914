#pragma once
// Input devices and their controls, headless. A device (keyboard, gamepad, mouse, touchscreen)
// is a set of named controls; each control holds its value for the current frame and what
// happened to it during the frame's input update (pressed, released), so "this frame" questions
// have exact answers on the simulated clock. Devices change only in the input update at the
// start of a frame (before Start and Update), from events queued by whoever drives them:
// ScriptedInput (tests, bots, the autopilot) or the on-screen controls.
//
// Layouts and control names follow the usual conventions, so bindings read like
// "<Keyboard>/space", "<Gamepad>/leftStick", "<Gamepad>/dpad/up", "<SwitchProControllerHID>/buttonEast".
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math/vector2.h"

namespace engine {

class InputDevice;

enum class InputControlKind { Button = 0, Axis = 1, Vector2 = 2 };

class InputControl {
 public:
  InputControl(InputDevice* device, std::string name, InputControlKind kind);

  const std::string& name() const { return name_; }
  // "/Keyboard/space"
  std::string path() const;
  InputDevice* device() const { return device_; }
  InputControlKind kind() const { return kind_; }

  // Buttons and axes read value().x (0..1 for buttons); sticks read both.
  Vector2 value() const { return value_; }
  float ReadFloat() const { return value_.x; }
  Vector2 ReadVector2() const { return value_; }
  // Size of the actuation: |x| for buttons and axes, the vector's length for sticks.
  float magnitude() const;

  // Buttons (any control counts as a button at the press point).
  float pressPoint = 0.5f;
  bool isPressed() const { return magnitude() >= pressPoint; }
  bool wasPressedThisFrame() const { return pressedThisFrame_; }
  bool wasReleasedThisFrame() const { return releasedThisFrame_; }
  // Changed during this frame's input update.
  bool changedThisFrame() const { return changedThisFrame_; }

  // Input update internals: a new value, tracking crossings of the press point.
  void ApplyValue(Vector2 v);
  void BeginFrame();

 private:
  InputDevice* device_;
  std::string name_;
  InputControlKind kind_;
  Vector2 value_;
  bool pressedThisFrame_ = false;
  bool releasedThisFrame_ = false;
  bool changedThisFrame_ = false;
};

}  // namespace engine
