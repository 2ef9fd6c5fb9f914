#pragma once
// ScriptedInput: how tests, bots and the autopilot play the devices, frame by frame. Every call
// queues an event; events take effect in the next frame's input update, in call order, so
//   ScriptedInput::Press(Key::Space); runtime.Step();   // jump.WasPressedThisFrame() in that frame
//   ScriptedInput::Release(Key::Space); runtime.Step(); // ...WasReleasedThisFrame()
// Tap presses and releases within one update (pressed and released in the same frame).
// Gamepad calls drive one scripted gamepad (added on first use; a Switch Pro controller can be
// added beside it). Touches are fingers by id: down, moves and up, with real phases, handed to
// the UI as pointer events (so on-screen sticks and buttons follow them).
#include "engine/input/input_device.h"
#include "engine/math/vector2.h"

namespace engine {

class ScriptedInput {
 public:
  static void Press(Key key);
  static void Release(Key key);
  static void Tap(Key key);
  static void Press(GamepadButton button);
  static void Release(GamepadButton button);
  static void Tap(GamepadButton button);
  static void SetStick(GamepadStick stick, Vector2 value);
  // On a given gamepad (a SwitchProController added with AddSwitchPro, say).
  static void Press(Gamepad* pad, GamepadButton button);
  static void Release(Gamepad* pad, GamepadButton button);
  static void SetStick(Gamepad* pad, GamepadStick stick, Vector2 value);
  static Gamepad* gamepad();
  static SwitchProController* AddSwitchPro();

  static void MouseMove(Vector2 position);
  static void MouseDown(Vector2 position, MouseButton button = MouseButton::Left);
  static void MouseUp(Vector2 position, MouseButton button = MouseButton::Left);

  static void TouchDown(int fingerId, Vector2 position);
  static void TouchMove(int fingerId, Vector2 position);
  static void TouchUp(int fingerId, Vector2 position);
  static void TouchCancel(int fingerId);
  // The generic form: Began, Moved (or Stationary, which only keeps it down), Ended, Canceled.
  static void Touch(int fingerId, TouchPhase phase, Vector2 position);

  // Lets go of every key, button, stick and finger.
  static void ReleaseAll();
};

}  // namespace engine
