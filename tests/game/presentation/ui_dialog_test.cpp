// The message dialog from its template: named buttons reporting to one callback, nested opens,
// the deferred close, deciding callbacks, button order, outside taps and toggles.
#include <gtest/gtest.h>

#include "game/presentation/message_dialog.h"
#include "game/presentation/ui_button.h"
#include "game/presentation/ui_toggle.h"
#include "tests/support/ui_builders.h"

using namespace engine;
using namespace uitest;
using Strings = std::vector<std::string>;

namespace {

// Loads a canvas with a plain button and an inactive MessageDialog from its template, so each test
// opens the dialog itself. Clicks go through the driver, which refuses covered targets, while
// SetButtonDown reports a name without any pointer. Closing drops the open count at once but hides
// the object a frame later, so tests check IsOpen and activeSelf separately.
class DialogTest : public ::testing::Test {
 protected:
  DialogTest() : ui(rt) {
    Screen::SetResolution(1920, 1080);
    auto scene = SceneManager::LoadSceneFromText("dialog", R"({"objects": [
      {"name": "Canvas", "components": [{"type": "RectTransform"}, {"type": "Canvas"}, {"type": "GraphicRaycaster"}],
       "children": [
         {"name": "Behind", "components": [{"type": "RectTransform", "anchoredPosition": [-700, 0]},
                                            {"type": "Image"}, {"type": "Button"}]},
         {"name": "MessageDialog", "template": "ui/MessageDialog", "active": false}]}]})");
    EXPECT_TRUE(scene.ok()) << scene.error();
    // The dialog starts inactive, so the search must include inactive objects; without the true
    // argument it would not be found.
    dialog = FindObjectOfType<MessageDialog>(true);
    EXPECT_NE(dialog, nullptr);
    rt.Step();
  }
  std::string ButtonPath(const std::string& name) { return "Canvas/MessageDialog/Panel/Buttons/" + name; }
  // One frame for the deferred close.
  bool VisibleAfterFrame() {
    rt.Step();
    return dialog->gameObject()->activeSelf();
  }
  // Declared before ui because members are built in declaration order and ui is constructed from
  // rt.
  Runtime rt;
  UiDriver ui;
  MessageDialog* dialog = nullptr;
};

TEST_F(DialogTest, PlainCallbackHearsTheButtonNameAndTheDialogCloses) {
  Strings heard;
  dialog->message("Really quit?");
  // Buttons left out of the list are hidden, which is why "ok" is inactive below.
  dialog->SetActiveButtons({"yes", "no"});
  // This lambda returns nothing, so any press closes the dialog; a lambda returning bool decides
  // for itself.
  dialog->Display([&](const std::string& b) { heard.push_back(b); });
  EXPECT_TRUE(dialog->IsOpen());
  EXPECT_EQ(ui.ReadRaw("Canvas/MessageDialog/Panel/Scroll/Content/Message"), "Really quit?");
  EXPECT_FALSE(ui.IsActive(ButtonPath("ok")));
  // The screen behind is covered by the dialog's tap catcher.
  EXPECT_FALSE(ui.Click("Canvas/Behind").ok());
  ASSERT_TRUE(ui.Click(ButtonPath("no")).ok());
  EXPECT_EQ(heard, Strings{"no"});
  EXPECT_FALSE(dialog->IsOpen());
  // Still shown during the press's frame, hidden after it.
  EXPECT_TRUE(dialog->gameObject()->activeSelf());
  EXPECT_FALSE(VisibleAfterFrame());
  EXPECT_TRUE(ui.Click("Canvas/Behind").ok());
}

TEST_F(DialogTest, NestedOpensNeedAsManyCloses) {
  Strings heard;
  dialog->Display([&](const std::string& b) { heard.push_back(b); });
  // A second Display raises the count to 2 and replaces the callback, so both presses below are
  // heard as "second:ok" and the first lambda is never called.
  dialog->Display([&](const std::string& b) { heard.push_back("second:" + b); });
  EXPECT_EQ(dialog->openCount, 2);
  // Takes the count from 2 to 1: the dialog is still open, and the frame that follows must not
  // hide it.
  ASSERT_TRUE(ui.Click(ButtonPath("ok")).ok());
  EXPECT_TRUE(dialog->IsOpen());
  EXPECT_TRUE(VisibleAfterFrame());
  ASSERT_TRUE(ui.Click(ButtonPath("ok")).ok());
  EXPECT_EQ(heard, (Strings{"second:ok", "second:ok"}));
  EXPECT_FALSE(VisibleAfterFrame());
  // The count is already 0 here; further closes leave it at 0 instead of going negative, which
  // would make a later open fall short.
  dialog->Close();
  dialog->Close();
  EXPECT_EQ(dialog->openCount, 0);
}

TEST_F(DialogTest, OpenBeforeTheDeferredCloseCancelsIt) {
  dialog->Display();
  // Brings the count from 1 to 0 and starts the routine that hides the dialog on a later frame.
  dialog->SetButtonDown("ok");
  EXPECT_TRUE(dialog->delayRoutine.running());
  // No frame has run since the press, so the hide is still pending. Opening must drop the routine,
  // or the reopened dialog would vanish on the next step.
  dialog->Open();
  EXPECT_FALSE(dialog->delayRoutine);
  // Several frames are run so that a hide that was only postponed would show up too.
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(VisibleAfterFrame());
}

TEST_F(DialogTest, DecidingCallbackKeepsTheDialogOpenUntilItSaysYes) {
  Strings heard;
  // Returning bool makes the callback decide: false keeps the dialog open, true closes it.
  dialog->Display([&](const std::string& b) {
    heard.push_back(b);
    return b == "yes";
  });
  dialog->SetButtonDown("no");
  EXPECT_TRUE(dialog->IsOpen());
  // The name is passed to the callback even though no button has it, so callbacks must cope with
  // names they do not know.
  dialog->SetButtonDown("nonexistent");
  EXPECT_TRUE(dialog->IsOpen());
  dialog->SetButtonDown("yes");
  EXPECT_FALSE(dialog->IsOpen());
  EXPECT_EQ(heard, (Strings{"no", "nonexistent", "yes"}));
}

TEST_F(DialogTest, ActiveButtonsComeInTheGivenOrder) {
  dialog->SetActiveButtons({"ok", "no", "yes"});
  // A second call replaces the first list instead of adding to it, so "ok" is hidden again.
  dialog->SetActiveButtons({"no", "yes"});
  dialog->Display();
  auto* buttons = ui.Find("Canvas/MessageDialog/Panel/Buttons");
  Strings active;
  // Child order is what the layout group follows, so the active children are read in sibling order
  // before any frame runs.
  for (Transform* t : buttons->transform()->children())
    if (t->gameObject()->activeSelf()) active.push_back(t->gameObject()->name());
  EXPECT_EQ(active, (Strings{"no", "yes"}));
  rt.Step();  // layout places them in that order too
  EXPECT_LT(ui.ScreenCenter(ButtonPath("no"))->x, ui.ScreenCenter(ButtonPath("yes"))->x);
  // Buttons missing from this list stay visible but cannot be pressed.
  dialog->SetInteractableButtons({"yes"});
  EXPECT_FALSE(ui.IsInteractable(ButtonPath("no")));
  EXPECT_TRUE(ui.IsInteractable(ButtonPath("yes")));
  // An empty list hides every button; it does not mean "leave them as they are".
  dialog->SetActiveButtons({});
  EXPECT_FALSE(ui.IsActive(ButtonPath("yes")) || ui.IsActive(ButtonPath("no")) || ui.IsActive(ButtonPath("ok")));
}

TEST_F(DialogTest, OutsideTapReportsBackButAPressFromThePanelIsNoTap) {
  Strings heard;
  dialog->SetActiveButtons({"ok"});
  // Returning false keeps the dialog open through the whole test, so several taps can be compared
  // against one opening.
  dialog->Display([&](const std::string& b) {
    heard.push_back(b);
    return false;
  });
  EXPECT_FALSE(ui.Click("Canvas/MessageDialog/TapScreen").ok());  // its centre is under the panel
  EXPECT_EQ(heard, Strings{});
  EventSystem& es = *EventSystem::current();
  Vector2 corner{50, 50};
  // Raw pointer events are used because Click aims at an object's centre, and the tap catcher is
  // free only around the panel.
  es.PointerDown(0, corner);
  es.PointerUp(0, corner);
  EXPECT_EQ(heard, Strings{"back"});
  // Starting on the panel and ending outside is no tap.
  Vector2 panel = *ui.ScreenCenter("Canvas/MessageDialog/Panel");
  // Press and release land on different objects here. If the release alone counted, dragging off
  // the panel would report a second "back".
  es.PointerDown(0, panel);
  es.PointerMove(0, corner);
  es.PointerUp(0, corner);
  EXPECT_EQ(heard, Strings{"back"});
  dialog->outsideTapName = "close";
  es.PointerDown(0, corner);
  es.PointerUp(0, corner);
  EXPECT_EQ(heard, (Strings{"back", "close"}));  // the name is read at the tap
}

TEST_F(DialogTest, AddedButtonsReportTheNameTheyHadWhenAdded) {
  Strings heard;
  SceneObject* extra = MakeImage("extra", ui.Find("Canvas/MessageDialog/Panel"), {0, 180}, {200, 60});
  auto* b = extra->AddComponent<UIButton>();
  // The reported name is fixed at this call, so the rename below does not change what the callback
  // hears.
  dialog->AddButton(b);
  // A null button is accepted and ignored.
  dialog->AddButton(nullptr);
  extra->name("renamed");
  dialog->Display([&](const std::string& n) { heard.push_back(n); });
  ASSERT_TRUE(ui.Click("Canvas/MessageDialog/Panel/renamed").ok());
  EXPECT_EQ(heard, Strings{"extra"});  // once: waking the dialog did not wire it again
  // Lookup goes by the object's current name, unlike the report, which still says "extra".
  EXPECT_EQ(dialog->GetButton("renamed"), b);
  EXPECT_EQ(dialog->btn()["yes"], dialog->GetButton("yes"));
}

TEST_F(DialogTest, UIToggleClicksCountAsButtonPresses) {
  Strings heard, toggled;
  SceneObject* panel = ui.Find("Canvas/MessageDialog/Panel");
  SceneObject* a = MakeImage("agree", panel, {-200, 180}, {80, 60});
  SceneObject* p = MakeImage("plain", panel, {200, 180}, {80, 60});
  auto* uiToggle = a->AddComponent<UIToggle>();
  auto* plainToggle = p->AddComponent<Toggle>();
  // Both kinds of toggle report value changes to the toggle callback, but only the UIToggle also
  // counts as a button press.
  dialog->toggles = {Ref<Toggle>(uiToggle), Ref<Toggle>(plainToggle)};
  dialog->SetToggleCallback([&](const std::string& n, bool on) { toggled.push_back(n + (on ? "+" : "-")); });
  dialog->Display([&](const std::string& n) { heard.push_back(n); });
  ASSERT_TRUE(ui.Click("Canvas/MessageDialog/Panel/plain").ok());
  EXPECT_EQ(toggled, Strings{"plain+"});
  EXPECT_TRUE(dialog->IsOpen());
  // One click reaches both callbacks: the toggle callback gets "agree+", and the button callback
  // gets "agree" and, returning nothing, closes the dialog.
  ASSERT_TRUE(ui.Click("Canvas/MessageDialog/Panel/agree").ok());
  EXPECT_EQ(toggled, (Strings{"plain+", "agree+"}));
  EXPECT_EQ(heard, Strings{"agree"});
  EXPECT_FALSE(dialog->IsOpen());
  // With duplicates the first match wins, so "b" gives 1 and not 2; a missing name gives -1.
  EXPECT_EQ(MessageDialog::GetToggleIndex("b", {"a", "b", "b"}), 1);
  EXPECT_EQ(MessageDialog::GetToggleIndex("z", {"a"}), -1);
}

TEST_F(DialogTest, AutoDestroyAfterTheLastClose) {
  dialog->autoDestroy = true;
  // The Ref turns false once the object is destroyed, so it can be tested after the raw pointer
  // has become unusable.
  Ref<MessageDialog> ref(dialog);
  dialog->Display();
  dialog->Display();
  // Two opens need two closes: this one takes the count from 2 to 1, so the dialog must survive
  // the next frame.
  dialog->SetButtonDown("ok");
  rt.Step();
  EXPECT_TRUE(ref);
  dialog->SetButtonDown("ok");
  rt.Step();
  EXPECT_FALSE(ref);
}

TEST_F(DialogTest, MessagesAndTheScrollViewHeldAtTheTop) {
  // Index 0 of msg() is the same text that message() reads.
  dialog->msg()[0] = std::string(400, 'x');  // long enough to scroll
  EXPECT_EQ(dialog->message(), std::string(400, 'x'));
  LogCapture log;
  // The index is beyond the template's messages; the call logs and carries on. The capture is
  // created first so that it sees the entry.
  dialog->SetMessage(3, "nowhere");
  EXPECT_TRUE(log.Contains("MessageDialog.SetMessage"));
  dialog->Display();
  // While this counter is above 0 the view is pulled back to the top, where a normalized position
  // of 1 is the top and 0 the bottom.
  EXPECT_EQ(dialog->isResetScrollPositionCount, 10);
  auto* scroll = dialog->scrollView.get();
  ASSERT_NE(scroll, nullptr);
  rt.Step();
  scroll->verticalNormalizedPosition(0.0f);
  // Only 4 frames have run since opening, fewer than the 10 held, so the jump to the bottom is
  // undone.
  rt.RunFrames(3);
  EXPECT_NEAR(scroll->verticalNormalizedPosition(), 1.0f, 1e-3f);
  rt.RunFrames(10);
  EXPECT_EQ(dialog->isResetScrollPositionCount, 0);
  // The counter has run out after 14 frames, so the user's scrolling is now left alone.
  scroll->verticalNormalizedPosition(0.0f);
  rt.Step();
  EXPECT_NEAR(scroll->verticalNormalizedPosition(), 0.0f, 1e-3f);
}

TEST_F(DialogTest, ADialogIsNeverARegisteredCollection) {
  // The key is set while the dialog is still inactive, so it is in place before Display wakes the
  // object; even then no lookup by key finds the dialog.
  dialog->_key = StringHash("systemUI");
  dialog->Display();
  EXPECT_EQ(UICollection::FindCollection("systemUI"), nullptr);
}

}  // namespace
