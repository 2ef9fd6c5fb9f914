// Widget state: selectable states and transitions, toggles and groups, sliders, dropdowns.
#include <gtest/gtest.h>

#include "tests/support/ui_builders.h"

using namespace engine;
using namespace uitest;

namespace {

// Checks widget state by sending raw pointer events to the event system and reading the widgets
// afterwards. The fixture provides a 1000 x 500 screen and one canvas, so a widget at offset zero
// has its centre at (500, 250). Presses are a PointerDown and a PointerUp at the same point with
// pointer id 0. Most effects are read at once, while a few, such as a canvas group's effect on the
// shown state, are read only after a runtime step. Change handlers collect their values in a list,
// which shows both the order of events and their absence.
class WidgetsTest : public ::testing::Test {
 protected:
  WidgetsTest() {
    UiSystem::screenSize({1000.0f, 500.0f});
    canvas = MakeCanvas("Canvas");
  }
  EventSystem& es() { return *EventSystem::current(); }
  Toggle* MakeToggle(const std::string& name, Vector2 pos, ToggleGroup* group = nullptr, bool on = false) {
    SceneObject* o = MakeImage(name, canvas, pos, {60, 60});
    SceneObject* check = MakeImage("Check", o, {}, {40, 40});
    // The check mark lies over the middle of the toggle. Since it takes no raycasts, a press at
    // the centre lands on the toggle's own image.
    check->GetComponent<Image>()->raycastTarget(false);
    Toggle* t = o->AddComponent<Toggle>();
    t->graphic = check->GetComponent<Graphic>();
    // The starting state is set without an event and before the toggle joins its group.
    t->SetIsOnWithoutNotify(on);
    if (group) t->group(group);
    return t;
  }
  Runtime rt;
  SceneObject* canvas = nullptr;
};

TEST_F(WidgetsTest, ButtonStatesAndColourTint) {
  Button* b = MakeButton("Ok", canvas);
  Graphic* g = b->targetGraphic.get();
  // Nothing assigned a target graphic, so the button must have picked up the Image on its own
  // object.
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(b->shownState(), Selectable::SelectionState::Normal);
  es().PointerDown(0, Centre(b->gameObject()));
  EXPECT_TRUE(b->IsPressed());
  EXPECT_EQ(g->canvasRendererColor(), b->colors.pressedColor);
  es().PointerUp(0, Centre(b->gameObject()));
  EXPECT_FALSE(b->IsPressed());
  // The press also selected the button, so after the release it shows Selected and not Normal.
  EXPECT_EQ(b->shownState(), Selectable::SelectionState::Selected);
  b->interactable(false);
  EXPECT_EQ(g->canvasRendererColor(), b->colors.disabledColor);
  // A canvas group above turns interaction off without touching the button's own flag.
  b->interactable(true);
  auto* group = canvas->AddComponent<CanvasGroup>();
  group->interactable = false;
  // IsInteractable takes the group above into account as soon as it is asked; the shown state is
  // checked after the frame that follows.
  EXPECT_FALSE(b->IsInteractable());
  rt.Step();
  EXPECT_EQ(b->shownState(), Selectable::SelectionState::Disabled);
}

TEST_F(WidgetsTest, NonInteractableButtonDoesNotClickButStillTracksThePress) {
  Button* b = MakeButton("Ok", canvas);
  int clicks = 0;
  b->onClick.Add([&] { ++clicks; });
  b->interactable(false);
  es().PointerDown(0, Centre(b->gameObject()));
  // Being pressed does not depend on the interactable flag; only the click does.
  EXPECT_TRUE(b->IsPressed());
  es().PointerUp(0, Centre(b->gameObject()));
  EXPECT_EQ(clicks, 0);
  b->interactable(true);
  es().PointerDown(0, Centre(b->gameObject()));
  es().PointerUp(0, Centre(b->gameObject()));
  EXPECT_EQ(clicks, 1);
}

TEST_F(WidgetsTest, SpriteSwapShowsTheStateSprite) {
  Button* b = MakeButton("Ok", canvas);
  b->transition = Selectable::Transition::SpriteSwap;
  b->image()->sprite(Sprite{"btn"});
  b->spriteState.pressedSprite = Sprite{"btn_down"};
  es().PointerDown(0, Centre(b->gameObject()));
  EXPECT_EQ(b->image()->activeSprite().name, "btn_down");
  es().PointerUp(0, Centre(b->gameObject()));
  // After the release the button is Selected. No sprite was given for that state, so the image
  // falls back to its base sprite.
  EXPECT_EQ(b->image()->activeSprite().name, "btn");
}

TEST_F(WidgetsTest, ToggleGroupKeepsOneOnUnlessSwitchOffIsAllowed) {
  ToggleGroup* group = canvas->AddComponent<ToggleGroup>();
  Toggle* a = MakeToggle("A", {-100, 0}, group, true);
  Toggle* b = MakeToggle("B", {0, 0}, group);
  Toggle* c = MakeToggle("C", {100, 0}, group);
  std::vector<std::string> changes;
  // The toggle pointer is captured by value because the loop variable is gone by the time a
  // handler runs.
  for (Toggle* t : {a, b, c}) t->onValueChanged.Add([&, t](bool on) { changes.push_back(t->name() + (on ? "+" : "-")); });
  rt.Step();

  es().PointerDown(0, Centre(b->gameObject()));
  es().PointerUp(0, Centre(b->gameObject()));
  EXPECT_FALSE(a->isOn());
  EXPECT_TRUE(b->isOn());
  // The toggle that was on reports going off before the clicked one reports going on.
  EXPECT_EQ(changes, (std::vector<std::string>{"A-", "B+"}));
  // Clicking the one that is on cannot switch it off...
  changes.clear();
  es().PointerDown(0, Centre(b->gameObject()));
  es().PointerUp(0, Centre(b->gameObject()));
  EXPECT_TRUE(b->isOn());
  // The click still raises an event with the value true, although B was on before it.
  EXPECT_EQ(changes, (std::vector<std::string>{"B+"}));
  // ...unless the group allows it.
  group->allowSwitchOff = true;
  es().PointerDown(0, Centre(b->gameObject()));
  es().PointerUp(0, Centre(b->gameObject()));
  // A and C were off already, so B switching off leaves none on.
  EXPECT_FALSE(group->AnyTogglesOn());
  // The check graphic follows.
  EXPECT_FLOAT_EQ(b->graphic->canvasRendererColor().a, 0.0f);
  c->isOn(true);
  EXPECT_FLOAT_EQ(c->graphic->canvasRendererColor().a, 1.0f);
  // Switching all off works even when the group keeps one on, and leaves its flag as it was.
  group->allowSwitchOff = false;
  group->SetAllTogglesOff();
  EXPECT_FALSE(c->isOn());
  EXPECT_FALSE(group->allowSwitchOff);
}

TEST_F(WidgetsTest, ToggleGroupStartsWithOneOn) {
  ToggleGroup* group = canvas->AddComponent<ToggleGroup>();
  Toggle* a = MakeToggle("A", {-100, 0}, group);
  Toggle* b = MakeToggle("B", {0, 0}, group);
  rt.Step();
  // No toggle was on, so by the end of the first frame the group has switched on its first one, A.
  EXPECT_TRUE(a->isOn());
  EXPECT_FALSE(b->isOn());
  // A disabled toggle leaves the group.
  b->gameObject()->SetActive(false);
  EXPECT_EQ(group->toggles().size(), 1u);
}

TEST_F(WidgetsTest, SliderClampsRoundsAndFollowsThePointer) {
  SceneObject* o = MakeImage("Volume", canvas, {}, {200, 20});
  SceneObject* fillArea = MakeRect("Fill Area", o, {}, {200, 20});
  SceneObject* fill = MakeImage("Fill", fillArea, {}, {0, 0});
  Slider* s = o->AddComponent<Slider>();
  s->fillRect = RectOf(fill);
  s->maxValue(10.0f);
  s->wholeNumbers(true);
  std::vector<float> seen;
  s->onValueChanged.Add([&](float v) { seen.push_back(v); });
  s->value(3.4f);
  EXPECT_FLOAT_EQ(s->value(), 3.0f);
  // The expected list below holds 3 only once, which proves that this call raised no event.
  s->value(3.2f);  // rounds to the same value: no event
  s->value(42.0f);
  EXPECT_FLOAT_EQ(s->value(), 10.0f);
  EXPECT_EQ(seen, (std::vector<float>{3.0f, 10.0f}));
  // The fill's right anchor follows the value's share of the range: 10 of 10 gives 1.
  EXPECT_FLOAT_EQ(RectOf(fill)->anchorMax().x, 1.0f);
  // Press at a quarter of the width.
  es().PointerDown(0, {450, 250});
  EXPECT_FLOAT_EQ(s->value(), 2.0f);  // 2.5 rounds to even
  // 560 is 0.8 of the way, which gives 8.
  es().PointerMove(0, {560, 250});
  EXPECT_FLOAT_EQ(s->value(), 8.0f);
  es().PointerUp(0, {560, 250});
  s->interactable(false);
  // On an active slider this point would be 0.05 of the way and lower the value; the disabled one
  // keeps its 8.
  es().PointerDown(0, {410, 250});
  es().PointerUp(0, {410, 250});
  EXPECT_FLOAT_EQ(s->value(), 8.0f);
}

TEST_F(WidgetsTest, DropdownValueIsClampedAndShown) {
  SceneObject* o = MakeImage("Lang", canvas, {}, {200, 40});
  SceneObject* label = MakeRect("Label", o, {}, {200, 40});
  Dropdown* d = o->AddComponent<Dropdown>();
  d->captionText = label->AddComponent<Text>();
  std::vector<int> seen;
  d->onValueChanged.Add([&](int v) { seen.push_back(v); });
  d->value(2);  // no options yet: ignored
  EXPECT_EQ(d->value(), 0);
  // Adding options fills the caption with the current entry, index 0, and raises no event.
  d->AddOptions({"English", "Japanese", "German"});
  EXPECT_EQ(d->captionText->text(), "English");
  // Past the end the value is clamped to the last of the three options, index 2.
  d->value(7);
  EXPECT_EQ(d->value(), 2);
  EXPECT_EQ(d->captionText->text(), "German");
  EXPECT_FALSE(d->SelectOption(0));  // closed
  es().PointerDown(0, {500, 250});
  es().PointerUp(0, {500, 250});
  EXPECT_TRUE(d->IsExpanded());
  EXPECT_TRUE(d->SelectOption(1));
  EXPECT_FALSE(d->IsExpanded());
  // The 2 comes from the clamped 7 and the 1 from the pick. The early ignored value and opening
  // the list added nothing.
  EXPECT_EQ(seen, (std::vector<int>{2, 1}));
}

}  // namespace
