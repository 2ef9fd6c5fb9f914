// The game's buttons, toggles, long taps, input checkers and progress bars.
#include <gtest/gtest.h>

#include "engine/tween/tween_manager.h"
#include "game/presentation/ui_button.h"
#include "game/presentation/ui_button_input_checker.h"
#include "game/presentation/ui_button_long_tap.h"
#include "game/presentation/ui_progress_bar.h"
#include "game/presentation/ui_toggle.h"
#include "tests/support/ui_builders.h"

using namespace engine;
using namespace uitest;

namespace {

// Puts widgets on one canvas, so their driver paths start with "Canvas/". Pointer input goes
// through ui and time passes only through rt, which lets the tests place holds, repeats and
// animations at known moments.
class WidgetTest : public ::testing::Test {
 protected:
  WidgetTest() : ui(rt) {
    Screen::SetResolution(1000, 500);
    // The resolution is set first, so the canvas is made for a 1000 by 500 screen.
    canvas = MakeCanvas();
  }
  UIButton* MakeButton(const std::string& name, Vector2 pos = {}) {
    return MakeImage(name, canvas, pos, {100, 50})->AddComponent<UIButton>();
  }
  // Has to come before ui, which is constructed from it.
  Runtime rt;
  UiDriver ui;
  SceneObject* canvas = nullptr;
};

TEST_F(WidgetTest, UIButtonReportsClicksAndPressedChanges) {
  UIButton* b = MakeButton("B");
  int clicks = 0;
  std::vector<bool> pressed;
  b->onClicked = [&] { ++clicks; };
  // The handler receives the new state, so one click gives true on the press and false on the
  // release.
  b->onPressed.Add([&](bool p) { pressed.push_back(p); });
  ASSERT_TRUE(ui.Click("Canvas/B").ok());
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(pressed, (std::vector<bool>{true, false}));
  // Not interactable: no pressed state unless forced to count as interactable.
  b->interactable(false);
  // The driver can still press a disabled button; the button itself declines to show as pressed.
  ASSERT_TRUE(ui.Press("Canvas/B").ok());
  EXPECT_FALSE(b->isPressed());
  ASSERT_TRUE(ui.Release().ok());
  // Forcing affects only the pressed state: the click count below stays at 1 because the button is
  // still not interactable.
  b->isForceInteractable = true;
  ASSERT_TRUE(ui.Press("Canvas/B").ok());
  EXPECT_TRUE(b->isPressed());
  ASSERT_TRUE(ui.Release().ok());
  EXPECT_EQ(clicks, 1);
  // Forced pressed shows at the next pointer event only.
  b->isForcePressed = true;
  EXPECT_FALSE(b->isPressed());
  // The corner is far from the button, so its handlers do not run and the forced flag is not
  // picked up yet.
  EventSystem::current()->PointerDown(1, {5, 5});
  EventSystem::current()->PointerUp(1, {5, 5});
  EXPECT_FALSE(b->isPressed());  // nothing of the button's was touched
  ASSERT_TRUE(ui.Press("Canvas/B").ok());
  ASSERT_TRUE(ui.Release().ok());
  // The button's own press and release made it look at the flag, and it stays pressed even after
  // the release.
  EXPECT_TRUE(b->isPressed());
}

TEST_F(WidgetTest, LongTapOnceFiresOneEventPerHold) {
  UIButton* b = MakeButton("B");
  auto* lt = b->gameObject()->AddComponent<UIButtonLongTap>();
  lt->longTapTime = 5.0f;
  Image* gauge = MakeImage("Gauge", b->gameObject())->GetComponent<Image>();
  // The gauge lies over the button; with raycasts off the pointer passes through it and hits the
  // button.
  gauge->raycastTarget(false);
  lt->progressImage = gauge;
  int fired = 0;
  lt->onLongTapped.Add([&] { ++fired; });
  // Stops just short of the 5 s needed, so nothing fires.
  ASSERT_TRUE(ui.Hold("Canvas/B", 4.9).ok());
  EXPECT_EQ(fired, 0);
  EXPECT_FLOAT_EQ(gauge->fillAmount(), 0.0f);  // release resets
  ASSERT_TRUE(ui.Press("Canvas/B").ok());
  rt.RunFor(2.5);
  // Half of the hold time has passed: 2.5 / 5 = 0.5.
  EXPECT_NEAR(gauge->fillAmount(), 0.5f, 0.02f);
  // The hold now totals 10 s, twice the long-tap time, yet in this mode it fires only once.
  rt.RunFor(7.5);
  ASSERT_TRUE(ui.Release().ok());
  EXPECT_EQ(fired, 1);
}

TEST_F(WidgetTest, LongTapRepeatFiresOnPressThenAfterTheHoldThenEveryDelay) {
  UIButton* b = MakeButton("B");
  auto* lt = b->gameObject()->AddComponent<UIButtonLongTap>();
  lt->triggerType = UIButtonLongTap::TriggerType::Repeat;
  lt->longTapTime = 5.0f;
  lt->repeatDelay = 0.1f;
  std::vector<float> at;
  lt->onLongTapped.Add([&] { at.push_back(Time::time()); });
  ASSERT_TRUE(ui.Press("Canvas/B").ok());
  // Read before any frame runs, so it equals the time of the first event, which fires on the press
  // itself.
  float start = Time::time();
  // Long enough for the press plus 5.0, 5.1, 5.2, 5.3 and 5.4, six events in all; rounding to
  // whole frames may push the last one past the release, hence five or six.
  rt.RunFor(5.45);
  ASSERT_TRUE(ui.Release().ok());
  // The press, then 5.0, 5.1, 5.2... (each within a frame: the timer counts frame times).
  ASSERT_GE(at.size(), 5u);
  EXPECT_LE(at.size(), 6u);
  EXPECT_FLOAT_EQ(at[0], start);
  EXPECT_NEAR(at[1] - start, 5.0f, 0.02f);
  // Starts at 2 because the gap between the first two events is the 5 s hold, not the repeat
  // delay.
  for (std::size_t i = 2; i < at.size(); ++i) EXPECT_NEAR(at[i] - at[i - 1], 0.1f, 0.02f);
}

TEST_F(WidgetTest, UIToggleKeepsTheHighlightWhileOn) {
  SceneObject* o = MakeImage("T", canvas);
  auto* t = o->AddComponent<UIToggle>();
  t->colors.normalColor = Color::gray();
  t->colors.highlightedColor = Color::yellow();
  // The colours must be set before this first frame, when the toggle stores its normal colour as
  // the default to return to.
  rt.Step();
  EXPECT_EQ(t->defaultColor, Color::gray());
  EXPECT_EQ(t->colors.normalColor, Color::gray());
  int clicks = 0;
  t->onClick.Add([&] { ++clicks; });
  ASSERT_TRUE(ui.Click("Canvas/T").ok());
  EXPECT_TRUE(t->isOn());
  EXPECT_EQ(clicks, 1);
  // While the toggle is on, the highlight replaces both the normal and the selected colour, so it
  // stays lit after the pointer has gone.
  EXPECT_EQ(t->colors.normalColor, Color::yellow());
  EXPECT_EQ(t->colors.selectedColor, Color::yellow());
  // Switching off from code, with no click, also restores the stored default.
  t->isOn(false);
  EXPECT_EQ(t->colors.normalColor, Color::gray());
}

TEST_F(WidgetTest, SetToggleOnByIndexText) {
  SceneObject* groupObj = MakeRect("Group", canvas);
  auto* group = groupObj->AddComponent<ToggleGroup>();
  std::vector<Toggle*> toggles;
  for (int i = 0; i < 3; ++i) {
    // Each toggle is named by its index, and that text is what SetToggleOn and SetToggleAction
    // match.
    auto* t = MakeImage(std::to_string(i), groupObj, {static_cast<float>(i) * 110.0f, 0})->AddComponent<UIToggle>();
    t->group(group);
    toggles.push_back(t);
  }
  rt.Step();
  // Nothing was switched on by hand: the group turns on its first toggle, since it does not allow
  // all to be off.
  EXPECT_TRUE(toggles[0]->isOn());
  std::vector<std::string> changes;
  // The toggle pointer is captured by value because the loop variable changes; changes is captured
  // by reference to collect from all three.
  for (Toggle* t : toggles) t->onValueChanged.Add([&, t](bool on) { changes.push_back(t->name() + (on ? "+" : "-")); });
  UIToggle::SetToggleOn(group, 2);
  EXPECT_TRUE(toggles[2]->isOn());
  EXPECT_FALSE(toggles[0]->isOn());
  // The old toggle goes off before the new one comes on, so a listener briefly sees none on.
  EXPECT_EQ(changes, (std::vector<std::string>{"0-", "2+"}));
  std::vector<std::string> picked;
  // Selects "1" and reports it at once; the action then stays attached to the whole group.
  UIToggle::SetToggleAction(group, std::string("1"), [&](Toggle* t) { picked.push_back(t->name()); });
  EXPECT_EQ(picked, std::vector<std::string>{"1"});
  toggles[0]->isOn(true);
  // Only toggles turning on are reported: "1" going off adds nothing.
  EXPECT_EQ(picked, (std::vector<std::string>{"1", "0"}));
}

TEST_F(WidgetTest, InputCheckerEnablesTheButtonOnValidEntries) {
  SceneObject* nameObj = MakeImage("Name", canvas, {0, 100}, {300, 40});
  auto* name = nameObj->AddComponent<InputField>();
  SceneObject* mailObj = MakeImage("Mail", canvas, {0, 0}, {300, 40});
  auto* mail = mailObj->AddComponent<RichInputField>();
  SceneObject* okObj = MakeImage("Ok", canvas, {0, -100}, {100, 40});
  auto* ok = okObj->AddComponent<UIButton>();
  // Kept inactive until the targets are filled in, so the checker wakes with its complete list and
  // can set the button's first state.
  okObj->SetActive(false);
  auto* checker = okObj->AddComponent<UIButtonInputChecker>();
  checker->checkTargets.resize(2);
  checker->checkTargets[0].inputField = nameObj;
  checker->checkTargets[0].characterLimitMin = 1;
  checker->checkTargets[1].inputField = mailObj;
  checker->checkTargets[1].isMailAddress = true;
  okObj->SetActive(true);
  EXPECT_FALSE(ok->interactable());

  ASSERT_TRUE(ui.Type("Canvas/Name", "   ").ok());
  EXPECT_EQ(name->text(), "");  // a space cannot start the entry
  EXPECT_FALSE(checker->checkTargets[0].IsInLimit("   "));  // three spaces trim to nothing
  // The length is counted after trimming both ends, so " a " counts as 1 and meets the minimum.
  EXPECT_TRUE(checker->checkTargets[0].IsInLimit(" a "));
  ASSERT_TRUE(ui.Type("Canvas/Name", "Mi\xF0\x9F\x98\x80ka").ok());
  EXPECT_EQ(name->text(), "Mika");  // the emoji's halves were refused
  EXPECT_FALSE(ok->interactable());  // the mail is still empty
  // The last missing entry becomes valid, which enables the button without a frame in between. A
  // domain without a dot is accepted.
  ASSERT_TRUE(ui.Type("Canvas/Mail", "mika@example").ok());
  EXPECT_EQ(mail->text(), "mika@example");
  EXPECT_TRUE(ok->interactable());
  // This switch is a second condition: the button goes off although both entries are still valid.
  checker->interactable(false);
  EXPECT_FALSE(ok->interactable());
  checker->interactable(true);
  // Clearing the fields runs the check again, so the button goes off by itself.
  checker->ResetText();
  EXPECT_EQ(name->text(), "");
  EXPECT_FALSE(ok->interactable());
}

TEST(UIButtonInputCheckerStatic, MailAddressesAndJapaneseText) {
  using C = UIButtonInputChecker::CheckObject;
  // Quoted local parts and the "Name <address>" form are accepted, and the domain needs no dot.
  for (const char* good : {"a@b", "first.last@example.com", "\"odd name\"@example.com", "Mika <mika@example.jp>",
                           "x+tag@sub.example.org"})
    EXPECT_TRUE(C::IsValidMailAddress(good)) << good;
  // Covers an empty part on either side of the @, misplaced dots, a domain label starting with a
  // hyphen, unquoted spaces and an unclosed bracket.
  for (const char* bad : {"", "plain", "@example.com", "a@", "a..b@example.com", ".a@example.com", "a@-bad.com",
                          "a b@example.com", "a@exa mple.com", "<a@b"})
    EXPECT_FALSE(C::IsValidMailAddress(bad)) << bad;
  // Japanese characters anywhere are enough, even after Latin letters; half-width katakana counts,
  // Hangul does not.
  EXPECT_TRUE(UIButtonInputChecker::IsJapaneseString("abcひらがな"));
  EXPECT_TRUE(UIButtonInputChecker::IsJapaneseString("漢字"));
  EXPECT_TRUE(UIButtonInputChecker::IsJapaneseString("ｶﾀｶﾅ"));
  EXPECT_FALSE(UIButtonInputChecker::IsJapaneseString("Hello, 한국어"));
}

TEST_F(WidgetTest, ProgressBarClampsAndAnimatesAtItsSpeed) {
  SceneObject* o = MakeImage("Bar", canvas);
  Image* img = o->GetComponent<Image>();
  img->type(Image::Type::Filled);
  auto* bar = o->AddComponent<UIProgressBar>();
  // Without animation the value is applied at once, after clamping to 0..1: 1.5 becomes 1 and,
  // below, -0.2 becomes 0.
  bar->SetValue(1.5f, false);
  EXPECT_FLOAT_EQ(bar->value, 1.0f);
  EXPECT_FLOAT_EQ(img->fillAmount(), 1.0f);
  bar->SetValue(-0.2f, false);
  EXPECT_FLOAT_EQ(bar->currentValue(), 0.0f);

  // At speed 1 the bar covers its full range in one second, and linear easing makes the value
  // match the time passed: about 0.5 after 0.5 s.
  bar->speed = 1.0f;
  bar->easeType = Ease::Linear;
  bar->SetValue(1.0f, true);
  EXPECT_TRUE(bar->IsAnimate());
  rt.RunFor(0.5);
  EXPECT_NEAR(bar->currentValue(), 0.5f, 0.03f);
  // Kept to show that asking for the same target again does not restart the sequence, which would
  // stretch the animation.
  auto running = bar->currentSeq;
  bar->SetValue(1.0f, true);  // the same target: the animation goes on
  EXPECT_EQ(bar->currentSeq, running);
  // The total is now 1.1 s, past the 1 s needed, so the bar rests exactly on its target.
  rt.RunFor(0.6);
  EXPECT_FLOAT_EQ(bar->currentValue(), 1.0f);
  EXPECT_FALSE(bar->IsAnimate());

  // An interval makes the next animated change wait, once.
  bar->SetValue(0.0f, false);
  bar->interval = 0.5f;
  bar->SetValue(1.0f, true);
  // SetValue uses up the interval as it schedules the animation, so a later change starts without
  // the wait.
  EXPECT_FLOAT_EQ(bar->interval, 0.0f);
  rt.RunFor(0.45);
  EXPECT_FLOAT_EQ(bar->currentValue(), 0.0f);
  // After 1.0 s in all, 0.5 s went to waiting and 0.5 s to moving, which gives 0.5.
  rt.RunFor(0.55);
  EXPECT_NEAR(bar->currentValue(), 0.5f, 0.05f);
  // Stopping freezes the bar where it is instead of jumping to the target, and clears the
  // sequence.
  bar->StopAnimate();
  float stopped = bar->currentValue();
  rt.RunFor(1.0);
  EXPECT_FLOAT_EQ(bar->currentValue(), stopped);
  EXPECT_FALSE(bar->currentSeq);
}

TEST_F(WidgetTest, ProgressBarPrefersTheSlider) {
  SceneObject* o = MakeImage("Bar", canvas);
  auto* slider = o->AddComponent<Slider>();
  auto* bar = o->AddComponent<UIProgressBar>();
  bar->SetValue(0.25f, false);
  EXPECT_FLOAT_EQ(slider->value(), 0.25f);
  // With a slider on the object the value goes there, and the image's fill keeps its initial 1.
  EXPECT_FLOAT_EQ(o->GetComponent<Image>()->fillAmount(), 1.0f);
  // GetTime measures from the current value: 0.75 - 0.25 = 0.5, which takes half a second at the
  // bar's speed.
  EXPECT_FLOAT_EQ(bar->GetTime(0.75f), 0.5f);
}

}  // namespace
