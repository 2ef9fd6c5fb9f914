// Colour changers: nesting and blend modes, button and toggle state colours, reloading.
#include <gtest/gtest.h>

#include "game/presentation/ui_color_changer.h"
#include "game/presentation/ui_toggle.h"
#include "tests/support/ui_builders.h"

using namespace engine;
using namespace uitest;

namespace {

// Compares channel by channel with a small tolerance, because tints are float products and sums.
// EXPECT rather than ASSERT lets one failure report all the channels that differ.
void ExpectColor(Color c, float r, float g, float b, float a) {
  EXPECT_NEAR(c.r, r, 1e-4f);
  EXPECT_NEAR(c.g, g, 1e-4f);
  EXPECT_NEAR(c.b, b, 1e-4f);
  EXPECT_NEAR(c.a, a, 1e-4f);
}

// Fixture with a canvas and one panel image. The driver is constructed from the runtime, so rt
// must stay declared before ui: members are initialised in declaration order.
class ColorChangerTest : public ::testing::Test {
 protected:
  ColorChangerTest() : ui(rt) {
    Screen::SetResolution(1000, 500);
    canvas = MakeCanvas();
    panel = MakeImage("Panel", canvas, {}, {600, 400});
  }
  Runtime rt;
  UiDriver ui;
  SceneObject* canvas = nullptr;
  SceneObject* panel = nullptr;
};

TEST_F(ColorChangerTest, PanelDimsAButtonShowingItsPressedColour) {
  auto* panelChanger = panel->AddComponent<UIColorChanger>();
  panelChanger->updateColor = {0.5f, 0.5f, 0.5f, 1.0f};
  SceneObject* b = MakeImage("B", panel);
  auto* button = b->AddComponent<UIButton>();
  // With no transition the button applies no state colour itself, so the colours read below come
  // from the changers alone.
  button->transition = Selectable::Transition::None;
  b->AddComponent<UIButtonColorChanger>();
  rt.Step();
  ExpectColor(panel->GetComponent<Image>()->color(), 0.5f, 0.5f, 0.5f, 1.0f);
  ExpectColor(b->GetComponent<Image>()->color(), 0.5f, 0.5f, 0.5f, 1.0f);
  ASSERT_TRUE(ui.Press("Canvas/Panel/B").ok());
  rt.Step();
  ExpectColor(b->GetComponent<Image>()->color(), 0.39f, 0.39f, 0.39f, 1.0f);
  ExpectColor(panel->GetComponent<Image>()->color(), 0.5f, 0.5f, 0.5f, 1.0f);  // the panel keeps its own
  ASSERT_TRUE(ui.Release().ok());
  rt.Step();
  ExpectColor(b->GetComponent<Image>()->color(), 0.5f, 0.5f, 0.5f, 1.0f);
}

TEST_F(ColorChangerTest, NonInteractableFromCodeShowsAtTheNextLateUpdate) {
  SceneObject* b = MakeImage("B", panel);
  auto* button = b->AddComponent<UIButton>();
  b->AddComponent<UIButtonColorChanger>();
  rt.Step();
  button->interactable(false);
  // Setting the flag does not touch the image. The new colour arrives with the next late update,
  // so a read in the same frame still sees white.
  ExpectColor(b->GetComponent<Image>()->color(), 1, 1, 1, 1);
  rt.Step();
  ExpectColor(b->GetComponent<Image>()->color(), 0.78f, 0.78f, 0.78f, 0.5f);
}

TEST_F(ColorChangerTest, AddModeCapsAtOneAndIgnorePassesItsParentsColourOn) {
  auto* top = panel->AddComponent<UIColorChanger>();
  top->autoUpdateMode = UIColorChanger::UpdateMode::add;
  top->updateColor = {0.8f, 0.2f, 0.0f, 0.0f};
  panel->GetComponent<Image>()->color({0.5f, 0.5f, 0.5f, 1.0f});
  SceneObject* mid = MakeImage("Mid", panel);
  auto* ignore = mid->AddComponent<UIColorChanger>();
  ignore->autoUpdateMode = UIColorChanger::UpdateMode::ignore;
  ignore->updateColor = Color::black();
  SceneObject* leaf = MakeImage("Leaf", mid);
  leaf->GetComponent<Image>()->color({0.1f, 0.1f, 0.1f, 1.0f});
  auto* leafChanger = leaf->AddComponent<UIColorChanger>();
  leafChanger->updateColor = Color::white();
  rt.RunFrames(2);
  // Add mode sums per channel and caps: 0.5 + 0.8 = 1.3 becomes 1, 0.5 + 0.2 = 0.7, 0.5 + 0 = 0.5,
  // and alpha stays 1 + 0.
  ExpectColor(panel->GetComponent<Image>()->color(), 1.0f, 0.7f, 0.5f, 1.0f);
  ExpectColor(mid->GetComponent<Image>()->color(), 1, 1, 1, 1);  // the ignore changer's own graphics
  // The leaf gets the top's colour through the ignoring changer, whose own black is not used: 0.1
  // + 0.8 = 0.9, 0.1 + 0.2 = 0.3, 0.1 + 0 = 0.1.
  ExpectColor(leaf->GetComponent<Image>()->color(), 0.9f, 0.3f, 0.1f, 1.0f);
  // The ignoring changer stays a link in the parent chain; it is not skipped over.
  EXPECT_EQ(leafChanger->parent(), ignore);
  EXPECT_EQ(ignore->parent(), top);
  // A change at the top reaches the leaf within two late updates.
  top->updateColor = Color::clear();
  rt.RunFrames(2);
  // Adding clear adds nothing, so the leaf is back at its own 0.1. Tints are worked out from the
  // original colour and do not pile up over frames.
  ExpectColor(leaf->GetComponent<Image>()->color(), 0.1f, 0.1f, 0.1f, 1.0f);
}

// The later changer on an object takes the graphics, and the earlier one acts as its parent. Both
// tints still count: red is 0.5 * 1 and green 1 * 0.5.
TEST_F(ColorChangerTest, TwoChangersOnOneObjectTheFirstOwnsNothing) {
  auto* first = panel->AddComponent<UIColorChanger>();
  auto* second = panel->AddComponent<UIColorChanger>();
  first->updateColor = {0.5f, 1, 1, 1};
  second->updateColor = {1, 0.5f, 1, 1};
  rt.RunFrames(2);
  EXPECT_TRUE(first->images.empty());
  EXPECT_EQ(second->images.size(), 1u);
  EXPECT_EQ(second->parent(), first);
  ExpectColor(panel->GetComponent<Image>()->color(), 0.5f, 0.5f, 1, 1);
}

TEST_F(ColorChangerTest, ReloadTintsGraphicsAddedLaterAndUnloadRestores) {
  auto* c = panel->AddComponent<UIColorChanger>();
  c->updateColor = {0.5f, 0.5f, 0.5f, 1};
  rt.Step();
  SceneObject* late = MakeImage("Late", panel);
  rt.Step();
  // Running a frame is not enough to pick up an image added after the changer collected its
  // graphics; it stays white until Reload.
  ExpectColor(late->GetComponent<Image>()->color(), 1, 1, 1, 1);
  c->Reload();
  rt.Step();
  ExpectColor(late->GetComponent<Image>()->color(), 0.5f, 0.5f, 0.5f, 1);
  c->Unload();
  // Unload puts the original colours back at once, without a step.
  ExpectColor(late->GetComponent<Image>()->color(), 1, 1, 1, 1);
  ExpectColor(panel->GetComponent<Image>()->color(), 1, 1, 1, 1);
  // The default colour of a graphic can still be asked for after Unload.
  EXPECT_EQ(c->GetDefaultColor(late->GetComponent<Image>()), Color::white());
}

TEST_F(ColorChangerTest, ToggleStateColours) {
  SceneObject* o = MakeImage("T", panel);
  auto* t = o->AddComponent<UIToggle>();
  t->transition = Selectable::Transition::None;
  auto* changer = o->AddComponent<UIToggleColorChanger>();
  rt.Step();
  ExpectColor(changer->currentColor(), 0.5f, 0.5f, 0.5f, 1);
  // The changer's current colour follows the toggle's setters at once, so these checks need no
  // step; only the image waits for one.
  t->isOn(true);
  ExpectColor(changer->currentColor(), 1, 1, 1, 1);
  ASSERT_TRUE(ui.Press("Canvas/Panel/T").ok());
  // Pressed while on: the on colour 1 times 0.78.
  ExpectColor(changer->currentColor(), 0.78f, 0.78f, 0.78f, 1);
  ASSERT_TRUE(ui.Release().ok());  // the release over it was a click: off again
  EXPECT_FALSE(t->isOn());
  // Switched on again because the click turned it off, so that the disabled colour is first seen
  // in the on state.
  t->isOn(true);
  t->interactable(false);
  ExpectColor(changer->currentColor(), 0.78f, 0.78f, 0.78f, 0.5f);
  t->isOn(false);
  // Off and disabled combine: 0.5 * 0.78 = 0.39, with the disabled alpha of 0.5.
  ExpectColor(changer->currentColor(), 0.39f, 0.39f, 0.39f, 0.5f);
  rt.Step();
  ExpectColor(o->GetComponent<Image>()->color(), 0.39f, 0.39f, 0.39f, 0.5f);
}

// Reset turns the button's own pressed and disabled colours white. White multiplies to no change,
// so a state is not tinted once by the button and again by the changer.
TEST_F(ColorChangerTest, ResetLeavesTheTintToTheChanger) {
  SceneObject* b = MakeImage("B", panel);
  auto* button = b->AddComponent<UIButton>();
  auto* changer = b->AddComponent<UIButtonColorChanger>();
  changer->Reset();
  EXPECT_EQ(button->colors.pressedColor, Color::white());
  EXPECT_EQ(button->colors.disabledColor, Color::white());
  EXPECT_FLOAT_EQ(button->colors.fadeDuration, 0.1f);
}

}  // namespace
