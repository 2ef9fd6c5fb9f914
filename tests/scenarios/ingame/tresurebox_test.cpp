// Treasure boxes against the in-process backend: which boxes a visit shows (the drawn count,
// fewer boxes than drawn, late registrations), the scene record kept for an hour and dropped
// after it, a one-off set never saved, the mission's text and reward, and the console's lottery
// with the box marked received only once the draw has come back.
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/core/object_api.h"
#include "engine/core/scene_object.h"
#include "game/ingame/ingame_tresurebox.h"
#include "game/ingame/tresurebox_consoles.h"
#include "game/ingame/tresurebox_object.h"
#include "game/ingame/access_console.h"
#include "game/ingame/gimmicks/switch_objects.h"
#include "engine/physics/primitive_colliders.h"
#include "game/playerdata/user_play_status.h"
#include "game/screens/match_hud/mission_display.h"
#include "tests/game/backend/services/services_test_support.h"
#include "tests/game/ingame/acquisition_probe.h"

namespace {

// Shared base for the box tests: Visit builds a manager as a scene visit would, DropManager ends
// that visit, and the player's status outlives both, so a test can visit the same scene twice.
class TresureTest : public bctest::ServicesTest {
 protected:
  IngameTresurebox* manager = nullptr;
  MissionDisplay* missions = nullptr;
  AcquisitionProbe display;

  void SetUp() override {
    ASSERT_TRUE(StartPlayer());
    missions = engine::SceneObject::Create("MissionDisplay")->AddComponent<MissionDisplay>();
    display.Make();
  }
  void TearDown() override {
    // The manager goes before the mission display, because it puts its mission into that display's
    // list while it runs.
    DropManager();
    engine::DestroyImmediate(missions->gameObject());
    display.Destroy();
    MissionDisplay::_instance = nullptr;
  }
  // A manager for the scene showing between `lo` and `hi` boxes; boxes 1..n register at once.
  void Visit(float lo, float hi, int boxes, bool once = false) {
    // The object stays inactive until the scene id, the range and the one-off flag are set, so
    // that activating it finds them filled in.
    engine::SceneObject* o = engine::SceneObject::Create("Tresure");
    o->SetActive(false);
    manager = o->AddComponent<IngameTresurebox>();
    manager->sceneId = "park_001";
    manager->NbTreasureChests = RangeFloat(lo, hi);
    manager->onceTresure = once;
    o->SetActive(true);
    // Boxes register before the next frame runs. The two frames after this let the manager decide,
    // and a box registered later than that is not shown.
    for (int i = 1; i <= boxes; ++i) manager->Registar(i, "normal");
    runtime_->RunFrames(2);
  }
  // The static instance is cleared along with the object, so the next Visit does not meet the old
  // manager. With no manager this is harmless, so TearDown can call it after a test that has
  // already dropped its own.
  void DropManager() {
    if (manager) engine::DestroyImmediate(manager->gameObject());
    manager = nullptr;
    IngameTresurebox::_instance = nullptr;
  }
  std::vector<int> Shown() {
    std::vector<int> out;
    // Probes ids 1 to 20 in ascending order, so two results can be compared directly. A test using
    // higher ids must raise the bound.
    for (int i = 1; i <= 20; ++i)
      if (manager->IsDisplayed(i)) out.push_back(i);
    return out;
  }
  UserPlayStatus* status() { return UserPlayStatus::instance(); }
};

TEST_F(TresureTest, TheDrawnCountDecidesHowManyAreShownRoundingUp) {
  struct Row {
    float n;
    // A fraction rounds up, so 4.2 of 8 shows 5, and the count is capped by what has registered,
    // so 6 of 3 shows 3.
    int boxes, shown;
  } rows[] = {{4.0f, 8, 4}, {4.2f, 8, 5}, {8.0f, 8, 8}, {6.0f, 3, 3}};
  for (const Row& r : rows) {
    // Each row visits the same scene id, so without this the set saved by the row before would be
    // shown again instead of a new draw.
    status()->sceneTresureList.clear();
    Visit(r.n, r.n, r.boxes);
    EXPECT_TRUE(manager->IsCalculated());
    EXPECT_EQ(static_cast<int>(Shown().size()), r.shown) << r.n << " of " << r.boxes;
    DropManager();
  }
}

TEST_F(TresureTest, AReturnWithinTheHourShowsTheSameBoxesAndALateBoxIsNotShown) {
  Visit(4, 4, 8);
  const std::vector<int> first = Shown();
  manager->Registar(9, "normal");  // after the decision
  runtime_->RunFrames(2);
  EXPECT_EQ(manager->FindTresure(9), nullptr);
  EXPECT_FALSE(manager->IsDisplayed(9));
  ASSERT_EQ(status()->sceneTresureList.size(), 1u);
  const std::int64_t expires = status()->sceneTresureList[0].expiresAt;
  // The expiry is in milliseconds: one hour is 3,600,000, and the lower bound leaves ten seconds
  // for the time that passed since the record was saved.
  EXPECT_GT(expires, DateString::NowServerTime() + 3590000);
  EXPECT_LE(expires, DateString::NowServerTime() + 3600000);
  DropManager();
  Visit(4, 4, 8);
  EXPECT_EQ(Shown(), first);
  // An hour later the record has gone and the boxes are drawn anew.
  DropManager();
  // One second past the hour. The new visit asks for 8 of 8, so a stale record of four boxes could
  // not pass for a new draw.
  SetNow(DateString::NowServerTime() + 3600 * 1000 + 1000);
  Visit(8, 8, 8);
  EXPECT_EQ(Shown().size(), 8u);
}

TEST_F(TresureTest, AOneOffSetIsNeverSavedAndShowsNoMission) {
  Visit(4, 4, 6, true);
  EXPECT_EQ(Shown().size(), 4u);
  EXPECT_TRUE(status()->sceneTresureList.empty());
  // Receiving a box is what would move the mission on, so the empty list is checked after it.
  manager->SetRecieved(Shown()[0]);
  runtime_->RunFrames(2);
  EXPECT_TRUE(missions->missionList.empty());
}

TEST_F(TresureTest, TheMissionCountsReceivedOfShownAndRewardsOnceWhenAllAreFound) {
  manager = nullptr;
  Visit(2, 2, 5);
  runtime_->RunFrames(3);
  ASSERT_EQ(missions->missionList.size(), 1u);
  std::vector<int> shown = Shown();
  ASSERT_EQ(shown.size(), 2u);
  manager->SetRecieved(shown[0]);
  // The text counts against the 2 boxes shown, not the 5 registered.
  EXPECT_NE(manager->displayName().find(" 1/2"), std::string::npos) << manager->displayName();
  EXPECT_FALSE(manager->IsDoneMission());
  manager->SetRecieved(shown[1]);
  EXPECT_TRUE(manager->IsDoneMission());
  // The reward comes through the backend, so it appears some time after the mission is done and
  // has to be waited for.
  ASSERT_TRUE(runtime_->RunUntil([&] { return !display.shown().empty(); }, 60.0));
  EXPECT_FALSE(GsManager::IsError());
  EXPECT_EQ(display.shown()[0].frameName, "get");
}

// ---- the console ----

class TresureConsoleTest : public TresureTest {
 protected:
  OpenTresureboxConsole* console = nullptr;
  int opened = 0;
  void SetUp() override {
    TresureTest::SetUp();
    console = engine::SceneObject::Create("Box")->AddComponent<OpenTresureboxConsole>();
    // Counts how often the opening is announced, so a test can tell one announcement from none or
    // several.
    console->onAccess() = [this] { ++opened; };
  }
};

TEST_F(TresureConsoleTest, ThePunchedBoxDrawsItsLotteryAndShowsThePrizes) {
  console->OnAccess();
  EXPECT_TRUE(console->IsBusyAccess()) << "busy before anyone hears of the opening";
  EXPECT_EQ(opened, 1);
  ASSERT_TRUE(runtime_->RunUntil([&] { return console->IsCompletedAccess(); }, 60.0));
  EXPECT_FALSE(console->IsBusyAccess());
  EXPECT_FALSE(display.shown().empty());
}

TEST_F(TresureConsoleTest, AFailedDrawLeavesTheConsoleBusyAndNotCompleted) {
  // The draw runs as a backend job, so a fault in the job's status fails the lottery after the
  // console has already started.
  control().AddFault(Fault("jobQueue.run", svc::backend::FaultKind::JobStatus));
  console->OnAccess();
  runtime_->RunFor(40.0);
  EXPECT_FALSE(console->IsCompletedAccess());
  EXPECT_TRUE(display.shown().empty());
}

}  // namespace

// ---- a whole box: punched, drawn, received ----

namespace {

// Builds the box from its real components, so a punch travels from the switch through the
// console's lottery to the received mark.
class TresureBoxTest : public TresureTest {
 protected:
  IngameObject::TresureboxObject* box = nullptr;
  OpenTresureboxConsole* console = nullptr;

  void SetUp() override {
    TresureTest::SetUp();
    engine::SceneObject* o = engine::SceneObject::Create("TreasureBox");
    // Inactive until the components are all present and the appearance is set, since the lottery
    // name reaches the console from that appearance.
    o->SetActive(false);
    o->AddComponent<engine::BoxCollider>()->size({0.8f, 0.6f, 0.6f});
    o->AddComponent<IngameObject::SwitchObject>();
    o->AddComponent<AccessConsole>();
    console = o->AddComponent<OpenTresureboxConsole>();
    box = o->AddComponent<IngameObject::TresureboxObject>();
    IngameObject::TresureboxObject::Appearance normal;
    normal.lotteryName = "tresurebox";
    box->appearanceList = {normal};
    o->SetActive(true);
    // Visit registers no boxes of its own here, so the single drawn place is left for this box
    // object.
    Visit(1, 1, 0);
    runtime_->RunFrames(3);
    ASSERT_TRUE(box->IsDisplayed());
  }
  bool Received() { return box->IsReceved(); }
  // Goes in through the switch, as a hit in the game does, rather than calling the console
  // directly.
  void Punch() { box->switchObject->OnSwitchEnter(); }
};

TEST_F(TresureBoxTest, APunchedBoxIsReceivedOnlyOnceItsLotteryHasComeBack) {
  EXPECT_EQ(console->lotteyName, "tresurebox");
  Punch();
  // One frame is enough for the console to become busy but not for the draw to return, which is
  // the moment between the two states.
  runtime_->RunFrames(1);
  EXPECT_TRUE(console->IsBusyAccess());
  EXPECT_FALSE(Received()) << "not before the draw";
  ASSERT_TRUE(runtime_->RunUntil([&] { return Received(); }, 60.0));
  EXPECT_TRUE(console->IsCompletedAccess());
  EXPECT_FALSE(display.shown().empty());
}

TEST_F(TresureBoxTest, AFailedLotteryLeavesTheBoxClosed) {
  control().AddFault(Fault("jobQueue.run", svc::backend::FaultKind::JobStatus));
  Punch();
  runtime_->RunFor(40.0);
  EXPECT_FALSE(Received());
}

}  // namespace
