#pragma once
// InputManager: the merged input of one frame. Every frame, before any behaviour's Update, it
// clears its record and lets each registered input control (IInputCtrlBase) add what it sees,
// in registration order; readers only ever look at the record. Controls register while enabled.
#include <vector>

#include "engine/core/ref.h"
#include "engine/math/vector2.h"
#include "engine/math/vector3.h"
#include "engine/time/runtime.h"
#include "game/core/singleton_behaviour.h"

class IInputCtrlBase;

class InputManager : public SingletonBehaviour<InputManager> {
 public:
  class InputData {
   public:
    engine::Vector2 lPad;
    engine::Vector2 rPad;
    bool lPadOn = false;
    bool rPadOn = false;
    bool triggerA = false;
    bool triggerB = false;
    bool triggerC = false;
    engine::Vector2 tapPoint;
    engine::Vector3 tapWorldPoint;
    bool tapOn = false;
    bool dragOn = false;
    bool emote = false;
    bool chat = false;
    bool inventory = false;
    bool pause = false;
  };

  InputData inputData;
  std::vector<engine::Ref<IInputCtrlBase>> inputCtrls;

  // The registered manager's record (requires a manager; test hasInstance() first).
  static InputData& input();

  void AddCtrl(IInputCtrlBase* ctrl);
  void RemoveCtrl(IInputCtrlBase* ctrl);
  void Reset();
  // One frame: Reset, then every control in registration order.
  void UpdateCtrls();

  void OnEnable() override;
  void OnDisable() override;

 private:
  engine::SystemId system_ = 0;
};

class IInputCtrlBase {
 public:
  virtual ~IInputCtrlBase() = default;
  // Writes what the control sees this frame into the record (sets flags, never clears them).
  virtual void OnUpdateCtrl(InputManager::InputData& data) = 0;
};
