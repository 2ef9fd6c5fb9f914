#pragma once
// InputSystem: the input state of one world (a Runtime service): devices, the queue of input
// events, the enabled actions. Its update runs first in every frame (FrameStart, before the
// audio and before Start/Update): queued events are applied to the devices in order (touches and
// mouse presses are handed to the UI event system as pointer events, so widgets and on-screen
// controls see them in the same update), then every enabled action is processed.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/input/input_action.h"
#include "engine/input/input_device.h"
#include "engine/time/runtime.h"

namespace engine {

class InputSystem {
 public:
  InputSystem();
  ~InputSystem();
  InputSystem(const InputSystem&) = delete;
  InputSystem& operator=(const InputSystem&) = delete;

  // The running Runtime's input system (made on first use), or nullptr without a Runtime.
  static InputSystem* current();

  // ---- devices ----
  template <class D>
  D* AddDevice(std::string name = {}) {
    auto d = std::make_unique<D>();
    D* raw = d.get();
    Adopt(std::move(d), std::move(name));
    return raw;
  }
  void RemoveDevice(InputDevice* device);
  const std::vector<std::unique_ptr<InputDevice>>& devices() const { return devices_; }
  Keyboard* keyboard() const { return keyboard_; }
  Mouse* mouse() const { return mouse_; }
  Touchscreen* touchscreen() const { return touchscreen_; }
  Gamepad* gamepad() const { return lastGamepad_; }
  std::vector<Gamepad*> gamepads() const;
  // The gamepad scripted input drives (added on first use), and the virtual one of on-screen controls.
  Gamepad* scriptedGamepad();
  Gamepad* onScreenGamepad();

  // Controls a path names across devices: "<Keyboard>/space", "<Gamepad>/dpad/up",
  // "<Keyboard>/shift" (either shift key).
  std::vector<InputControl*> FindControls(std::string_view path) const;
  // Whether the text is a well-formed control path ("<Layout>/control").
  static bool IsValidPath(std::string_view path);

  // ---- events ----
  // A control's new value, applied in the next input update (or the current one, when queued
  // while it runs).
  void QueueValue(InputControl* control, Vector2 value);
  void QueueTouch(int fingerId, TouchPhase phase, Vector2 position);
  void QueueMouseButton(MouseButton button, bool down);
  void QueueMousePosition(Vector2 position);
  // Runs `fn` in order with the queued events.
  void QueueCall(std::function<void()> fn);
  // Whether touches and mouse presses are handed to the UI event system (default on).
  bool forwardPointersToUI = true;

  // ---- actions ----
  void EnableAction(InputAction* action);
  void DisableAction(InputAction* action);
  int64_t frame() const { return frame_; }

  // One input update (the frame system calls it).
  void Update();

 private:
  struct QueuedEvent {
    enum class Kind { Value, Touch, MouseButton, MousePosition, Call } kind = Kind::Value;
    InputControl* control = nullptr;
    Vector2 value;
    int fingerId = 0;
    TouchPhase phase = TouchPhase::Began;
    MouseButton button = MouseButton::Left;
    bool down = false;
    std::function<void()> call;
  };
  void Adopt(std::unique_ptr<InputDevice> device, std::string name);
  void ApplyTouch(const QueuedEvent& e, double now);
  void ApplyMouseButton(const QueuedEvent& e);
  void ApplyMousePosition(const QueuedEvent& e);
  bool DeviceAlive(const InputDevice* d) const;

  std::vector<std::unique_ptr<InputDevice>> devices_;
  Keyboard* keyboard_ = nullptr;
  Mouse* mouse_ = nullptr;
  Touchscreen* touchscreen_ = nullptr;
  Gamepad* lastGamepad_ = nullptr;
  Gamepad* scriptedGamepad_ = nullptr;
  Gamepad* onScreenGamepad_ = nullptr;
  int nextDeviceId_ = 1;
  std::vector<QueuedEvent> queue_;
  bool updating_ = false;
  std::vector<InputAction*> actions_;
  int64_t frame_ = 0;
  SystemId system_ = 0;
};

// The classic polling view of the devices: keys, mouse buttons, touches.
class Input {
 public:
  static bool GetKey(Key key);
  static bool GetKeyDown(Key key);
  static bool GetKeyUp(Key key);
  static bool anyKey();
  static bool GetMouseButton(int button);
  static bool GetMouseButtonDown(int button);
  static bool GetMouseButtonUp(int button);
  static Vector2 mousePosition();
  static int touchCount();
  // The touch at an index (0 <= index < touchCount()); otherwise one with finger -1, cancelled.
  static Touch GetTouch(int index);
  static std::vector<Touch> touches();
  static bool touchSupported() { return true; }
  static bool multiTouchEnabled() { return true; }
};

}  // namespace engine
