/*
 * Drives input from code by queueing events with the InputSystem, so scripted input takes the same
 * path through Update as any other queued event. Control values do not change during the call but
 * when the queue is next drained, whereas gamepads are added immediately. With no Runtime there is
 * nothing to queue to, and the helper System logs an error naming the operation.
 */
#include "engine/input/scripted_input.h"

#include "engine/core/log.h"
#include "engine/input/input_system.h"

namespace engine {
namespace {

InputSystem* System(const char* operation) {
  InputSystem* s = InputSystem::current();
  if (!s) Log::Error(std::string("ScriptedInput.") + operation + " > no Runtime; nothing to drive");
  return s;
}

void QueueButton(InputControl* c, bool down) {
  // A null control passes through and is dropped by QueueValue.
  if (InputSystem* s = System("Press")) s->QueueValue(c, {down ? 1.0f : 0.0f, 0.0f});
}

InputControl* KeyControl(Key key) {
  Keyboard* k = Keyboard::current();
  // Key::None is derived from the other keys in Update, and Count is not a key, so neither can be
  // pressed.
  if (!k || key == Key::None || key == Key::Count) return nullptr;
  return &k->key(key);
}

}  // namespace

void ScriptedInput::Press(Key key) { QueueButton(KeyControl(key), true); }
void ScriptedInput::Release(Key key) { QueueButton(KeyControl(key), false); }
// Both events land in the same update, in this order, so the key is up again by the time that
// update ends.
void ScriptedInput::Tap(Key key) {
  Press(key);
  Release(key);
}

Gamepad* ScriptedInput::gamepad() {
  InputSystem* s = System("gamepad");
  return s ? s->scriptedGamepad() : nullptr;
}

// Each call adds another controller. The InputSystem owns it, so the pointer lasts only until the
// device is removed or the system is destroyed.
SwitchProController* ScriptedInput::AddSwitchPro() {
  InputSystem* s = System("AddSwitchPro");
  return s ? s->AddDevice<SwitchProController>() : nullptr;
}

void ScriptedInput::Press(Gamepad* pad, GamepadButton button) {
  // A null pad is ignored silently. That suits the overloads without a pad argument, where
  // gamepad() has already logged the missing Runtime.
  if (pad && button != GamepadButton::Count) QueueButton(&pad->button(button), true);
}
void ScriptedInput::Release(Gamepad* pad, GamepadButton button) {
  if (pad && button != GamepadButton::Count) QueueButton(&pad->button(button), false);
}
void ScriptedInput::SetStick(Gamepad* pad, GamepadStick stick, Vector2 value) {
  if (!pad) return;
  if (InputSystem* s = System("SetStick")) s->QueueValue(&pad->stick(stick), value);
}

void ScriptedInput::Press(GamepadButton button) { Press(gamepad(), button); }
void ScriptedInput::Release(GamepadButton button) { Release(gamepad(), button); }
void ScriptedInput::Tap(GamepadButton button) {
  Press(button);
  Release(button);
}
void ScriptedInput::SetStick(GamepadStick stick, Vector2 value) { SetStick(gamepad(), stick, value); }

void ScriptedInput::MouseMove(Vector2 position) {
  if (InputSystem* s = System("MouseMove")) s->QueueMousePosition(position);
}
void ScriptedInput::MouseDown(Vector2 position, MouseButton button) {
  if (InputSystem* s = System("MouseDown")) {
    // The position goes first because the button event reports the mouse's current position to the
    // UI; the other way round the click would land at the old place.
    s->QueueMousePosition(position);
    s->QueueMouseButton(button, true);
  }
}
void ScriptedInput::MouseUp(Vector2 position, MouseButton button) {
  if (InputSystem* s = System("MouseUp")) {
    s->QueueMousePosition(position);
    s->QueueMouseButton(button, false);
  }
}

void ScriptedInput::Touch(int fingerId, TouchPhase phase, Vector2 position) {
  if (InputSystem* s = System("Touch")) s->QueueTouch(fingerId, phase, position);
}
void ScriptedInput::TouchDown(int fingerId, Vector2 position) { Touch(fingerId, TouchPhase::Began, position); }
void ScriptedInput::TouchMove(int fingerId, Vector2 position) { Touch(fingerId, TouchPhase::Moved, position); }
void ScriptedInput::TouchUp(int fingerId, Vector2 position) { Touch(fingerId, TouchPhase::Ended, position); }
// The zero position has no effect, as ApplyTouch does not read it for a cancel.
void ScriptedInput::TouchCancel(int fingerId) { Touch(fingerId, TouchPhase::Canceled, {}); }

void ScriptedInput::ReleaseAll() {
  InputSystem* s = System("ReleaseAll");
  if (!s) return;
  // Decided when the events apply, so presses queued just before are released too.
  s->QueueCall([s] {
    for (auto& d : s->devices())
      for (auto& c : d->controls())
        if (!(c->value() == Vector2{}) && c->name() != "position") s->QueueValue(c.get(), {});
    // The zeros queued above are not applied yet, so held buttons still read as pressed here. They
    // need a real button event as well, because only that sends the UI its pointer release.
    if (Mouse* m = s->mouse())
      for (MouseButton b : {MouseButton::Left, MouseButton::Right, MouseButton::Middle})
        if (m->button(b).isPressed()) s->QueueMouseButton(b, false);
    // Touches are ended one by one, where they are, so widgets held by a finger get their release
    // too.
    if (Touchscreen* t = s->touchscreen())
      for (auto& touch : t->touches())
        if (touch.phase != TouchPhase::Ended && touch.phase != TouchPhase::Canceled)
          s->QueueTouch(touch.fingerId, TouchPhase::Ended, touch.position);
  });
}

}  // namespace engine
