// A whole screen from content/templates/ui/SampleScreen.json driven through UiDriver as the
// autopilot would: press, long tap, a toggle group, input validation, and the screen's dialog
// whose named buttons report to one callback and close it.
#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "engine/render/screen.h"
#include "engine/ui/ui.h"
#include "game/presentation/message_dialog.h"
#include "game/presentation/ui_button.h"
#include "game/presentation/ui_button_long_tap.h"
#include "game/presentation/ui_collection.h"

using namespace engine;
using Strings = std::vector<std::string>;

namespace {

// Loads the one template and finds the screen's UICollection by its key, then reaches widgets
// either through that collection by name or through the driver by path. The driver acts like a
// player and refuses what is covered or disabled, so a failed result is often the expected outcome
// here.
class SampleScreenTest : public ::testing::Test {
 protected:
  SampleScreenTest() : ui(rt) {
    Screen::SetResolution(1920, 1080);
    auto scene = SceneManager::LoadSceneFromText("sample", R"({"objects": [{"template": "ui/SampleScreen"}]})");
    EXPECT_TRUE(scene.ok()) << scene.error();
    rt.Step();
    collection = UICollection::FindCollection("systemUI");
  }
  // Gives null when the collection was not found, so a test can stop at its own assertion instead
  // of crashing.
  MessageDialog* dialog() { return collection ? collection->Find<MessageDialog>("Dialog") : nullptr; }
  // Must stay above ui, whose constructor takes it.
  Runtime rt;
  UiDriver ui;
  UICollection* collection = nullptr;
};

TEST_F(SampleScreenTest, TheScreenIsReachedThroughItsKeyedCollection) {
  ASSERT_NE(collection, nullptr);
  // GetText returns the text with its markup, whereas ReadPlain drops the tags.
  EXPECT_EQ(collection->GetText("Title"), "<size=60>Park</size> Party");
  EXPECT_EQ(ui.ReadPlain("SampleScreen/Title"), "Park Party");
  EXPECT_NE(collection->FindSprite("badge_new"), nullptr);
  ASSERT_NE(dialog(), nullptr);
  // The collection finds the dialog even though it is inactive.
  EXPECT_FALSE(ui.IsActive("SampleScreen/Dialog"));
}

TEST_F(SampleScreenTest, PressAndLongTap) {
  auto* play = collection->Find<UIButton>("PlayButton");
  // Both lookups use one name: the type picks between two components on the same object.
  auto* longTap = collection->Find<UIButtonLongTap>("PlayButton");
  ASSERT_TRUE(play && longTap);
  int clicks = 0, longTaps = 0;
  play->onClicked = [&] { ++clicks; };
  longTap->onLongTapped.Add([&] { ++longTaps; });
  ASSERT_TRUE(ui.Click("SampleScreen/PlayButton").ok());
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(longTaps, 0);
  // Holding for 1.5 s passes the long-tap time set in the template, and the release then also
  // clicks, taking clicks from 1 to 2.
  ASSERT_TRUE(ui.Hold("SampleScreen/PlayButton", 1.5).ok());
  EXPECT_EQ(longTaps, 1);
  EXPECT_EQ(clicks, 2);  // a long press released on the button is still a click
  auto* gauge = ui.Find("SampleScreen/PlayButton/Gauge")->GetComponent<Image>();
  // Letting go empties the gauge, whether or not the long tap fired.
  EXPECT_FLOAT_EQ(gauge->fillAmount(), 0.0f);
}

TEST_F(SampleScreenTest, OptionsAreOneOfThree) {
  EXPECT_EQ(ui.IsOn("SampleScreen/Options/0"), true);
  // Only option 2 is set; the toggle group is what turns option 0 off.
  ASSERT_TRUE(ui.SetToggle("SampleScreen/Options/2", true).ok());
  EXPECT_EQ(ui.IsOn("SampleScreen/Options/0"), false);
  EXPECT_EQ(ui.IsOn("SampleScreen/Options/2"), true);
  // The group keeps one on.
  EXPECT_FALSE(ui.SetToggle("SampleScreen/Options/2", false).ok());
  // The colour changers update during a frame, so the colours cannot be read straight after the
  // click.
  rt.Step();
  // The toggle colour changers show the state.
  auto colour = [&](const char* path) { return ui.Find(path)->GetComponent<Image>()->color(); };
  EXPECT_EQ(colour("SampleScreen/Options/2"), Color::white());
  EXPECT_EQ(colour("SampleScreen/Options/0"), (Color{0.5f, 0.5f, 0.5f, 1.0f}));
}

TEST_F(SampleScreenTest, NameEntryEnablesOk) {
  EXPECT_FALSE(ui.IsInteractable("SampleScreen/OkButton"));
  // The leading spaces and the four-byte emoji are refused, which leaves "Al", too short to enable
  // OK.
  ASSERT_TRUE(ui.Type("SampleScreen/NameInput", "  Al\xF0\x9F\x8E\x88").ok());
  EXPECT_EQ(ui.ReadRaw("SampleScreen/NameInput"), "Al");
  EXPECT_FALSE(ui.IsInteractable("SampleScreen/OkButton"));
  // Typing appends: "Al" + "ex the great" would be 14 characters, and the limit of 12 cuts off the
  // last two.
  ASSERT_TRUE(ui.Type("SampleScreen/NameInput", "ex the great").ok());
  EXPECT_EQ(ui.ReadRaw("SampleScreen/NameInput"), "Alex the gre");  // 12 units at most
  EXPECT_EQ(ui.ReadRaw("SampleScreen/NameInput/Text"), "Alex the gre");
  EXPECT_TRUE(ui.IsInteractable("SampleScreen/OkButton"));
  rt.Step();
  EXPECT_EQ(ui.Find("SampleScreen/OkButton")->GetComponent<Image>()->color(), Color::white());
  // Ten backspaces take 12 characters down to 2, back under the minimum, so OK is disabled again
  // at once; its colour follows a frame later.
  ASSERT_TRUE(ui.Type("SampleScreen/NameInput", "\b\b\b\b\b\b\b\b\b\b").ok());
  EXPECT_EQ(ui.ReadRaw("SampleScreen/NameInput"), "Al");
  EXPECT_FALSE(ui.IsInteractable("SampleScreen/OkButton"));
  rt.Step();
  EXPECT_EQ(ui.Find("SampleScreen/OkButton")->GetComponent<Image>()->color(), (Color{0.78f, 0.78f, 0.78f, 0.5f}));
}

TEST_F(SampleScreenTest, DialogButtonsReportToOneCallbackAndClose) {
  MessageDialog* d = dialog();
  ASSERT_NE(d, nullptr);
  Strings heard;
  d->message("Start the match?");
  d->SetActiveButtons({"yes", "no"});
  // Changes only the label. The callback still hears the button's name, "yes", and not "Go".
  d->SetButtonText("yes", "Go");
  d->Display([&](const std::string& name) { heard.push_back(name); });
  rt.Step();
  EXPECT_TRUE(ui.IsActive("SampleScreen/Dialog"));
  EXPECT_EQ(ui.ReadPlain("SampleScreen/Dialog/Panel/Buttons/yes"), "Go");
  EXPECT_EQ(ui.ReadPlain("SampleScreen/Dialog/Panel/Scroll/Content/Message"), "Start the match?");
  // The screen behind cannot be pressed while the dialog is up.
  auto covered = ui.Click("SampleScreen/PlayButton");
  EXPECT_FALSE(covered.ok());
  // The error names the covering object. Matching only up to the dialog's path keeps the test
  // independent of which part of the dialog is hit.
  EXPECT_NE(covered.error().find("covered by 'SampleScreen/Dialog/"), std::string::npos) << covered.error();
  // The list follows the order given to SetActiveButtons and leaves out the hidden "ok".
  EXPECT_EQ(ui.InteractableButtons("SampleScreen/Dialog"),
            (Strings{"SampleScreen/Dialog/Panel/Buttons/yes", "SampleScreen/Dialog/Panel/Buttons/no"}));
  ASSERT_TRUE(ui.Click("SampleScreen/Dialog/Panel/Buttons/yes").ok());
  EXPECT_EQ(heard, Strings{"yes"});
  // The close hides the dialog only after a frame; until then it would still cover PlayButton.
  rt.Step();
  EXPECT_FALSE(ui.IsActive("SampleScreen/Dialog"));
  EXPECT_TRUE(ui.Click("SampleScreen/PlayButton").ok());

  // Reopened with a deciding callback, an outside tap reports "back" and the dialog stays.
  d->SetActiveButtons({"ok"});
  // The same dialog is opened again with a new callback, whose bool result now decides whether it
  // closes.
  d->Display([&](const std::string& name) {
    heard.push_back(name);
    return name == "ok";
  });
  rt.Step();
  // A point near the screen corner lies outside the panel, so the tap catcher receives it.
  ASSERT_TRUE(ui.PressAt({40, 40}).ok());
  ASSERT_TRUE(ui.Release().ok());
  EXPECT_EQ(heard, (Strings{"yes", "back"}));
  EXPECT_TRUE(d->IsOpen());
  // The callback returns true for "ok", so IsOpen is false right away, before another frame runs.
  ASSERT_TRUE(ui.Click("SampleScreen/Dialog/Panel/Buttons/ok").ok());
  EXPECT_FALSE(d->IsOpen());
  EXPECT_EQ(heard, (Strings{"yes", "back", "ok"}));
}

}  // namespace
