// Input: the project's action asset, action phases and "this frame" answers on the simulated
// clock, composites, device layouts, touches, and the on-screen stick driven through the UI.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/input/input.h"
#include "engine/ui/ui.h"

using namespace engine;

namespace {

// Gives each test a fresh asset with its map enabled. The Runtime is declared first so that it
// exists before the asset is loaded and outlives it.
struct InputTest : ::testing::Test {
  Runtime rt;
  std::shared_ptr<InputActionAsset> asset = InputActionAsset::Load("InputSettings");
  InputActionMap* map = nullptr;
  // A failed ASSERT here makes the test body be skipped, so tests can use map without checking it
  // for null.
  void SetUp() override {
    ASSERT_TRUE(asset);
    map = asset->FindActionMap("Defalut");
    ASSERT_NE(map, nullptr);
    map->Enable();
  }
  InputAction& A(const char* name) { return (*map)[name]; }
};

// Records the phases an action reports.
struct PhaseLog {
  // The callbacks store this object's address, so a log must not be copied or moved once it is
  // attached.
  std::vector<std::string> seen;
  void Attach(InputAction& a) {
    a.started.Add([this](const InputAction::CallbackContext&) { seen.push_back("started"); });
    a.performed.Add([this](const InputAction::CallbackContext&) { seen.push_back("performed"); });
    a.canceled.Add([this](const InputAction::CallbackContext&) { seen.push_back("canceled"); });
  }
};

TEST_F(InputTest, TheProjectAssetHasTheDefaultMapAndItsActions) {
  EXPECT_EQ(asset->name(), "InputSettings");
  struct Expect {
    const char* name;
    InputActionType type;
  } expected[] = {{"lPad", InputActionType::Value},   {"rPad", InputActionType::Value},
                  {"jump", InputActionType::Button},  {"punch", InputActionType::Button},
                  {"action", InputActionType::Button}, {"emote", InputActionType::Button},
                  {"chat", InputActionType::Button},  {"inventory", InputActionType::Button},
                  {"pause", InputActionType::Button}};
  // Equal counts, together with finding each of the distinct names below, also rule out extra
  // actions.
  ASSERT_EQ(map->actions().size(), std::size(expected));
  for (auto& e : expected) {
    InputAction* a = map->FindAction(e.name);
    ASSERT_NE(a, nullptr) << e.name;
    EXPECT_EQ(a->type(), e.type) << e.name;
    EXPECT_TRUE(a->enabled());
  }
  // An action can be looked up through the asset by "map/action", and gives the same object as a
  // lookup through the map.
  EXPECT_EQ(asset->FindAction("Defalut/jump"), map->FindAction("jump"));
  // Each Load is its own instance.
  auto other = InputActionAsset::Load("InputSettings");
  // The fixture enabled jump in its own copy only, so a second load must still have it disabled.
  EXPECT_FALSE(other->FindAction("jump")->enabled());
}

TEST_F(InputTest, ButtonPhasesAndThisFrameAnswers) {
  InputAction& jump = A("jump");
  PhaseLog log;
  log.Attach(jump);
  // Scripted input is queued and takes effect in the next Step. That is why each block sets the
  // input, steps once, then asks.
  ScriptedInput::Press(Key::Space);
  EXPECT_FALSE(jump.IsPressed());  // nothing happens before the next input update
  rt.Step();
  EXPECT_TRUE(jump.WasPressedThisFrame());
  EXPECT_TRUE(jump.triggered());
  EXPECT_TRUE(jump.IsPressed());
  EXPECT_EQ(jump.phase(), InputActionPhase::Performed);
  // A button press runs through started and performed within a single update.
  EXPECT_EQ(log.seen, (std::vector<std::string>{"started", "performed"}));
  // A second frame with the key still down separates the two kinds of answer: "this frame" turns
  // false, while the held state stays true.
  rt.Step();
  EXPECT_FALSE(jump.WasPressedThisFrame());
  EXPECT_TRUE(jump.IsPressed());
  EXPECT_TRUE(jump.IsInProgress());
  ScriptedInput::Release(Key::Space);
  rt.Step();
  EXPECT_TRUE(jump.WasReleasedThisFrame());
  EXPECT_FALSE(jump.IsPressed());
  EXPECT_EQ(jump.phase(), InputActionPhase::Waiting);
  EXPECT_EQ(log.seen.back(), "canceled");
}

TEST_F(InputTest, ATapInsideOneFrameIsPressedAndReleasedInThatFrame) {
  InputAction& punch = A("punch");
  PhaseLog log;
  log.Attach(punch);
  // Press and release both arrive before one update. If only the final key state were looked at,
  // the tap would vanish, so all three phases must be reported even though the button ends up
  // released.
  ScriptedInput::Tap(Key::Z);
  rt.Step();
  EXPECT_TRUE(punch.WasPressedThisFrame());
  EXPECT_TRUE(punch.WasReleasedThisFrame());
  EXPECT_FALSE(punch.IsPressed());
  EXPECT_EQ(log.seen, (std::vector<std::string>{"started", "performed", "canceled"}));
  EXPECT_TRUE(Keyboard::current()->key(Key::Z).wasPressedThisFrame());
}

TEST_F(InputTest, HeldButtonsCountOnlyAfterReleaseButValuesAreReadAtOnce) {
  // The keys go down while the map is off, so the actions first see them already held when the map
  // is enabled again.
  map->Disable();
  ScriptedInput::Press(Key::I);
  ScriptedInput::Press(Key::D);
  rt.Step();
  map->Enable();
  rt.Step();
  // A held button must not fire just because its map was enabled, for example when a menu closes.
  // A value action has no such wait and reads D as (1,0) at once.
  EXPECT_FALSE(A("inventory").IsInProgress());
  EXPECT_EQ(A("lPad").ReadValue<Vector2>(), Vector2(1, 0));
  // Once the key has been let go, the next press counts as usual.
  ScriptedInput::Release(Key::I);
  rt.Step();
  ScriptedInput::Press(Key::I);
  rt.Step();
  EXPECT_TRUE(A("inventory").WasPressedThisFrame());
}

TEST_F(InputTest, CompositesKeepOrNormaliseDiagonals) {
  ScriptedInput::Press(Key::W);
  ScriptedInput::Press(Key::D);
  ScriptedInput::Press(Key::UpArrow);
  ScriptedInput::Press(Key::RightArrow);
  rt.Step();
  // lPad adds its keys as they are, giving a diagonal of length 1.41. rPad scales the same
  // diagonal to length 1, so each axis is 1/sqrt(2), about 0.7071.
  EXPECT_EQ(A("lPad").ReadValue<Vector2>(), Vector2(1, 1));
  Vector2 r = A("rPad").ReadValue<Vector2>();
  EXPECT_NEAR(r.x, 0.70710678f, 1e-5f);
  EXPECT_NEAR(r.y, 0.70710678f, 1e-5f);
  // W and S cancel out on y, leaving only D's x.
  ScriptedInput::Press(Key::S);
  rt.Step();
  EXPECT_EQ(A("lPad").ReadValue<Vector2>(), Vector2(1, 0));
}

TEST_F(InputTest, StickValuesAndTheMostActuatedControlWins) {
  PhaseLog log;
  log.Attach(A("lPad"));
  // The small tilt comes through unchanged, which shows that no dead zone or rescaling is applied
  // to it.
  ScriptedInput::SetStick(GamepadStick::Left, {0.3f, 0.0f});
  rt.Step();
  EXPECT_EQ(A("lPad").ReadValue<Vector2>(), Vector2(0.3f, 0.0f));
  EXPECT_EQ(log.seen, (std::vector<std::string>{"started", "performed"}));
  ScriptedInput::Press(Key::W);  // length 1 beats 0.3
  rt.Step();
  EXPECT_EQ(A("lPad").ReadValue<Vector2>(), Vector2(0.0f, 1.0f));
  // Both sources must return to rest for the action to be canceled. Letting go of W alone would
  // leave the stick's 0.3 driving it.
  ScriptedInput::Release(Key::W);
  ScriptedInput::SetStick(GamepadStick::Left, {});
  rt.Step();
  EXPECT_EQ(A("lPad").ReadValue<Vector2>(), Vector2());
  EXPECT_EQ(log.seen.back(), "canceled");
  EXPECT_EQ(Gamepad::current(), ScriptedInput::gamepad());
}

TEST_F(InputTest, LayoutsSingleOutTheSwitchProController) {
  Gamepad* generic = ScriptedInput::gamepad();
  SwitchProController* pro = ScriptedInput::AddSwitchPro();
  // The generic pad presses first, on its own, so a wrong match on its layout cannot hide behind
  // the Switch Pro's press.
  ScriptedInput::Press(generic, GamepadButton::DpadUp);
  rt.Step();
  EXPECT_FALSE(A("emote").IsPressed());  // emote has no generic gamepad binding
  ScriptedInput::Press(pro, GamepadButton::DpadUp);
  ScriptedInput::Press(pro, GamepadButton::West);
  rt.Step();
  EXPECT_TRUE(A("emote").WasPressedThisFrame());
  EXPECT_TRUE(A("action").WasPressedThisFrame());
  // Compares addresses: the winning control must be the one on this very device, not an equal
  // button on the other pad.
  EXPECT_EQ(A("action").activeControl(), &pro->buttonWest());
  // A Switch Pro controller is a gamepad too: its south button is the generic "action" binding.
  EXPECT_TRUE(pro->IsLayout("Gamepad"));
}

TEST_F(InputTest, EitherShiftKeyIsTheShiftBinding) {
  ScriptedInput::Press(Key::RightShift);
  rt.Step();
  EXPECT_TRUE(A("action").IsPressed());
  // The swap happens within one frame, with the left key going down before the right one comes up.
  // The binding stays held throughout, so no release may be reported.
  ScriptedInput::Press(Key::LeftShift);
  ScriptedInput::Release(Key::RightShift);
  rt.Step();
  EXPECT_TRUE(A("action").IsPressed());
  EXPECT_FALSE(A("action").WasReleasedThisFrame());
}

TEST_F(InputTest, DisablingAnActionInProgressCancelsIt) {
  PhaseLog log;
  log.Attach(A("jump"));
  ScriptedInput::Press(Key::Space);
  rt.Step();
  // There is no Step after this call, so the cancel must be sent from inside Disable itself. The
  // phase ends as Disabled, not Waiting.
  A("jump").Disable();
  EXPECT_EQ(log.seen.back(), "canceled");
  EXPECT_FALSE(A("jump").IsPressed());
  EXPECT_EQ(A("jump").phase(), InputActionPhase::Disabled);
}

TEST(InputActions, PassThroughPerformsOnEveryChange) {
  Runtime rt;
  InputActionAsset asset("code");
  InputAction* a = asset.AddActionMap("m")->AddAction("look", InputActionType::PassThrough, "Vector2");
  a->AddBinding("<Gamepad>/rightStick");
  int performed = 0;
  a->performed.Add([&](const InputAction::CallbackContext&) { ++performed; });
  a->Enable();
  // Three of the four values are changes: 0 to 0.2, 0.2 to 0.4, and 0.4 to 0. The repeated 0.4
  // does not count.
  for (float x : {0.2f, 0.4f, 0.4f, 0.0f}) {
    ScriptedInput::SetStick(GamepadStick::Right, {x, 0});
    rt.Step();
  }
  EXPECT_EQ(performed, 3);
  // Returning to zero performs once more instead of canceling, so the phase stays Performed.
  EXPECT_EQ(a->phase(), InputActionPhase::Performed);
}

TEST(InputActions, BadAssetsAreRejectedWithTheReason) {
  // Each case pairs a document with part of the message it must produce, so a rejection for some
  // other reason still fails the test.
  struct Case {
    const char* json;
    const char* reason;
  } cases[] = {
      {"[]", "not a JSON object"},
      {R"({"maps": [{"name": "m", "actions": [{"name": "a", "type": "Hold"}]}]})", "unknown action type 'Hold'"},
      {R"({"maps": [{"name": "m", "actions": [{"name": "a", "bindings": [{"path": "space"}]}]}]})", "bad control path 'space'"},
      {R"({"maps": [{"name": "m", "actions": [{"name": "a", "bindings": [{"composite": "1DAxis", "parts": {}}]}]}]})",
       "unknown composite '1DAxis'"},
      {R"({"maps": [{"name": "m", "actions": [{"name": "a"}, {"name": "a"}]}]})", "declared twice"},
      {R"({"maps": [{"name": "m", "actions": [{"name": "a", "bindings": [{"path": "<Keyboard>/a", "processors": "invert"}]}]}]})",
       "not supported"},
      {R"({"maps": [], "extra": 1})", "unknown key 'extra'"},
  };
  for (auto& c : cases) {
    auto r = InputActionAsset::FromJson("t", c.json);
    EXPECT_FALSE(r.ok()) << c.json;
    EXPECT_NE(r.error().find(c.reason), std::string::npos) << r.error();
  }
  // Parsing above works without a Runtime; loading by name is tried once there is one.
  Runtime rt;
  LogCapture log;
  EXPECT_FALSE(InputActionAsset::Load("NoSuchAsset"));
  EXPECT_FALSE(InputActionAsset::Load("../escape"));
  // Load reports failure as null plus a log entry. A message from either of the two calls
  // satisfies this check.
  EXPECT_TRUE(log.Contains("InputActionAsset.Load"));
}

// ---- touches and the polling view ---------------------------------------------------------

TEST(Touches, PhasesFollowTheFingersFrameByFrame) {
  Runtime rt;
  // Finger id 3 lands at index 0, so the test can tell ids from positions in the touch list.
  ScriptedInput::TouchDown(3, {100, 100});
  rt.Step();
  ASSERT_EQ(Input::touchCount(), 1);
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Began);
  EXPECT_EQ(Input::GetTouch(0).fingerId, 3);
  rt.Step();
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Stationary);
  // One finger lands while another moves, and each keeps its own phase. Finger 3's delta is
  // (110-100, 120-100) = (10,20).
  ScriptedInput::TouchDown(7, {300, 100});
  ScriptedInput::TouchMove(3, {110, 120});
  rt.Step();
  ASSERT_EQ(Input::touchCount(), 2);
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Moved);
  EXPECT_EQ(Input::GetTouch(0).deltaPosition, Vector2(10, 20));
  EXPECT_EQ(Input::GetTouch(1).phase, TouchPhase::Began);
  // The primary position stays with the finger that came down first.
  EXPECT_EQ(Touchscreen::current()->primaryPosition().value(), Vector2(110, 120));
  ScriptedInput::TouchUp(3, {110, 120});
  ScriptedInput::TouchCancel(7);
  // Lifted and canceled fingers stay in the list for one more frame so that their last phase can
  // be read. The Step after that drops them.
  rt.Step();
  EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Ended);
  EXPECT_EQ(Input::GetTouch(1).phase, TouchPhase::Canceled);
  rt.Step();
  EXPECT_EQ(Input::touchCount(), 0);
  // A bad index gives a placeholder touch, marked Canceled with finger id -1, so callers get an
  // answer that matches no real finger.
  EXPECT_EQ(Input::GetTouch(5).phase, TouchPhase::Canceled);  // out of range: no finger
  EXPECT_EQ(Input::GetTouch(-1).fingerId, -1);
  ScriptedInput::TouchMove(9, {1, 1});                     // no such finger: ignored
  rt.Step();
  EXPECT_EQ(Input::touchCount(), 0);
}

TEST(Touches, KeysAndMouseThroughThePollingView) {
  Runtime rt;
  ScriptedInput::Press(Key::E);
  ScriptedInput::MouseDown({5, 6});
  rt.Step();
  EXPECT_TRUE(Input::GetKeyDown(Key::E));
  EXPECT_TRUE(Input::GetKey(Key::E));
  EXPECT_TRUE(Input::anyKey());
  EXPECT_TRUE(Input::GetMouseButtonDown(0));
  EXPECT_EQ(Input::mousePosition(), Vector2(5, 6));
  // One call lets go of the key and the mouse button together, and the next Step reports both as
  // going up.
  ScriptedInput::ReleaseAll();
  rt.Step();
  EXPECT_TRUE(Input::GetKeyUp(Key::E));
  EXPECT_TRUE(Input::GetMouseButtonUp(0));
  EXPECT_FALSE(Input::anyKey());
}

// ---- on-screen stick -----------------------------------------------------------------------

struct StickTest : ::testing::Test {
  Runtime rt;
  OnScreenStick* stick = nullptr;
  Vector2 centre;
  // The raycaster and the Image let a touch hit the knob. With a range of 50, an offset of 50 from
  // the centre means full tilt.
  void SetUp() override {
    SceneObject* canvas = SceneObject::Create("Canvas");
    canvas->AddComponent<RectTransform>();
    canvas->AddComponent<Canvas>()->renderMode(RenderMode::ScreenSpaceOverlay);
    canvas->AddComponent<GraphicRaycaster>();
    canvas->GetComponent<Canvas>()->ApplyRootRect();
    SceneObject* knob = SceneObject::Create("Stick", canvas->transform());
    auto* rect = knob->AddComponent<RectTransform>();
    rect->sizeDelta({80, 80});
    rect->anchoredPosition({-600, -300});
    knob->AddComponent<Image>();
    stick = knob->AddComponent<OnScreenStick>();
    stick->movementRange = 50.0f;
    rt.Step();
    // Read after a Step and kept, because the knob moves while dragged and the tests measure their
    // touches from where it rests.
    centre = rect->WorldRect().center();
  }
};

TEST_F(StickTest, DraggingMovesTheKnobAndTheVirtualStick) {
  // This is a separate copy of the asset with just lPad enabled. The action is fed through the
  // on-screen gamepad, with no direct link to the stick.
  auto lPad = InputActionAsset::Load("InputSettings");
  InputAction* move = lPad->FindAction("lPad");
  move->Enable();
  ScriptedInput::TouchDown(0, centre);
  // The press and the drag fall in the same frame and both must count: 30/50 = 0.6, and the knob
  // moves from -600 to -570.
  ScriptedInput::TouchMove(0, centre + Vector2(30, 0));
  rt.Step();
  EXPECT_TRUE(stick->isHeld());
  EXPECT_NEAR(stick->horizontal(), 0.6f, 1e-5f);
  EXPECT_EQ(RectOf(stick)->anchoredPosition(), Vector2(-570, -300));
  EXPECT_EQ(move->ReadValue<Vector2>(), Vector2(0.6f, 0.0f));  // the on-screen gamepad feeds lPad
  // The offset is measured from the press point, not from the last position, so the earlier 30 on
  // x is gone. The 400 downwards is cut to the range of 50, giving -1.
  ScriptedInput::TouchMove(0, centre + Vector2(0, -400));
  rt.Step();
  EXPECT_EQ(stick->value(), Vector2(0, -1));  // clamped to the range
  ScriptedInput::TouchUp(0, centre + Vector2(0, -400));
  rt.Step();
  EXPECT_FALSE(stick->isHeld());
  EXPECT_EQ(stick->value(), Vector2());
  // Letting go must put the knob back and also send zero to the gamepad, or the action would keep
  // its last tilt.
  EXPECT_EQ(RectOf(stick)->anchoredPosition(), Vector2(-600, -300));
  EXPECT_EQ(move->ReadValue<Vector2>(), Vector2());
}

TEST_F(StickTest, ASecondFingerDoesNotStealTheStickAndDisablingResetsIt) {
  ScriptedInput::TouchDown(0, centre);
  ScriptedInput::TouchMove(0, centre + Vector2(0, 25));
  // The second finger lands on the 80 wide knob too, then drags 45 to the left. Had it taken over,
  // horizontal would read -0.9 instead of 0, and vertical would lose its 25/50 = 0.5.
  ScriptedInput::TouchDown(1, centre + Vector2(5, 5));
  ScriptedInput::TouchMove(1, centre + Vector2(-40, 5));
  rt.Step();
  EXPECT_EQ(stick->pointerId(), 0);
  EXPECT_NEAR(stick->vertical(), 0.5f, 1e-5f);
  EXPECT_NEAR(stick->horizontal(), 0.0f, 1e-5f);
  // The hold ends at once, though finger 0 is still down. The gamepad is checked after a Step
  // because its state changes with the input update.
  stick->enabled(false);
  EXPECT_FALSE(stick->isHeld());
  rt.Step();
  EXPECT_EQ(InputSystem::current()->onScreenGamepad()->leftStick().value(), Vector2());
}

}  // namespace
