/*
 * Turns device, touch and on-screen input into the one record that InputManager hands round each
 * frame. Controls register in OnEnable and leave in OnDisable; in between, the manager calls
 * OnUpdateCtrl on each in registration order, and all write to the same InputData. Pointer events
 * only store state, which the next OnUpdateCtrl turns into input. A finished slide also tells
 * InputCtrlDefaults to forget its punch, and the camera mapper reads the merged rPad back out for
 * the rig.
 */
#include "game/presentation/input_controls.h"

#include <algorithm>
#include <cmath>

#include "engine/core/component_registry.h"
#include "engine/core/log.h"
#include "engine/input/input_system.h"
#include "engine/render/camera.h"
#include "engine/render/camera_rig.h"
#include "engine/render/screen.h"
#include "engine/time/time.h"
#include "engine/ui/event_system.h"

ENGINE_REGISTER_COMPONENT(InputCtrlDefaults, "InputCtrlDefaults");
ENGINE_REGISTER_COMPONENT(InputCtrlSlide, "InputCtrlSlide");
ENGINE_REGISTER_COMPONENT(InputCtrlVPad, "InputCtrlVPad");
ENGINE_REGISTER_COMPONENT(CameraSlideInputMapper, "CameraSlideInputMapper");

namespace {

// AddCtrl does not look for duplicates, so each call needs exactly one matching Unregister. A
// control enabled while no manager exists stays unregistered until it is enabled again.
void Register(IInputCtrlBase* ctrl, const char* who) {
  if (InputManager* m = InputManager::instance()) m->AddCtrl(ctrl);
  else engine::Log::Warning(std::string(who) + ".OnEnable > no input manager in the loaded scenes");
}

void Unregister(IInputCtrlBase* ctrl) {
  // During teardown the manager may be gone already.
  if (InputManager::hasInstance()) InputManager::instance()->RemoveCtrl(ctrl);
}

}  // namespace

// ---- InputCtrlDefaults -------------------------------------------------------------------

void InputCtrlDefaults::Awake() {
  SingletonBehaviour::Awake();
  system = engine::InputActionAsset::Load("InputSettings");
  // Without the asset the control still registers, but Action returns null for every name and
  // nothing is reported.
  if (!system) return;
  // The events only maintain the on flag; OnUpdateCtrl polls the stick's value itself while the
  // flag is set.
  if (auto* a = Action("lPad")) {
    a->started.Add(this, &InputCtrlDefaults::LPad_started);
    a->canceled.Add(this, &InputCtrlDefaults::LPad_canceled);
  }
  if (auto* a = Action("rPad")) {
    a->started.Add(this, &InputCtrlDefaults::RPad_started);
    a->canceled.Add(this, &InputCtrlDefaults::RPad_canceled);
  }
}

engine::InputAction* InputCtrlDefaults::Action(std::string_view name) const {
  if (!system) return nullptr;
  engine::InputActionMap* map = system->FindActionMap("Defalut");
  return map ? map->FindAction(name) : nullptr;
}

void InputCtrlDefaults::OnEnable() {
  Register(this, "InputCtrlDefaults");
  if (system) system->Enable();
}

void InputCtrlDefaults::OnDisable() {
  if (system) system->Disable();
  Unregister(this);
}

void InputCtrlDefaults::OnUpdateCtrl(InputManager::InputData& data) {
  if (pause_) return;
  if (lPadOn) {
    data.lPadOn = true;
    if (auto* a = Action("lPad")) data.lPad = a->ReadValue<engine::Vector2>();
  }
  if (rPadOn) {
    data.rPadOn = true;
    if (auto* a = Action("rPad")) data.rPad = a->ReadValue<engine::Vector2>();
  }
  auto* punch = Action("punch");
  auto* action = Action("action");
  // A press whose first touch lies on UI counts as not held. With no touch on the screen the UI
  // test reads false, so keyboard and gamepad presses pass.
  bool held = punch && punch->IsInProgress() && !InputUtility::IsPointerOverEvent(0);
  bool actionHeld = action && action->IsInProgress();
  // The request is used up once, and before the release test below: with punchOn cleared, letting
  // go does not set triggerA.
  if (resetPunch_) {
    punchOn = false;
    resetPunch_ = false;
  }
  // Punch and action fire on release, when the last update saw them held and this one does not.
  // Held in frame 10 and let go in frame 11, triggerA is set in frame 11 only. Jump, by contrast,
  // is reported for as long as it is held.
  if (!held && punchOn) data.triggerA = true;
  if (!actionHeld && actionOn) data.triggerC = true;
  if (auto* jump = Action("jump"); jump && jump->IsInProgress()) data.triggerB = true;
  auto triggered = [this](const char* name) {
    auto* a = Action(name);
    return a && a->triggered();
  };
  if (triggered("chat")) data.chat = true;
  if (triggered("emote")) data.emote = true;
  if (triggered("inventory")) data.inventory = true;
  if (triggered("pause")) data.pause = true;
  // Stored last, because the release tests above need the previous update's values.
  punchOn = held;
  actionOn = actionHeld;
}

// ---- InputCtrlSlide ----------------------------------------------------------------------

void InputCtrlSlide::VisitFields(engine::FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("inputRatio", inputRatio)("slideScale", slideScale)("targetFps", targetFps)("inputCurve", inputCurve);
  v("useWorldTap", useWorldTap)("worldTapZ", worldTapZ);
}

float InputCtrlSlide::slideValue() const {
  float rate = cameraControlRate ? cameraControlRate() : 1.0f;
  return slideScale * (std::isfinite(rate) ? rate : 1.0f);
}

// The curve is only asked for inputs from 0 to 1; a value that is not finite counts as no
// movement.
float InputCtrlSlide::GetCurve(float value) const {
  return inputCurve.Evaluate(std::isfinite(value) ? std::clamp(value, 0.0f, 1.0f) : 0.0f);
}

void InputCtrlSlide::OnPointerDown(engine::PointerEventData& e) {
  if (e.button != engine::PointerButton::Left) return;
  touchOn = true;
  dragOn = false;
  // Equal points make the first delta zero, so a press far from the previous touch does not jerk
  // the camera.
  lastPoint = currentPoint = e.position;
}

void InputCtrlSlide::OnDrag(engine::PointerEventData& e) {
  if (e.button != engine::PointerButton::Left) return;
  dragOn = true;
  currentPoint = e.position;
}

void InputCtrlSlide::OnPointerUp(engine::PointerEventData& e) {
  if (e.button != engine::PointerButton::Left) return;
  // dragOn is left set so that the next OnUpdateCtrl can tell a finished drag from a plain tap.
  touchOn = false;
}

void InputCtrlSlide::OnUpdateCtrl(InputManager::InputData& data) {
  if (!touchOn) {
    if (dragOn && InputCtrlDefaults::hasInstance()) InputCtrlDefaults::instance()->resetPunch(true);
    dragOn = false;
    return;
  }
  engine::Vector2 delta = currentPoint - lastPoint;
  // Consuming the move here means several drag events between updates add up to one delta, and a
  // finger held still yields zero.
  lastPoint = currentPoint;
  data.tapOn = true;
  if (dragOn) data.dragOn = true;
  data.tapPoint = currentPoint;
  if (useWorldTap)
    if (engine::Camera* cam = engine::Camera::main())
      data.tapWorldPoint = cam->ScreenToWorldPoint({currentPoint.x, currentPoint.y, worldTapZ});
  // The tap fields are already written, so a motionless touch is still reported, only without
  // camera movement.
  if (!(delta.sqrMagnitude() > 0.0f)) return;

  // The move is measured per frame at targetFps. While the match is paused the frame's time
  // step is 0 and so is m: the speed would be 0/0, so a paused frame turns nothing.
  float m = engine::Time::deltaTime() * targetFps;
  float width = static_cast<float>(engine::Screen::width());
  if (!(m > 0.0f) || !(width > 0.0f)) return;
  // Example: 100 pixels on a 1000-pixel screen with m = 1 and inputRatio 0.5 give a length and
  // speed of 0.05. The default linear curve returns 0.05, and slideValue at 120 makes that 6 on
  // the pad.
  engine::Vector2 v = delta * (m * inputRatio / width);
  float length = v.magnitude();
  float speed = length / m;
  float c = GetCurve(speed);
  // A tiny move gets a zero direction rather than a division by almost nothing.
  engine::Vector2 d = length > 0.00001f ? v / length : engine::Vector2{};
  float s = slideValue();
  // Each axis keeps whichever value is larger in size, sign included: -3 already in the record
  // beats a slide of 2.
  data.rPad.x = LargeValue(data.rPad.x, c * d.x * s);
  data.rPad.y = LargeValue(data.rPad.y, c * d.y * s);
  data.rPadOn = true;
}

void InputCtrlSlide::OnEnable() { Register(this, "InputCtrlSlide"); }
void InputCtrlSlide::OnDisable() { Unregister(this); }

// ---- InputCtrlVPad -----------------------------------------------------------------------

void InputCtrlVPad::VisitFields(engine::FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("joystick", joystick);
}

void InputCtrlVPad::OnUpdateCtrl(InputManager::InputData& data) {
  engine::OnScreenStick* stick = joystick.get();
  if (!stick || !stick->isHeld()) return;
  data.lPadOn = true;
  // This assigns outright, as the lPad action does, so if both are in use the control registered
  // later wins.
  data.lPad = {stick->horizontal(), stick->vertical()};
}

void InputCtrlVPad::OnEnable() { Register(this, "InputCtrlVPad"); }
void InputCtrlVPad::OnDisable() { Unregister(this); }

// ---- CameraSlideInputMapper --------------------------------------------------------------

void CameraSlideInputMapper::VisitFields(engine::FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("SlideSensitivityX", SlideSensitivityX)("SlideSensitivityY", SlideSensitivityY);
  v("SlideXInputMapTo", SlideXInputMapTo)("SlideYInputMapTo", SlideYInputMapTo);
}

void CameraSlideInputMapper::Awake() {
  // The function can outlive this component, so it captures a Ref instead of this and reads 0 once
  // the mapper is gone.
  engine::Ref<CameraSlideInputMapper> self(this);
  engine::CameraRig::SetAxisInputFunction([self](std::string_view axis) {
    CameraSlideInputMapper* m = self.get();
    return m ? m->GetInputAxis(axis) : 0.0f;
  });
}

// Axis names that match neither mapping read 0, as does every axis while no control has set
// rPadOn.
float CameraSlideInputMapper::GetInputAxis(std::string_view axisName) const {
  if (!InputManager::hasInstance()) return 0.0f;
  const InputManager::InputData& data = InputManager::instance()->inputData;
  if (!data.rPadOn) return 0.0f;
  if (axisName == SlideXInputMapTo) return data.rPad.x * SlideSensitivityX;
  if (axisName == SlideYInputMapTo) return data.rPad.y * SlideSensitivityY;
  return 0.0f;
}

// ---- InputUtility ------------------------------------------------------------------------

int InputUtility::GetTouchCount() { return engine::Input::touchCount(); }

// A touch index is a position in the current touch list, while a finger id names the finger; -1
// means no such touch, here and in the reverse lookup.
int InputUtility::TouchIdxToFingerId(int touchIdx) {
  if (touchIdx < 0 || touchIdx >= GetTouchCount()) return -1;
  return engine::Input::GetTouch(touchIdx).fingerId;
}

int InputUtility::FingerIdToTouchIdx(int fingerId) {
  int n = GetTouchCount();
  for (int i = 0; i < n; ++i)
    if (engine::Input::GetTouch(i).fingerId == fingerId) return i;
  return -1;
}

engine::TouchPhase InputUtility::GetTouchPhase(int touchIdx) {
  // Canceled stands for an index out of range, which lets IsTouch answer false without a check of
  // its own.
  if (touchIdx < 0 || touchIdx >= GetTouchCount()) return engine::TouchPhase::Canceled;
  return engine::Input::GetTouch(touchIdx).phase;
}

bool InputUtility::IsTouch(int touchIdx) {
  auto p = GetTouchPhase(touchIdx);
  return p == engine::TouchPhase::Began || p == engine::TouchPhase::Moved || p == engine::TouchPhase::Stationary;
}

// The argument is used as a touch index and must be in range when there are touches;
// IsPointerOverEvent ensures that by asking IsTouch first. With no touches the mouse position is
// returned.
engine::Vector2 InputUtility::GetTouchPosition(int fingerID) {
  if (GetTouchCount() == 0) return engine::Input::mousePosition();
  return engine::Input::GetTouch(fingerID).position;
}

bool InputUtility::IsPointerOverEvent(int fingerID) {
  if (!IsTouch(fingerID)) return false;
  return IsPointerOnUI(GetTouchPosition(fingerID));
}

bool InputUtility::IsPointerOnUI(engine::Vector2 screenPosition) {
  engine::Runtime* rt = engine::Runtime::current();
  engine::EventSystem* es = rt ? rt->FindService<engine::EventSystem>() : nullptr;
  if (!es) return false;
  engine::PointerEventData data;
  data.position = screenPosition;
  es->RaycastAll(data, raycastResults);
  bool hit = false;
  for (auto& r : raycastResults) {
    engine::SceneObject* o = r.gameObject.get();
    // Objects tagged invalidTag are looked through: alone under the pointer they give false, but
    // any other object hit makes it true.
    if (o && o->tag() != invalidTag) {
      hit = true;
      // Breaking out instead of returning lets the shared list be cleared below.
      break;
    }
  }
  raycastResults.clear();
  return hit;
}
