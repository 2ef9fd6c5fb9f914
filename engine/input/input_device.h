#pragma once
// The device kinds. Every Runtime starts with a keyboard, a mouse and a touchscreen (a phone
// with a debug keyboard); gamepads are added when something uses one. Devices are owned by the
// InputSystem of the Runtime; pointers to them stay good for the Runtime's life unless removed.
#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/input/input_control.h"
#include "engine/math/vector2.h"

namespace engine {

// Keyboard keys by control name.
enum class Key {
  None = 0,
  Space, Enter, Tab, Backquote, Quote, Semicolon, Comma, Period, Slash, Backslash, LeftBracket, RightBracket,
  Minus, Equals,
  A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
  Digit1, Digit2, Digit3, Digit4, Digit5, Digit6, Digit7, Digit8, Digit9, Digit0,
  LeftShift, RightShift, LeftAlt, RightAlt, LeftCtrl, RightCtrl,
  Escape, LeftArrow, RightArrow, UpArrow, DownArrow, Backspace, PageDown, PageUp, Home, End, Insert, Delete,
  F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
  Count
};

enum class GamepadButton {
  North = 0, East, South, West, LeftShoulder, RightShoulder, LeftTrigger, RightTrigger, Start, Select,
  LeftStick, RightStick, DpadUp, DpadDown, DpadLeft, DpadRight, Count
};
enum class GamepadStick { Left = 0, Right = 1 };
enum class MouseButton { Left = 0, Right = 1, Middle = 2 };
enum class TouchPhase { Began = 0, Moved = 1, Stationary = 2, Ended = 3, Canceled = 4 };

class InputDevice {
 public:
  virtual ~InputDevice();
  InputDevice(const InputDevice&) = delete;
  InputDevice& operator=(const InputDevice&) = delete;

  // "Keyboard", "Gamepad", "SwitchProControllerHID", "Mouse", "Touchscreen".
  const std::string& layout() const { return layout_; }
  // Whether this device is of `layout` or a layout it derives from ("Gamepad" for a Switch Pro
  // controller, "Pointer" for mice and touchscreens).
  bool IsLayout(std::string_view layout) const;
  const std::string& name() const { return name_; }
  int deviceId() const { return deviceId_; }
  bool added() const { return added_; }
  // Seconds (unscaled) of the last change.
  double lastUpdateTime() const { return lastUpdateTime_; }

  // A control by name ("space", "leftStick", "dpad/up"); nullptr when there is none.
  InputControl* FindControl(std::string_view name) const;
  const std::vector<std::unique_ptr<InputControl>>& controls() const { return controls_; }
  // Whether any button-like control is pressed.
  bool anyPressed() const;

 protected:
  InputDevice(std::string layout, std::vector<std::string> baseLayouts, std::string name);
  InputControl* AddControl(std::string name, InputControlKind kind);

 private:
  friend class InputSystem;
  std::string layout_;
  std::vector<std::string> baseLayouts_;
  std::string name_;
  int deviceId_ = 0;
  bool added_ = false;
  double lastUpdateTime_ = 0.0;
  std::vector<std::unique_ptr<InputControl>> controls_;
};

class Keyboard : public InputDevice {
 public:
  Keyboard();
  static Keyboard* current();
  InputControl& key(Key k) const { return *keys_[static_cast<int>(k)]; }
  InputControl& operator[](Key k) const { return key(k); }
  InputControl& spaceKey() const { return key(Key::Space); }
  InputControl& escapeKey() const { return key(Key::Escape); }
  InputControl& enterKey() const { return key(Key::Enter); }
  // The control name of a key ("space", "w", "leftShift"); "" for None.
  static std::string_view KeyName(Key k);
  static Key KeyFromName(std::string_view name);

 private:
  std::array<InputControl*, static_cast<int>(Key::Count)> keys_{};
};

class Gamepad : public InputDevice {
 public:
  Gamepad();
  // The gamepad used or added last, or none.
  static Gamepad* current();
  static std::vector<Gamepad*> all();

  InputControl& button(GamepadButton b) const { return *buttons_[static_cast<int>(b)]; }
  InputControl& buttonSouth() const { return button(GamepadButton::South); }
  InputControl& buttonEast() const { return button(GamepadButton::East); }
  InputControl& buttonWest() const { return button(GamepadButton::West); }
  InputControl& buttonNorth() const { return button(GamepadButton::North); }
  InputControl& startButton() const { return button(GamepadButton::Start); }
  InputControl& selectButton() const { return button(GamepadButton::Select); }
  InputControl& stick(GamepadStick s) const { return s == GamepadStick::Left ? *leftStick_ : *rightStick_; }
  InputControl& leftStick() const { return *leftStick_; }
  InputControl& rightStick() const { return *rightStick_; }
  InputControl& dpad() const { return *dpad_; }
  static std::string_view ButtonName(GamepadButton b);

 protected:
  Gamepad(std::string layout, std::vector<std::string> baseLayouts, std::string name);

 private:
  void Build();
  std::array<InputControl*, static_cast<int>(GamepadButton::Count)> buttons_{};
  InputControl* leftStick_ = nullptr;
  InputControl* rightStick_ = nullptr;
  InputControl* dpad_ = nullptr;
};

// A Switch Pro controller: a gamepad of its own layout, so bindings can single it out.
class SwitchProController : public Gamepad {
 public:
  SwitchProController();
};

class Mouse : public InputDevice {
 public:
  Mouse();
  static Mouse* current();
  InputControl& position() const { return *position_; }
  InputControl& delta() const { return *delta_; }
  InputControl& scroll() const { return *scroll_; }
  InputControl& button(MouseButton b) const { return *buttons_[static_cast<int>(b)]; }
  InputControl& leftButton() const { return button(MouseButton::Left); }

 private:
  InputControl* position_ = nullptr;
  InputControl* delta_ = nullptr;
  InputControl* scroll_ = nullptr;
  std::array<InputControl*, 3> buttons_{};
};

// One finger on the touchscreen.
struct Touch {
  int fingerId = 0;
  TouchPhase phase = TouchPhase::Began;
  Vector2 position;
  Vector2 deltaPosition;
  Vector2 startPosition;
  double startTime = 0.0;
  int tapCount = 1;
};

class Touchscreen : public InputDevice {
 public:
  Touchscreen();
  static Touchscreen* current();
  // Current touches, oldest first: those down now plus those that ended or were cancelled in
  // this frame (gone in the next).
  const std::vector<Touch>& touches() const { return touches_; }
  const Touch* FindTouch(int fingerId) const;
  // The first finger down, as a pointer: "primaryTouch/position", "press", "position".
  InputControl& primaryPosition() const { return *position_; }
  InputControl& press() const { return *press_; }

 private:
  friend class InputSystem;
  std::vector<Touch> touches_;
  InputControl* position_ = nullptr;
  InputControl* press_ = nullptr;
};

}  // namespace engine
