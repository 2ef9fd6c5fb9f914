#pragma once
// The input controls that feed InputManager: the action map for keyboards and gamepads
// (InputCtrlDefaults), a slide gesture on a touch area that turns the camera (InputCtrlSlide),
// an on-screen joystick that moves the character (InputCtrlVPad); the mapper that hands the
// camera stick to the virtual camera rig as its look axes; and touch helpers (InputUtility).
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/ref.h"
#include "engine/input/input_action.h"
#include "engine/input/input_device.h"
#include "engine/input/on_screen_controls.h"
#include "engine/math/vector2.h"
#include "engine/tween/animation_curve.h"
#include "engine/ui/event_data.h"
#include "game/core/singleton_behaviour.h"
#include "game/presentation/input_manager.h"

class InputCtrlDefaults : public SingletonBehaviour<InputCtrlDefaults>, public IInputCtrlBase {
 public:
  bool lPadOn = false;
  bool rPadOn = false;
  std::shared_ptr<engine::InputActionAsset> system;
  bool punchOn = false;
  bool actionOn = false;

  // While set nothing is reported (the chat dialog sets it so typed letters are not game input).
  bool pause() const { return pause_; }
  void pause(bool v) { pause_ = v; }
  // Forget a held punch (a slide that ended must not also release a punch).
  bool resetPunch() const { return resetPunch_; }
  void resetPunch(bool v) { resetPunch_ = v; }

  engine::InputAction* Action(std::string_view name) const;

  void OnUpdateCtrl(InputManager::InputData& data) override;
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  void LPad_started(const engine::InputAction::CallbackContext&) { lPadOn = true; }
  void LPad_canceled(const engine::InputAction::CallbackContext&) { lPadOn = false; }
  void RPad_started(const engine::InputAction::CallbackContext&) { rPadOn = true; }
  void RPad_canceled(const engine::InputAction::CallbackContext&) { rPadOn = false; }
  bool pause_ = false;
  bool resetPunch_ = false;
};

class InputCtrlSlide : public engine::Behaviour,
                       public IInputCtrlBase,
                       public engine::IPointerDownHandler,
                       public engine::IDragHandler,
                       public engine::IPointerUpHandler {
 public:
  float inputRatio = 0.5f;
  float slideScale = 120.0f;
  float targetFps = 30.0f;
  engine::AnimationCurve inputCurve = engine::AnimationCurve::Linear(0.0f, 0.0f, 1.0f, 1.0f);
  bool useWorldTap = false;
  float worldTapZ = 1.0f;
  engine::Vector2 lastPoint;
  engine::Vector2 currentPoint;
  bool touchOn = false;
  bool dragOn = false;

  // slideScale times the player's camera control rate.
  float slideValue() const;
  float GetCurve(float value) const;
  static float LargeValue(float a, float b) { return a * a > b * b ? a : b; }

  // The player's camera control rate (UserSetting::cameraControlRate); installed by the player
  // data, which sits above this layer. Unset reads 1.
  static inline std::function<float()> cameraControlRate;

  void OnPointerDown(engine::PointerEventData& e) override;
  void OnDrag(engine::PointerEventData& e) override;
  void OnPointerUp(engine::PointerEventData& e) override;
  void OnUpdateCtrl(InputManager::InputData& data) override;
  void OnEnable() override;
  void OnDisable() override;
  void VisitFields(engine::FieldVisitor& v) override;
};

class InputCtrlVPad : public engine::Behaviour, public IInputCtrlBase {
 public:
  engine::Ref<engine::OnScreenStick> joystick;

  void OnUpdateCtrl(InputManager::InputData& data) override;
  void OnEnable() override;
  void OnDisable() override;
  void VisitFields(engine::FieldVisitor& v) override;
};

class CameraSlideInputMapper : public engine::Behaviour {
 public:
  float SlideSensitivityX = 1.0f;
  float SlideSensitivityY = 1.0f;
  std::string SlideXInputMapTo = "Slide X";
  std::string SlideYInputMapTo = "Slide Y";

  float GetInputAxis(std::string_view axisName) const;

  void Awake() override;
  void VisitFields(engine::FieldVisitor& v) override;
};

class InputUtility {
 public:
  static inline const std::string invalidTag = "DisableTap";

  static int GetTouchCount();
  static int TouchIdxToFingerId(int touchIdx);
  static int FingerIdToTouchIdx(int fingerId);
  static engine::TouchPhase GetTouchPhase(int touchIdx);
  static bool IsTouch(int touchIdx);
  static engine::Vector2 GetTouchPosition(int fingerID);
  static bool IsPointerOverEvent(int fingerID);
  static bool IsPointerOnUI(engine::Vector2 screenPosition);

 private:
  // Shared by every call and emptied after use.
  static inline std::vector<engine::RaycastResult> raycastResults;
};
