// The stage's panels: the continue offer after a failed challenge round (the count in whole
// seconds, the finish call exactly once, the continue button stopping the countdown), the
// spectator view and the mission list.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/render/camera_rig.h"
#include "engine/ui/ui_driver.h"
#include "game/ingame/ingame_actor_manager.h"
#include "game/ingame/ingame_panels.h"
#include "game/presentation/ui_collection.h"
#include "game/screens/match_hud/mission_display.h"
#include "tests/game/screens/match_hud/hud_test_support.h"
#include "tests/support/ui_builders.h"

namespace {

using engine::SceneObject;

// The panel stays inactive while SetUp fills in the collection and both callbacks, so each test
// starts the offer itself with SetActive(true). The two counters record which way the offer ended.
class ContinuePanel : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Screen::SetResolution(1280, 720);
    SceneObject* canvas = uitest::MakeCanvas("Canvas");
    panel = uitest::MakeRect("roundFailContinue", canvas, {}, {1280, 720});
    panel->SetActive(false);
    auto* texts = panel->AddComponent<UICollection>();
    // The objects' names matter here: Count() looks its text up as "count", and the driver path
    // ends in "continue".
    texts->objects.emplace_back(uitest::MakeButton("continue", panel)->gameObject());
    SceneObject* count = uitest::MakeRect("count", panel, {0, 200});
    count->AddComponent<engine::Text>();
    texts->objects.emplace_back(count);
    offer = panel->AddComponent<IngameContinueUI>();
    offer->ui = texts;
    offer->onFinish = [this] { ++finished; };
    offer->onContinue = [this] { ++continued; };
    ui = std::make_unique<engine::UiDriver>(rt);
  }
  std::string Count() { return offer->ui->GetText("count"); }

  engine::Runtime rt;
  SceneObject* panel = nullptr;
  IngameContinueUI* offer = nullptr;
  // Declared after rt, so it is destroyed first: the driver is built on the runtime and must not
  // outlive it.
  std::unique_ptr<engine::UiDriver> ui;
  int finished = 0;
  int continued = 0;
};

// The first entry is read before any frame runs, so activation itself has to write "5". The 400
// frames must reach past zero, which also lets a second finish call show up in the counter.
TEST_F(ContinuePanel, CountsWholeSecondsDownAndFinishesOnce) {
  panel->SetActive(true);
  std::vector<std::string> shown{Count()};
  for (int i = 0; i < 400; ++i) {
    rt.RunFrames(1);
    // Only changes are recorded: a number held for many frames gives one entry, while a skipped or
    // returning number makes the list differ from the expected one.
    if (Count() != shown.back()) shown.push_back(Count());
  }
  EXPECT_EQ(shown, (std::vector<std::string>{"5", "4", "3", "2", "1", "0"}));
  EXPECT_EQ(finished, 1);
  EXPECT_EQ(continued, 0);
}

// The click comes 2 seconds into a count that starts at 5, and the panel must be hidden before
// another frame runs. The further 5 seconds go past the moment the count would have ended, so zero
// finish calls means it really stopped.
TEST_F(ContinuePanel, TheContinueButtonStopsTheCountdown) {
  panel->SetActive(true);
  rt.RunFor(2.0);
  ASSERT_TRUE(ui->IsActive("Canvas/roundFailContinue/continue"));
  ASSERT_TRUE(ui->Click("Canvas/roundFailContinue/continue").ok());
  EXPECT_EQ(continued, 1);
  EXPECT_FALSE(panel->activeSelf());
  rt.RunFor(5.0);
  EXPECT_EQ(finished, 0);
}

}  // namespace

namespace {

// The spectator view: the main rig's free-look camera follows the players still running, in
// roster order, wrapping at both ends; a watched player who finishes is replaced on the next
// frame; the back button is there only when the match flow allows leaving.
class PreviewPanel : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Screen::SetResolution(1280, 720);
    SceneObject* rig = SceneObject::Create("FreeLook");
    rig->tag("MainVCamera");
    cam = rig->AddComponent<engine::FreeLookCamera>();
    SceneObject* r = SceneObject::Create("roster");
    r->SetActive(false);
    // The roster's object is never activated in this fixture, so the roster is registered by hand.
    roster = r->AddComponent<IngameActorManager>();
    IngameActorManager::Register(roster);
    self = hudtest::MakeActor("Self", 1, true);
    self->isFinished = true;  // out: the reason the view shows
    for (int i = 0; i < 3; ++i) players.push_back(hudtest::MakeActor("P" + std::to_string(i), 10 + i, false));
    // The finished player stands first in the roster, so a view that merely took the first entry
    // would show the wrong one. The candidates left are P0, P1 and P2, in that order.
    roster->entryPlayers = {self, players[0], players[1], players[2]};

    SceneObject* canvas = uitest::MakeCanvas("Canvas");
    panel = uitest::MakeRect("preview", canvas, {}, {1280, 720});
    panel->SetActive(false);
    auto* buttons = panel->AddComponent<UICollection>();
    float x = -200.0f;
    for (const char* name : {"prev", "next", "back"}) {
      buttons->objects.emplace_back(uitest::MakeButton(name, panel, {x, -300})->gameObject());
      x += 200.0f;
    }
    view = panel->AddComponent<IngamePreviewUI>();
    view->ui = buttons;
    view->onBack = [this] { ++backs; };
    ui = std::make_unique<engine::UiDriver>(rt);
  }
  // The registration is static and outlasts the fixture; without this the next test would find a
  // roster belonging to a runtime already destroyed.
  void TearDown() override { IngameActorManager::Register(nullptr); }
  // The flag is set before activation, and the frame lets the view settle before anything is read.
  // To change the flag, a test hides the panel and calls this again.
  void Show(bool useBack) {
    view->useBack = useBack;
    panel->SetActive(true);
    rt.RunFrames(1);
  }
  // A failed ASSERT_TRUE leaves only this helper, not the calling test, so the checks after a
  // failed tap still run.
  void Tap(const char* button) {
    ASSERT_TRUE(ui->Click(std::string("Canvas/preview/") + button).ok()) << button;
    rt.RunFrames(1);
  }
  ActorController* Watched() const { return view->currentPlayer.get(); }

  engine::Runtime rt;
  engine::FreeLookCamera* cam = nullptr;
  IngameActorManager* roster = nullptr;
  ActorController* self = nullptr;
  std::vector<ActorController*> players;
  SceneObject* panel = nullptr;
  IngamePreviewUI* view = nullptr;
  std::unique_ptr<engine::UiDriver> ui;
  int backs = 0;
};

// With three candidates the taps move the index 0, 2, 0, 1. The camera's targets are checked again
// at the end, since they must change along with the watched player.
TEST_F(PreviewPanel, NextAndPreviousWrapAmongThePlayersStillRunning) {
  Show(false);
  ASSERT_EQ(Watched(), players[0]) << "the first one running";
  EXPECT_EQ(cam->follow(), players[0]->transform());
  EXPECT_EQ(cam->lookAt(), players[0]->transform());
  EXPECT_FLOAT_EQ(cam->m_XAxis.value, 0.0f);
  EXPECT_FLOAT_EQ(cam->m_YAxis.value, 0.6f);
  Tap("prev");
  EXPECT_EQ(Watched(), players[2]) << "previous from the first is the last";
  Tap("next");
  EXPECT_EQ(Watched(), players[0]) << "next from the last is the first";
  Tap("next");
  EXPECT_EQ(Watched(), players[1]);
  EXPECT_EQ(cam->follow(), players[1]->transform());
}

TEST_F(PreviewPanel, AWatchedPlayerWhoFinishesIsReplacedOnTheNextFrame) {
  Show(false);
  Tap("next");
  ASSERT_EQ(Watched(), players[1]);
  // P1 is being watched, so its replacement shows the rule: the view goes back to the first
  // candidate, P0, and not on to P2, the next in order.
  players[1]->isFinished = true;
  rt.RunFrames(1);
  EXPECT_EQ(Watched(), players[0]) << "no longer a candidate: the first one running";
  // The local player finished in SetUp, so this leaves no candidate at all. P0 stays watched
  // although it has finished too.
  for (ActorController* p : players) p->isFinished = true;
  rt.RunFrames(2);
  EXPECT_EQ(Watched(), players[0]) << "with nobody left running the view stays";
}

TEST_F(PreviewPanel, TheBackButtonOnlyWhereTheMatchAllowsLeaving) {
  Show(false);
  EXPECT_FALSE(ui->IsActive("Canvas/preview/back"));
  // A hidden button cannot be tapped, so the handler is called directly: it has to respect the
  // flag by itself, since onBack is set and would count the call.
  view->OnBack();
  EXPECT_EQ(backs, 0);
  panel->SetActive(false);
  Show(true);
  ASSERT_TRUE(ui->IsActive("Canvas/preview/back"));
  Tap("back");
  EXPECT_EQ(backs, 1);
}

// The mission list's rows: made from the template, done once, brought back by the button.
class FakeMission : public IMission {
 public:
  std::string displayName() const override { return "Find the boxes " + std::to_string(found) + "/2"; }
  std::string displayIcon() const override { return "icon_box"; }
  // The threshold matches the "/2" in the name. Tests move found by hand and call Add again to let
  // the list see the change.
  bool IsDoneMission() const override { return found >= 2; }
  void OnDoneMission() override { ++doneCalls; }
  int found = 0;
  int doneCalls = 0;
};

// Builds one template row with a name, a done mark and an icon, and hands it to the display while
// the root is still inactive, so the fields are set before the display first becomes active.
class MissionList : public ::testing::Test {
 protected:
  void SetUp() override {
    SceneObject* canvas = uitest::MakeCanvas("Canvas");
    SceneObject* root = uitest::MakeRect("missions", canvas, {}, {600, 400});
    root->SetActive(false);
    SceneObject* content = uitest::MakeRect("content", root);
    SceneObject* row = uitest::MakeRect("row", root);
    auto* rowUI = row->AddComponent<UICollection>();
    for (const char* name : {"name", "done"}) {
      SceneObject* member = uitest::MakeRect(name, row);
      if (std::string(name) == "name") member->AddComponent<engine::Text>();
      rowUI->objects.emplace_back(member);
    }
    rowUI->objects.emplace_back(uitest::MakeImage("icon", row));
    button = uitest::MakeButton("missionBtn", root)->gameObject();
    display = root->AddComponent<MissionDisplay>();
    display->contentRoot = content->transform();
    display->contentUI = rowUI;
    display->missionBtn = button;
    root->SetActive(true);
    ui = std::make_unique<engine::UiDriver>(rt);
    rt.RunFrames(1);
  }
  // The instance pointer is static, so it is cleared here rather than left pointing at this
  // fixture's display.
  void TearDown() override { MissionDisplay::_instance = nullptr; }

  engine::Runtime rt;
  MissionDisplay* display = nullptr;
  SceneObject* button = nullptr;
  std::unique_ptr<engine::UiDriver> ui;
};

TEST_F(MissionList, ARowShowsItsMissionAndPlaysItsDoneEffectOnce) {
  EXPECT_FALSE(display->contentUI->gameObject()->activeSelf()) << "the template stays hidden";
  EXPECT_FALSE(button->activeSelf());
  FakeMission hunt;
  display->Add(&hunt);
  // This pointer is kept across the later Add calls. They refresh the same entry and add no other,
  // as the size check below confirms.
  const MissionDisplay::MissionData* row = display->Find(&hunt);
  ASSERT_NE(row, nullptr);
  ASSERT_TRUE(row->ui);
  EXPECT_TRUE(row->ui->gameObject()->activeSelf());
  EXPECT_EQ(row->ui->GetText("name"), "Find the boxes 0/2");
  EXPECT_TRUE(row->ui->IsActive("icon"));
  EXPECT_FALSE(row->ui->IsActive("done"));
  hunt.found = 1;
  display->Add(&hunt);
  EXPECT_EQ(row->ui->GetText("name"), "Find the boxes 1/2");
  EXPECT_EQ(display->missionList.size(), 1u) << "refreshed, not added twice";
  hunt.found = 2;
  display->Add(&hunt);
  EXPECT_EQ(hunt.doneCalls, 1);
  EXPECT_TRUE(row->isDone);
  display->Add(&hunt);
  EXPECT_EQ(hunt.doneCalls, 1) << "the done call comes once";
  EXPECT_TRUE(row->ui->IsActive("done"));
}

// The counterpart of the test above: there the mission had a row when found reached 2 and got its
// done call; here it is complete at its first Add, so it gets neither.
TEST_F(MissionList, AMissionAlreadyDoneWithoutARowIsNotAdded) {
  FakeMission hunt;
  hunt.found = 2;
  display->Add(&hunt);
  EXPECT_EQ(display->Find(&hunt), nullptr);
  EXPECT_EQ(hunt.doneCalls, 0);
}

TEST_F(MissionList, TheButtonBringsBackRowsThatHidThemselves) {
  FakeMission hunt;
  display->Add(&hunt);
  rt.RunFrames(1);
  EXPECT_FALSE(button->activeSelf()) << "not while a row shows";
  // The object is held directly, so the check after the click proves that this same row came back
  // and not a new one made from the template.
  engine::SceneObject* row = display->Find(&hunt)->ui->gameObject();
  row->SetActive(false);  // as its own animation does
  rt.RunFrames(1);
  ASSERT_TRUE(button->activeSelf());
  ASSERT_TRUE(ui->Click(engine::UiDriver::PathOf(button)).ok());
  // The row is back as soon as the click returns, whereas the button's own state is read only
  // after another frame.
  EXPECT_TRUE(row->activeSelf());
  rt.RunFrames(1);
  EXPECT_FALSE(button->activeSelf());
}

}  // namespace
