// The merged input record and its controls: the action map (buttons fire on release, jump while
// held), the slide gesture (camera stick), the joystick, the camera mapper and the touch helpers.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/engine.h"
#include "engine/input/input.h"
#include "engine/render/camera_rig.h"
#include "engine/ui/ui.h"
#include "game/presentation/input_controls.h"
#include "game/presentation/input_manager.h"

using namespace engine;

namespace {

// A control that writes fixed values (stands in for the action pad and other sources).
struct FixedCtrl : Behaviour, IInputCtrlBase {
  Vector2 rPad;
  // When false the control leaves the record untouched, which lets a test see the pad fall back to
  // zero.
  bool write = true;
  // Assigns without looking at what earlier controls wrote, so its result depends on its place in
  // the manager's list. It also reports the pad as on when the value is zero.
  void OnUpdateCtrl(InputManager::InputData& d) override {
    if (!write) return;
    d.rPad = rPad;
    d.rPadOn = true;
  }
  // Registers on enable, so the manager has to exist before the control is created, and creation
  // order becomes the update order.
  void OnEnable() override { InputManager::instance()->AddCtrl(this); }
  void OnDisable() override {
    // During shutdown the manager may be gone before this control is disabled, hence the check
    // before asking for the instance.
    if (InputManager::hasInstance()) InputManager::instance()->RemoveCtrl(this);
  }
};

struct InputTest : ::testing::Test {
  Runtime rt;
  InputManager* manager = nullptr;
  InputCtrlDefaults* defaults = nullptr;
  InputCtrlSlide* slide = nullptr;
  SceneObject* canvas = nullptr;
  Vector2 slideCentre;

  void SetUp() override {
    // This hook is static and outlives a test; a rate left behind by another test would scale the
    // stick values here.
    InputCtrlSlide::cameraControlRate = nullptr;
    // The manager comes before the default controls, because controls join it as they are enabled.
    manager = SceneObject::Create("InputManager")->AddComponent<InputManager>();
    defaults = SceneObject::Create("InputCtrlDefaults")->AddComponent<InputCtrlDefaults>();
    canvas = SceneObject::Create("Canvas");
    canvas->AddComponent<RectTransform>();
    canvas->AddComponent<Canvas>()->renderMode(RenderMode::ScreenSpaceOverlay);
    canvas->AddComponent<GraphicRaycaster>();
    canvas->GetComponent<Canvas>()->ApplyRootRect();
  }
  // A reference to the live record, which is filled anew every frame. Read it after rt.Step(); a
  // value needed later must be copied.
  InputManager::InputData& In() { return manager->inputData; }

  // Adds an 800 by 600 touch area right of the canvas centre. The Image gives the raycaster
  // something to hit. Controls created before this call are updated before the slide and later
  // ones after it, which the merging test relies on.
  void AddSlide() {
    SceneObject* area = SceneObject::Create("SlideArea", canvas->transform());
    auto* rect = area->AddComponent<RectTransform>();
    rect->sizeDelta({800, 600});
    rect->anchoredPosition({400, 0});
    area->AddComponent<Image>();
    slide = area->AddComponent<InputCtrlSlide>();
    // Runs a whole frame before the centre is read, so any input scripted before AddSlide is
    // consumed here.
    rt.Step();
    slideCentre = rect->WorldRect().center();
  }
};

// The second half matters most: the record is cleared between frames, so a released key leaves
// neither a direction nor a flag behind.
TEST_F(InputTest, AFrameWithoutInputIsAllZeros) {
  ScriptedInput::Press(Key::W);
  ScriptedInput::Press(Key::Space);
  rt.Step();
  EXPECT_TRUE(In().lPadOn);
  EXPECT_EQ(In().lPad, Vector2(0, 1));
  EXPECT_TRUE(In().triggerB);
  ScriptedInput::ReleaseAll();
  rt.Step();
  EXPECT_FALSE(In().lPadOn);
  EXPECT_EQ(In().lPad, Vector2());
  EXPECT_FALSE(In().triggerB);
}

// Z feeds triggerA, left shift triggerC and space triggerB. The sums count frames: five held
// frames give 0, 0 and 5, and the release then gives A and C exactly one frame.
TEST_F(InputTest, PunchAndActionFireOnReleaseAndJumpWhileHeld) {
  ScriptedInput::Press(Key::Z);
  ScriptedInput::Press(Key::LeftShift);
  ScriptedInput::Press(Key::Space);
  int triggerA = 0, triggerB = 0, triggerC = 0;
  for (int i = 0; i < 5; ++i) {
    rt.Step();
    triggerA += In().triggerA, triggerB += In().triggerB, triggerC += In().triggerC;
  }
  EXPECT_EQ(triggerA, 0);
  EXPECT_EQ(triggerC, 0);
  EXPECT_EQ(triggerB, 5);
  ScriptedInput::ReleaseAll();
  rt.Step();
  EXPECT_TRUE(In().triggerA);
  EXPECT_TRUE(In().triggerC);
  EXPECT_FALSE(In().triggerB);
  rt.Step();
  EXPECT_FALSE(In().triggerA);
  EXPECT_FALSE(In().triggerC);
}

// The keys stay down during the second frame, so these requests follow the press and not the held
// state.
TEST_F(InputTest, EmoteChatInventoryAndPauseAreOneFrameRequests) {
  ScriptedInput::Press(Key::E);
  ScriptedInput::Press(Key::T);
  ScriptedInput::Press(Key::I);
  ScriptedInput::Press(Key::Escape);
  rt.Step();
  EXPECT_TRUE(In().emote && In().chat && In().inventory && In().pause);
  rt.Step();
  EXPECT_FALSE(In().emote || In().chat || In().inventory || In().pause);
}

// Pausing belongs to the default controls alone; the joystick reaches the record through its own
// control and keeps working.
TEST_F(InputTest, PauseSilencesTheKeyboardButNotTheJoystick) {
  SceneObject* stickObj = SceneObject::Create("Stick", canvas->transform());
  auto* rect = stickObj->AddComponent<RectTransform>();
  rect->sizeDelta({100, 100});
  rect->anchoredPosition({-600, -300});
  stickObj->AddComponent<Image>();
  auto* stick = stickObj->AddComponent<OnScreenStick>();
  stick->controlPath = "";  // a joystick only: it drives no gamepad
  auto* vpad = SceneObject::Create("VPad")->AddComponent<InputCtrlVPad>();
  vpad->joystick = stick;
  rt.Step();
  Vector2 c = rect->WorldRect().center();
  defaults->pause(true);
  ScriptedInput::Press(Key::D);
  ScriptedInput::Press(Key::Space);
  ScriptedInput::TouchDown(0, c);
  // A move of 25 gives 0.5, so full deflection of this 100-unit stick lies at 50.
  ScriptedInput::TouchMove(0, c + Vector2(0, 25));
  rt.Step();
  EXPECT_FALSE(In().triggerB);
  EXPECT_TRUE(In().lPadOn);
  EXPECT_NEAR(In().lPad.y, 0.5f, 1e-5f);
  EXPECT_NEAR(In().lPad.x, 0.0f, 1e-5f);
  defaults->pause(false);
  // The finger is lifted so that the joystick no longer feeds the left pad. D and space were never
  // released, so they count again as soon as the pause ends, without a new press.
  ScriptedInput::TouchUp(0, c);
  rt.Step();
  EXPECT_EQ(In().lPad, Vector2(1, 0));
  EXPECT_TRUE(In().triggerB);
}

// A resting finger is a tap, not a drag: its point is reported, and the camera stick stays off.
TEST_F(InputTest, ASlideTouchThatDidNotMoveReportsTheTapOnly) {
  AddSlide();
  ScriptedInput::TouchDown(0, slideCentre);
  rt.Step();
  EXPECT_TRUE(In().tapOn);
  EXPECT_FALSE(In().dragOn);
  EXPECT_EQ(In().tapPoint, slideCentre);
  EXPECT_FALSE(In().rPadOn);
  EXPECT_EQ(In().rPad, Vector2());
}

TEST_F(InputTest, ASlideTurnsTheCameraStickScaledByTheControlRate) {
  AddSlide();
  InputCtrlSlide::cameraControlRate = [] { return 0.5f; };
  ScriptedInput::TouchDown(0, slideCentre);
  // The touch must be seen in a frame of its own, so that the next frame has an earlier position
  // to measure the move from.
  rt.Step();
  ScriptedInput::TouchMove(0, slideCentre + Vector2(192, 0));
  rt.Step();
  // m = (1/60) * 30 = 0.5; v = 0.5 * 0.5 * 192 / 1920 = 0.025; speed 0.05 on a linear curve.
  EXPECT_TRUE(In().rPadOn);
  EXPECT_TRUE(In().dragOn);
  // Works out at 0.05 * 120 * 0.5 = 3, so this pad is a turning speed and is not confined to the
  // -1 to 1 range of a stick.
  EXPECT_NEAR(In().rPad.x, 0.05f * 120.0f * 0.5f, 1e-3f);
  EXPECT_NEAR(In().rPad.y, 0.0f, 1e-6f);
  InputCtrlSlide::cameraControlRate = nullptr;
}

TEST_F(InputTest, AFingerMovingWhileTheMatchIsPausedNeverMakesTheStickNaN) {
  AddSlide();
  ScriptedInput::TouchDown(0, slideCentre);
  rt.Step();
  // With time stopped, m from the example above is 0, and dividing by it would give NaN. One NaN
  // passed on to the camera would spoil every angle computed from it.
  Time::timeScale(0.0f);
  for (int i = 1; i <= 5; ++i) {
    ScriptedInput::TouchMove(0, slideCentre + Vector2(40.0f * i, 15.0f * i));
    rt.Step();
    EXPECT_TRUE(std::isfinite(In().rPad.x) && std::isfinite(In().rPad.y));
    EXPECT_EQ(In().rPad, Vector2());
    EXPECT_FALSE(In().rPadOn);  // a paused frame turns nothing
    EXPECT_TRUE(In().tapOn);
  }
  // The curve has its own guard, so a NaN input still comes out as a finite number.
  EXPECT_TRUE(std::isfinite(slide->GetCurve(std::nanf(""))));
  auto* mapper = SceneObject::Create("Mapper")->AddComponent<CameraSlideInputMapper>();
  EXPECT_EQ(mapper->GetInputAxis("Slide X"), 0.0f);
  EXPECT_EQ(CameraRig::GetInputAxis("Slide X"), 0.0f);
}

// The slide is merged axis by axis. Against the earlier (0.9, 0) its (0.3, 0.4) loses on x and
// wins on y, giving (0.9, 0.4).
TEST_F(InputTest, ThePadOfAnEarlierControlWinsOnlyWhenLarger) {
  auto* before = SceneObject::Create("Before")->AddComponent<FixedCtrl>();
  before->rPad = {0.9f, 0.0f};
  AddSlide();
  // Make the slide give (0.3, 0.4): a curve that is flat at 0.5 and a 3:4 move.
  slide->inputCurve = AnimationCurve::Constant(0, 1, 0.5f);
  slide->slideScale = 1.0f;
  ScriptedInput::TouchDown(0, slideCentre);
  rt.Step();
  ScriptedInput::TouchMove(0, slideCentre + Vector2(30, 40));
  rt.Step();
  EXPECT_NEAR(In().rPad.x, 0.9f, 1e-5f);
  EXPECT_NEAR(In().rPad.y, 0.4f, 1e-5f);
  auto* after = SceneObject::Create("After")->AddComponent<FixedCtrl>();
  after->rPad = {0.1f, 0.1f};
  // Another move in the same 3:4 direction keeps the slide at (0.3, 0.4), so the change in the
  // result is due to the later control alone.
  ScriptedInput::TouchMove(0, slideCentre + Vector2(60, 80));
  rt.Step();
  EXPECT_EQ(In().rPad, Vector2(0.1f, 0.1f));  // a later plain assignment overwrites
}

// Z goes down before the slide and comes up after it. The end of the drag cancels the pending
// punch, so the release, which would normally fire triggerA, finds nothing to fire.
TEST_F(InputTest, APunchHeldThroughASlideDoesNotFireWhenTheDragEndsFirst) {
  AddSlide();
  ScriptedInput::Press(Key::Z);
  ScriptedInput::TouchDown(1, slideCentre);
  rt.Step();
  ScriptedInput::TouchMove(1, slideCentre + Vector2(100, 0));
  rt.Step();
  ScriptedInput::TouchUp(1, slideCentre + Vector2(100, 0));
  rt.Step();  // the drag ended: resetPunch
  ScriptedInput::Release(Key::Z);
  rt.Step();
  EXPECT_FALSE(In().triggerA);
}

// The static camera axis is answered by the mapper from the merged right pad: x is 0.5 * 2 = 1,
// while y keeps its factor of 1. Other axis names give 0.
TEST_F(InputTest, TheCameraMapperReadsOnlyItsTwoAxes) {
  auto* ctrl = SceneObject::Create("Ctrl")->AddComponent<FixedCtrl>();
  ctrl->rPad = {0.5f, -0.25f};
  auto* mapper = SceneObject::Create("Mapper")->AddComponent<CameraSlideInputMapper>();
  mapper->SlideSensitivityX = 2.0f;
  rt.Step();
  EXPECT_FLOAT_EQ(CameraRig::GetInputAxis("Slide X"), 1.0f);
  EXPECT_FLOAT_EQ(CameraRig::GetInputAxis("Slide Y"), -0.25f);
  EXPECT_FLOAT_EQ(CameraRig::GetInputAxis("Mouse X"), 0.0f);
  ctrl->write = false;
  rt.Step();
  EXPECT_FLOAT_EQ(CameraRig::GetInputAxis("Slide X"), 0.0f);
}

// Indexes count the current touches, whereas finger ids are arbitrary: fingers 4 and 9 sit at
// indexes 0 and 1. A failed conversion gives -1, and the phase of an absent touch is Canceled.
TEST_F(InputTest, TouchHelpers) {
  EXPECT_EQ(InputUtility::TouchIdxToFingerId(-1), -1);
  EXPECT_EQ(InputUtility::GetTouchPhase(0), TouchPhase::Canceled);
  ScriptedInput::MouseMove({12, 34});
  rt.Step();
  EXPECT_EQ(InputUtility::GetTouchPosition(0), Vector2(12, 34));  // no touch: the mouse
  ScriptedInput::TouchDown(4, {100, 100});
  ScriptedInput::TouchDown(9, {200, 100});
  rt.Step();
  EXPECT_EQ(InputUtility::GetTouchCount(), 2);
  EXPECT_EQ(InputUtility::TouchIdxToFingerId(1), 9);
  EXPECT_EQ(InputUtility::FingerIdToTouchIdx(9), 1);
  EXPECT_EQ(InputUtility::FingerIdToTouchIdx(5), -1);
  EXPECT_TRUE(InputUtility::IsTouch(0));
  EXPECT_EQ(InputUtility::GetTouchPosition(1), Vector2(200, 100));
}

// IsPointerOnUI takes a screen point, IsPointerOverEvent a touch. The tag is read at the time of
// the call, so changing it takes effect without another frame.
TEST_F(InputTest, ElementsTaggedDisableTapDoNotCountAsTheInterface) {
  SceneObject* button = SceneObject::Create("Button", canvas->transform());
  auto* rect = button->AddComponent<RectTransform>();
  rect->sizeDelta({200, 200});
  button->AddComponent<Image>();
  rt.Step();
  Vector2 c = rect->WorldRect().center();
  EXPECT_TRUE(InputUtility::IsPointerOnUI(c));
  // The button is 200 by 200 around the canvas centre, so this corner point misses it.
  EXPECT_FALSE(InputUtility::IsPointerOnUI({1, 1}));
  ScriptedInput::TouchDown(0, c);
  rt.Step();
  EXPECT_TRUE(InputUtility::IsPointerOverEvent(0));
  button->tag("DisableTap");
  EXPECT_FALSE(InputUtility::IsPointerOverEvent(0));
  EXPECT_FALSE(InputUtility::IsPointerOverEvent(3));  // no such touch
}

TEST_F(InputTest, APunchOverTheInterfaceDoesNotCount) {
  SceneObject* button = SceneObject::Create("Button", canvas->transform());
  auto* rect = button->AddComponent<RectTransform>();
  rect->sizeDelta({200, 200});
  button->AddComponent<Image>();
  rt.Step();
  // The finger rests on the button throughout. The same press and release of Z without it fires
  // triggerA, as the release test shows.
  ScriptedInput::TouchDown(0, rect->WorldRect().center());
  ScriptedInput::Press(Key::Z);
  rt.Step();
  ScriptedInput::Release(Key::Z);
  rt.Step();
  EXPECT_FALSE(In().triggerA);
}

// A disabled control leaves the list altogether, so its keys are not read at all; enabling it
// registers it again.
TEST_F(InputTest, ControlsLeaveTheManagerWhenDisabled) {
  EXPECT_EQ(manager->inputCtrls.size(), 1u);
  defaults->enabled(false);
  EXPECT_TRUE(manager->inputCtrls.empty());
  ScriptedInput::Press(Key::Space);
  rt.Step();
  EXPECT_FALSE(In().triggerB);
  defaults->enabled(true);
  // Space is let go for a full frame first, so the final press is a new one made after the control
  // returned.
  ScriptedInput::Release(Key::Space);
  rt.Step();
  ScriptedInput::Press(Key::Space);
  rt.Step();
  EXPECT_TRUE(In().triggerB);
}

}  // namespace
