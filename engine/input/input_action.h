#pragma once
// Input actions: what the game asks for ("jump", "lPad") instead of keys and sticks. An asset
// (content/input/NAME.json) holds action maps; a map holds actions; an action holds bindings to
// control paths and 2D-vector composites of four buttons. Each Load makes a new instance, so two
// users of the same asset enable and disable their own copies.
//
// Action types: Value (the most actuated bound control drives it; started and performed when it
// leaves its default, performed again on each change, canceled when it returns; reads the
// controls' current state when enabled), Button (started and performed when pressed past the
// press point, canceled on release; a button already held when the action is enabled counts
// only after it is released), PassThrough (performed on every change of any bound control).
// Callbacks run during the input update at the start of the frame, in the order actions were
// enabled.
//
//   {"name": "InputSettings", "maps": [{"name": "Defalut", "actions": [
//     {"name": "lPad", "type": "Value", "expectedControlType": "Vector2", "bindings": [
//       {"composite": "2DVector", "mode": "Analog",
//        "parts": {"up": "<Keyboard>/w", "down": "<Keyboard>/s", "left": "<Keyboard>/a", "right": "<Keyboard>/d"}},
//       {"path": "<Gamepad>/leftStick"}]}]}]}
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/core/event.h"
#include "engine/core/result.h"
#include "engine/input/input_control.h"
#include "engine/math/vector2.h"

namespace engine {

class InputAction;
class InputActionMap;
class InputActionAsset;

enum class InputActionType { Value = 0, Button = 1, PassThrough = 2 };
enum class InputActionPhase { Disabled = 0, Waiting = 1, Started = 2, Performed = 3, Canceled = 4 };
// How a 2D-vector composite turns its four buttons into a vector.
enum class CompositeMode { DigitalNormalized = 0, Digital = 1, Analog = 2 };

struct InputBinding {
  std::string path;                      // a control path; empty for a composite
  std::string composite;                 // "2DVector" or empty
  CompositeMode mode = CompositeMode::DigitalNormalized;
  std::map<std::string, std::string> parts;  // "up"/"down"/"left"/"right" -> path
  std::string groups;
  std::string interactions;
  std::string processors;
  bool isComposite() const { return !composite.empty(); }
};

class InputAction {
 public:
  struct CallbackContext {
    InputAction* action = nullptr;
    InputActionPhase phase = InputActionPhase::Waiting;
    InputControl* control = nullptr;
    double time = 0.0;
    bool started() const { return phase == InputActionPhase::Started; }
    bool performed() const { return phase == InputActionPhase::Performed; }
    bool canceled() const { return phase == InputActionPhase::Canceled; }
    template <class T>
    T ReadValue() const;
  };

  InputAction(std::string name, InputActionType type, std::string expectedControlType = {});
  ~InputAction();
  InputAction(const InputAction&) = delete;
  InputAction& operator=(const InputAction&) = delete;

  const std::string& name() const { return name_; }
  InputActionType type() const { return type_; }
  const std::string& expectedControlType() const { return expectedControlType_; }
  InputActionMap* actionMap() const { return map_; }
  const std::vector<InputBinding>& bindings() const { return bindings_; }
  void AddBinding(std::string path);
  void AddBinding(InputBinding binding);
  // A 2D-vector composite from four button paths.
  void AddVector2Composite(std::string up, std::string down, std::string left, std::string right,
                           CompositeMode mode = CompositeMode::DigitalNormalized);

  void Enable();
  void Disable();
  bool enabled() const { return enabled_; }
  InputActionPhase phase() const { return phase_; }
  bool IsInProgress() const { return phase_ == InputActionPhase::Started || phase_ == InputActionPhase::Performed; }

  // The current value: Vector2 for vector actions, else x. Zero while disabled.
  template <class T>
  T ReadValue() const;
  Vector2 ReadVector2() const { return value_; }
  float ReadFloat() const { return value_.x; }
  // How far the action is actuated (0 when idle).
  float GetControlMagnitude() const { return actuation_; }
  InputControl* activeControl() const { return activeControl_; }

  bool IsPressed() const { return enabled_ && actuation_ >= pressPoint; }
  bool WasPressedThisFrame() const { return pressedFrame_ == currentFrame_ && pressedFrame_ != 0; }
  bool WasReleasedThisFrame() const { return releasedFrame_ == currentFrame_ && releasedFrame_ != 0; }
  bool WasPerformedThisFrame() const { return performedFrame_ == currentFrame_ && performedFrame_ != 0; }
  bool triggered() const { return WasPerformedThisFrame(); }

  float pressPoint = 0.5f;

  Event<const CallbackContext&> started;
  Event<const CallbackContext&> performed;
  Event<const CallbackContext&> canceled;

  // Input update internals.
  void Process(int64_t frame, double time);
  // The controls its bindings resolve to now (all devices), without duplicates.
  std::vector<InputControl*> ResolveControls() const;

 private:
  friend class InputActionMap;
  struct Candidate {
    Vector2 value;
    float magnitude = 0.0f;
    InputControl* control = nullptr;
    bool pressEvent = false;
    bool changed = false;
  };
  std::vector<Candidate> Gather() const;
  void Fire(Event<const CallbackContext&>& event, InputActionPhase phase, double time);
  void ResetState();

  std::string name_;
  InputActionType type_;
  std::string expectedControlType_;
  InputActionMap* map_ = nullptr;
  std::vector<InputBinding> bindings_;
  bool enabled_ = false;
  bool wantInitialCheck_ = false;
  bool ignoreUntilReleased_ = false;
  InputActionPhase phase_ = InputActionPhase::Disabled;
  Vector2 value_;
  float actuation_ = 0.0f;
  InputControl* activeControl_ = nullptr;
  int64_t currentFrame_ = 0;
  int64_t pressedFrame_ = 0;
  int64_t releasedFrame_ = 0;
  int64_t performedFrame_ = 0;
};

class InputActionMap {
 public:
  explicit InputActionMap(std::string name);
  ~InputActionMap();
  const std::string& name() const { return name_; }
  InputActionAsset* asset() const { return asset_; }
  const std::vector<std::unique_ptr<InputAction>>& actions() const { return actions_; }
  InputAction* AddAction(std::string name, InputActionType type, std::string expectedControlType = {});
  // By name (ordinal, then ignoring case); nullptr when missing.
  InputAction* FindAction(std::string_view name) const;
  InputAction& operator[](std::string_view name) const;
  void Enable();
  void Disable();
  bool enabled() const;

 private:
  friend class InputActionAsset;
  std::string name_;
  InputActionAsset* asset_ = nullptr;
  std::vector<std::unique_ptr<InputAction>> actions_;
};

class InputActionAsset {
 public:
  explicit InputActionAsset(std::string name);
  ~InputActionAsset();
  InputActionAsset(const InputActionAsset&) = delete;
  InputActionAsset& operator=(const InputActionAsset&) = delete;

  // A new instance of content/input/NAME.json; none (logged) when missing or bad.
  static std::shared_ptr<InputActionAsset> Load(std::string_view name);
  static Result<std::shared_ptr<InputActionAsset>> FromJson(const std::string& name, const std::string& json);

  const std::string& name() const { return name_; }
  const std::vector<std::unique_ptr<InputActionMap>>& actionMaps() const { return maps_; }
  InputActionMap* AddActionMap(std::string name);
  InputActionMap* FindActionMap(std::string_view name) const;
  // "Map/action" or an action name searched in every map.
  InputAction* FindAction(std::string_view nameOrPath) const;
  void Enable();
  void Disable();
  bool enabled() const;

 private:
  std::string name_;
  std::vector<std::unique_ptr<InputActionMap>> maps_;
};

template <class T>
T InputAction::ReadValue() const {
  if constexpr (std::is_same_v<T, Vector2>) {
    return value_;
  } else if constexpr (std::is_same_v<T, bool>) {
    return IsPressed();
  } else {
    static_assert(std::is_arithmetic_v<T>, "ReadValue<T>: T is float, int, bool or Vector2");
    return static_cast<T>(value_.x);
  }
}

template <class T>
T InputAction::CallbackContext::ReadValue() const {
  return action ? action->ReadValue<T>() : T{};
}

}  // namespace engine
