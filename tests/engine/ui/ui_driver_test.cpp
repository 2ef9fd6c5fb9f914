// UiDriver over a screen loaded from JSON: finding by path, pressing through the event system
// (covered widgets are reported), holding while frames run, typing, toggles, dropdowns, sliders.
#include <gtest/gtest.h>

#include "tests/support/ui_builders.h"

using namespace engine;

namespace {

// Drives a loaded screen the way a player would, naming widgets by slash-separated paths. The
// fixture loads this JSON on a 1000 x 500 screen and runs one frame; the tests then act through
// UiDriver and read the outcome back through it or from the components. Positions are offsets from
// the parent's centre, and the panel sits in the middle of the screen, at (500, 250). The overlay
// starts inactive and sorts above the main canvas, so switching it on covers every widget there.
constexpr const char* kScreen = R"({"objects": [
  {"name": "Canvas", "components": [
     {"type": "RectTransform"}, {"type": "Canvas"}, {"type": "GraphicRaycaster"}],
   "children": [
     {"name": "Panel", "components": [{"type": "RectTransform", "sizeDelta": [600, 400]}, {"type": "Image"}],
      "children": [
        {"name": "OkButton", "components": [
           {"type": "RectTransform", "anchoredPosition": [-100, -150], "sizeDelta": [160, 50]},
           {"type": "Image"}, {"type": "Button"}],
         "children": [{"name": "Label", "components": [
           {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
           {"type": "Text", "text": "<b>OK</b>", "raycastTarget": false}]}]},
        {"name": "Name", "components": [
           {"type": "RectTransform", "anchoredPosition": [0, 100], "sizeDelta": [300, 40]},
           {"type": "Image"}, {"type": "InputField", "id": "field", "characterLimit": 5, "textComponent": "nameText"}],
         "children": [{"name": "Text", "components": [
           {"type": "RectTransform"}, {"type": "Text", "id": "nameText", "raycastTarget": false}]}]},
        {"name": "Sound", "components": [
           {"type": "RectTransform", "anchoredPosition": [0, 30], "sizeDelta": [40, 40]},
           {"type": "Image"}, {"type": "Toggle", "isOn": true}]},
        {"name": "Volume", "components": [
           {"type": "RectTransform", "anchoredPosition": [0, -40], "sizeDelta": [200, 20]},
           {"type": "Image"}, {"type": "Slider", "maxValue": 100, "wholeNumbers": true}]},
        {"name": "Lang", "components": [
           {"type": "RectTransform", "anchoredPosition": [150, -150], "sizeDelta": [160, 50]},
           {"type": "Image"}, {"type": "Dropdown", "options": [{"text": "English"}, {"text": "Deutsch"}]}]}
      ]}
   ]},
  {"name": "Overlay", "active": false, "components": [
     {"type": "RectTransform"}, {"type": "Canvas", "sortingOrder": 10}, {"type": "GraphicRaycaster"}],
   "children": [{"name": "Blocker", "components": [
     {"type": "RectTransform", "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]}, {"type": "Image"}]}]}
]})";

class UiDriverTest : public ::testing::Test {
 protected:
  UiDriverTest() : ui(rt) {
    // Set before the scene loads, since the screen centre that the expected coordinates start from
    // depends on it.
    UiSystem::screenSize({1000.0f, 500.0f});
    auto scene = SceneManager::LoadSceneFromText("screen", kScreen);
    // EXPECT is used because gtest's fatal ASSERT macros return from the function, which a
    // constructor does not allow.
    EXPECT_TRUE(scene.ok()) << scene.error();
    rt.Step();
  }
  // Must stay declared above the driver: members are built in declaration order, and the driver's
  // constructor takes the runtime.
  Runtime rt;
  UiDriver ui;
};

TEST_F(UiDriverTest, FindsByPathAndReadsTexts) {
  EXPECT_TRUE(ui.Exists("Canvas/Panel/OkButton"));
  // The button is a grandchild of the canvas; a path may not skip the panel between them.
  EXPECT_FALSE(ui.Exists("Canvas/OkButton"));
  EXPECT_TRUE(ui.Exists("Overlay/Blocker"));
  // The blocker has no inactive flag of its own. Its parent is switched off, and that counts for
  // the child too.
  EXPECT_FALSE(ui.IsActive("Overlay/Blocker"));
  // The button holds no text itself; what is read comes from the label below it. The raw form
  // keeps the tags and the plain form drops them.
  EXPECT_EQ(ui.ReadRaw("Canvas/Panel/OkButton"), "<b>OK</b>");
  EXPECT_EQ(ui.ReadPlain("Canvas/Panel/OkButton"), "OK");
  EXPECT_EQ(ui.ReadRaw("Canvas/Nope"), std::nullopt);
  EXPECT_EQ(UiDriver::PathOf(ui.Find("Canvas/Panel/OkButton/Label")), "Canvas/Panel/OkButton/Label");
  auto centre = ui.ScreenCenter("Canvas/Panel/OkButton");
  ASSERT_TRUE(centre);
  // Panel centre (500, 250) plus the button's offset (-100, -150).
  EXPECT_EQ(*centre, (Vector2{400, 100}));
}

TEST_F(UiDriverTest, ClickGoesThroughTheEventSystemAndReportsCovers) {
  int clicks = 0;
  ui.Find("Canvas/Panel/OkButton")->GetComponent<Button>()->onClick.Add([&] { ++clicks; });
  ASSERT_TRUE(ui.Click("Canvas/Panel/OkButton").ok());
  EXPECT_EQ(clicks, 1);
  // The blocker's anchors span its whole parent and its image takes raycasts, so the press meets
  // it before the button.
  ui.Find("Overlay")->SetActive(true);
  auto blocked = ui.Click("Canvas/Panel/OkButton");
  EXPECT_FALSE(blocked.ok());
  // The error names the path of the covering object, so a failed click tells which widget was in
  // the way.
  EXPECT_NE(blocked.error().find("covered by 'Overlay/Blocker'"), std::string::npos) << blocked.error();
  EXPECT_EQ(clicks, 1);
  EXPECT_FALSE(ui.Click("Canvas/Panel/Missing").ok());
  // The cover goes away first, so that from here on only the interactable flag can stop the click.
  ui.Find("Overlay")->SetActive(false);
  ui.Find("Canvas/Panel/OkButton")->GetComponent<Button>()->interactable(false);
  EXPECT_FALSE(ui.IsInteractable("Canvas/Panel/OkButton"));
  EXPECT_TRUE(ui.Click("Canvas/Panel/OkButton").ok());  // delivered, but a disabled button does nothing
  EXPECT_EQ(clicks, 1);
  // OkButton is the only Button on the screen; the toggle, slider and dropdown do not appear in
  // this list.
  EXPECT_EQ(ui.InteractableButtons("Canvas"), std::vector<std::string>{});
}

TEST_F(UiDriverTest, HoldKeepsThePressWhileFramesRun) {
  Button* b = ui.Find("Canvas/Panel/OkButton")->GetComponent<Button>();
  std::vector<int> pressedFrames;
  struct Watch : Behaviour {
    Button* b = nullptr;
    std::vector<int>* frames = nullptr;
    // Adds one entry per frame in which the button is down, so the length of the list is the
    // length of the hold in frames.
    void Update() override {
      if (b->IsPressed()) frames->push_back(Time::frameCount());
    }
  };
  auto* w = b->gameObject()->AddComponent<Watch>();
  // Update follows both pointers without a check, so they have to be set before the next frame
  // runs.
  w->b = b;
  w->frames = &pressedFrames;
  ASSERT_TRUE(ui.Hold("Canvas/Panel/OkButton", 0.5).ok());
  // Half a second at 60 frames a second. Hold runs these frames itself and lets go before it
  // returns, so the button is already up on the next line.
  EXPECT_EQ(pressedFrames.size(), 30u);
  EXPECT_FALSE(b->IsPressed());
  EXPECT_FALSE(ui.Release().ok());  // nothing held any more
}

TEST_F(UiDriverTest, TypeFocusesAndValidates) {
  ASSERT_TRUE(ui.Type("Canvas/Panel/Name", "Alexander").ok());
  // The field's characterLimit is 5, so the nine letters typed are cut to the first five.
  EXPECT_EQ(ui.ReadRaw("Canvas/Panel/Name"), "Alexa");
  // The field shows its value in the Text that the JSON links by the id "nameText".
  EXPECT_EQ(ui.ReadRaw("Canvas/Panel/Name/Text"), "Alexa");
  std::string submitted;
  ui.Find("Canvas/Panel/Name")->GetComponent<InputField>()->onSubmit.Add([&](std::string s) { submitted = s; });
  ASSERT_TRUE(ui.Submit("Canvas/Panel/Name").ok());
  EXPECT_EQ(submitted, "Alexa");
  // OkButton has no InputField, so typing into it is refused.
  EXPECT_FALSE(ui.Type("Canvas/Panel/OkButton", "x").ok());
}

TEST_F(UiDriverTest, TogglesDropdownsAndSliders) {
  EXPECT_EQ(ui.IsOn("Canvas/Panel/Sound"), true);
  ASSERT_TRUE(ui.SetToggle("Canvas/Panel/Sound", false).ok());
  EXPECT_EQ(ui.IsOn("Canvas/Panel/Sound"), false);
  ASSERT_TRUE(ui.SelectDropdown("Canvas/Panel/Lang", "Deutsch").ok());
  // An option can be chosen by its text; "Deutsch" is the second entry, index 1.
  EXPECT_EQ(ui.DropdownValue("Canvas/Panel/Lang"), 1);
  // Only indices 0 and 1 exist. One out of range is reported as an error and not clamped.
  EXPECT_FALSE(ui.SelectDropdown("Canvas/Panel/Lang", 5).ok());
  ASSERT_TRUE(ui.SetSlider("Canvas/Panel/Volume", 75).ok());
  EXPECT_EQ(ui.SliderValue("Canvas/Panel/Volume"), 75.0f);
}

TEST_F(UiDriverTest, DragMovesThePointerOverFrames) {
  // The slider is 200 wide, so 100 to the left of its centre is its left end, which stands for the
  // minimum, 0.
  ASSERT_TRUE(ui.Drag("Canvas/Panel/Volume", {-100, 0}, 5).ok());
  EXPECT_EQ(ui.SliderValue("Canvas/Panel/Volume"), 0.0f);
}

}  // namespace
