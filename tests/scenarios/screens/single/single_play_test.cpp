// Single play from the home hub: the level list and its locks, a level chosen and played on its
// stage (the local player put on the goal, no computer players), the result overlay reporting
// stars and the best time to the backend, the stage's star rewards, the level dialog's buttons
// and the development aids that exist only in debug builds.
#include "tests/game/screens/title_home_test_support.h"

#include "engine/text/format.h"
#include "game/core/localization_string.h"
#include "game/actor/actor_controller.h"
#include "game/actor/actor_mover.h"
#include "game/backend/core/gs_formation.h"
#include "game/backend/core/gs_job.h"
#include "game/backend/core/gs_mission.h"
#include "game/ingame/ingame_lobby.h"
#include "game/ingame/ingame_manager.h"
#include "game/network/ingame_mode.h"
#include "game/presentation/scene_loader.h"
#include "game/room_hub/lobby_main_connect.h"
#include "game/screens/single/single_select_menu.h"
#include "game/screens/single/star_display.h"

namespace sctest {
namespace {

using Project::Networking::LobbyMainConnect;

// The goal spot of the square, the stage of level 1.
const engine::Vector3 kSquareGoal(7.0f, 0.2f, 7.0f);

class SinglePlayTest : public ScreensTest {
 protected:
  static std::string Level(int n) { return engine::text::Format("SingleSelectMenu/levelRoot/content/page1/levelList/level{0}", n); }
  static std::string SelectDlg(const std::string& part) { return "SingleSelectMenu/levelDlg/Panel/" + part; }
  static std::string ResultDlg(const std::string& part) { return "SingleResultMenu/levelDlg/Panel/" + part; }
  static std::string Rewards(const std::string& part) { return "SingleSelectMenu/stageRewards/" + part; }
  static SingleSelectMenu* Menu() { return engine::FindObjectOfType<SingleSelectMenu>(); }
  static SingleLevelData& Progress() { return *GsFormation::singleClearData(); }
  static std::string UI(const char* key) { return LocalizationString::GetUIText(key); }

  // A new player's way to the level list: title, home, "play", single play.
  // `debug`: a development build from the home hub on (its debug switch decides the aids).
  void ToLevelList(bool debug = false) {
    FirstStartToHome("Mika");
    if (debug) SetVersion("0.9.0");
    Tap("HomeScreen/play");
    Tap("HomeScreen/selects/GameModeSelect/modeMenu/Content/single");
    ASSERT_TRUE(Until([&] { return Active(Level(1)) && ui.IsInteractable(Level(1)) && Menu(); })) << "no level list";
    runtime_->RunFrames(2);
  }
  // "play" in the open level dialog, then the local player walks onto the goal as soon as the
  // round runs; ends when the result offers its buttons.
  void PlayToGoal(engine::Vector3 goal) {
    StartLevel();
    ReachGoal(goal);
  }
  void StartLevel() {
    Tap(SelectDlg("buttons/play"));
    ASSERT_TRUE(Until([] {
      IngameManager* m = IngameManager::instance();
      return m && m->isReady() && ActorController::instance();
    })) << "the level's round never ran";
  }
  void ReachGoal(engine::Vector3 goal) {
    ActorController::instance()->mover->SetPosition(goal);
    ASSERT_TRUE(Until([&] { return Active(ResultDlg("buttons/retry")); })) << "no result";
  }

  // ---- the backend's records of the player ----
  GsJson State() { return control().Inspect(gs2()->userId()); }
  // Level records of the stored form "stages" (empty when never stored).
  GsJson StoredLevels() {
    const GsJson state = State();
    for (const auto& row : state["forms"]) {
      if (row[0] != "stages") continue;
      GsJson slots = GsJson::parse(row[2].get<std::string>());
      for (const auto& s : slots)
        if (s.value("PropertyId", "") == SingleLevelData::slotPropertyId)
          return GsJson::parse(s.value("Metadata", std::string("{}"))).value("levels", GsJson::array());
    }
    return GsJson::array();
  }
  int ServiceCounter(const std::string& name) {
    const GsJson state = State();
    for (const auto& row : state["missions"])
      if (row[0] == "single" && row[1] == name) return std::stoi(row[2].get<std::string>());
    return 0;
  }
  bool ServiceReceived(const std::string& task) {
    const GsJson state = State();
    for (const auto& row : state["received"])
      if (row[0] == "single" && row[2] == task) return true;
    return false;
  }
  // Stored clear data that carries level records.
  int ClearTimeSends() {
    int n = 0;
    for (const std::string& body : recorder_->Bodies("formation", "setFormByUserId"))
      if (body.find("clearTimeMs") != std::string::npos) ++n;
    return n;
  }
  static LobbyMainConnect::ScoreStatus* SelfScore() {
    LobbyMainConnect* room = LobbyMainConnect::instance();
    LobbyMainConnect::EntryPlayer* self = room ? room->SelfEntry() : nullptr;
    return self ? &self->scoreStatus : nullptr;
  }
};

TEST_F(SinglePlayTest, ANewPlayerPlaysLevelOneAndItsBestTimeIsStoredOnce) {
  ToLevelList();
  // Level 1 open, the rest locked; no stars and no time yet.
  EXPECT_FALSE(Active(Level(1) + "/lock"));
  for (int n : {2, 9, 15}) {
    EXPECT_TRUE(Active(Level(n) + "/lock")) << n;
    EXPECT_FALSE(ui.IsInteractable(Level(n))) << n;
  }
  EXPECT_FALSE(Active(Level(1) + "/time"));
  EXPECT_EQ(Plain(Level(4) + "/name"), "4");
  EXPECT_EQ(Plain("SingleSelectMenu/title"), UI("stage") + " 1");

  Tap(Level(1));
  EXPECT_TRUE(Active(SelectDlg("header/none")));
  EXPECT_EQ(Plain(SelectDlg("header/none/levelName")), UI("stage") + " 1-1");
  EXPECT_TRUE(Active(SelectDlg("data/noPlay")));
  EXPECT_TRUE(Active(SelectDlg("buttons/play")));
  EXPECT_FALSE(Active(SelectDlg("buttons/retry")));
  EXPECT_EQ(Plain(SelectDlg("reward/count")), "x 10");

  PlayToGoal(kSquareGoal);
  ASSERT_NE(SelfScore(), nullptr);
  const std::int64_t timeMs = SelfScore()->totalTimeMs;
  EXPECT_GT(timeMs, 0);
  EXPECT_EQ(SelfScore()->totalFallCount, 0);
  // A clear well within 90 s without a fall: all three stars, the "complate" header.
  EXPECT_TRUE(Active(ResultDlg("header/complate")));
  EXPECT_TRUE(Active(ResultDlg("data/play/now")));
  EXPECT_EQ(ui.ReadRaw(ResultDlg("data/play/now/value")), Gs2Data::ClearData::TimeString(timeMs, 35));
  EXPECT_EQ(ui.ReadRaw(ResultDlg("data/play/best/value")), Gs2Data::ClearData::TimeString(timeMs, 20)) << "a first best";
  EXPECT_TRUE(Active(ResultDlg("buttons/next")));
  EXPECT_FALSE(Active(ResultDlg("buttons/continue")));
  EXPECT_TRUE(Active(ResultDlg("back2")));
  ASSERT_TRUE(Until([&] { return Active(ResultDlg("stars/3/on")); }, 5.0));
  ASSERT_TRUE(Until([&] { return Active(ResultDlg("reward/done")); }, 5.0)) << "the level's reward was received";

  // The backend holds the stars, the level's reward receipt and the time.
  EXPECT_EQ(ServiceCounter("level1"), 7);
  EXPECT_EQ(ServiceCounter("stage1_star"), 3);
  EXPECT_TRUE(ServiceReceived("level1"));
  const GsJson levels = StoredLevels();
  ASSERT_EQ(levels.size(), 1u) << levels.dump();
  EXPECT_EQ(levels[0].value("level", 0), 1);
  EXPECT_EQ(levels[0].value("clearTimeMs", std::int64_t{0}), timeMs);
  EXPECT_EQ(ClearTimeSends(), 1);

  // Back to the list: level 2 opens, level 1 shows its time and stars.
  Tap(ResultDlg("back2"));
  ASSERT_TRUE(Until([&] { return Menu() && Active(Level(2)) && ui.IsInteractable(Level(2)); })) << "no list again";
  runtime_->RunFrames(2);
  EXPECT_FALSE(Active(Level(2) + "/lock"));
  EXPECT_TRUE(Active(Level(3) + "/lock"));
  EXPECT_TRUE(Active(Level(1) + "/time"));
  EXPECT_TRUE(Active(Level(1) + "/stars/3/on"));
  EXPECT_EQ(ClearTimeSends(), 1) << "the list sends nothing new";
}

TEST_F(SinglePlayTest, ALevelChosenRightAfterAMatchsResultsStartsItsRound) {
  FirstStartToHome("Mika");
  // A point match of 15 just played offline (once the home's look for rooms is over); its results
  // go home.
  ASSERT_TRUE(Until([] { return !LobbyMainConnect::instance(); }));
  IngameConfig::gameMode = IngameMode::PointMatch;
  LobbyMainConnect* match = IngameLobby::CreateOfflineRoom(gs2()->userId());
  ASSERT_NE(match, nullptr);
  IngameLobby::FillComputerPlayers(*match, 15);
  int rank = 1;
  for (const auto& e : match->entryPlayers) {
    e->scoreStatus.rank = e->scoreStatus.roundRank = rank;
    e->scoreStatus.AddRoundScore(1, 30 - rank, rank);
    ++rank;
  }
  match->roomStatus.roundCount = 3;
  SceneLoader::LoadScene(SceneNames::_victoryStandPoint);
  const std::string back = "ResultScreen/SystemUI/back";
  ASSERT_TRUE(Until([&] { return Active(back) && ui.IsInteractable(back); }, 120.0)) << "no way home\n" << LastLog();
  Tap(back);
  ASSERT_TRUE(Until([&] { return HomeReady() && ui.IsInteractable("HomeScreen/play"); })) << "never home";
  // Straight on to a single level, while the home still looks for rooms to show.
  Tap("HomeScreen/play");
  Tap("HomeScreen/selects/GameModeSelect/modeMenu/Content/single");
  ASSERT_TRUE(Until([&] { return Active(Level(1)) && ui.IsInteractable(Level(1)) && Menu(); })) << "no level list";
  runtime_->RunFrames(2);
  Tap(Level(1));
  ASSERT_NO_FATAL_FAILURE(StartLevel()) << LastLog();
  LobbyMainConnect* room = LobbyMainConnect::instance();
  ASSERT_NE(room, nullptr);
  EXPECT_TRUE(room->inRoom());
  EXPECT_EQ(room->joinedEntryCount(), 1) << "the level's room holds only the player";
  ReachGoal(kSquareGoal);
}

TEST_F(SinglePlayTest, ASlowerClearKeepsTheStoredBestAndSendsNoClearData) {
  ToLevelList();
  // A best of 1 ms stands already: no play reaches the goal faster.
  ASSERT_TRUE(Progress().SetClearData(1, 1));
  Tap(Level(1));
  EXPECT_TRUE(Active(SelectDlg("data/played")));
  EXPECT_EQ(Plain(SelectDlg("data/played/best/value")), "0:00.001");
  StartLevel();  // leaving the list sends the read page with the record
  const int before = ClearTimeSends();
  runtime_->RunFor(0.5);
  ReachGoal(kSquareGoal);
  EXPECT_EQ(ClearTimeSends(), before);
  ASSERT_NE(SelfScore(), nullptr);
  EXPECT_GT(SelfScore()->totalTimeMs, 1);
  EXPECT_EQ(Progress().GetClearData(1)->clearTimeMs, 1);
  EXPECT_EQ(Plain(ResultDlg("data/play/best/value")), "0:00.001");
}

TEST_F(SinglePlayTest, ViewingTheUnreadPageSendsTheClearDataOnceWhenLeaving) {
  ToLevelList();
  EXPECT_TRUE(Menu()->isGsDirty);
  EXPECT_FALSE(Active("SingleSelectMenu/pagination/page1/new"));
  const int before = recorder_->Count("formation", "setFormByUserId");
  Tap("SingleSelectMenu/back");
  ASSERT_TRUE(Until([&] { return HomeReady(); })) << "never home";
  EXPECT_EQ(recorder_->Count("formation", "setFormByUserId"), before + 1);
  EXPECT_TRUE(Progress().IsReadPage(0));
}

TEST_F(SinglePlayTest, StageRewardsOpenAtTwentyAndFortyFiveStars) {
  ToLevelList();
  SingleSelectMenu* menu = Menu();
  GsMission::MissionCounter* stars = GsMission::instanceSingle().GetCounter("stage1_star");
  ASSERT_NE(stars, nullptr);
  struct Case {
    int stars;
    bool first, second;
  };
  for (const Case& c : {Case{19, false, false}, Case{20, true, false}, Case{44, true, false}, Case{45, true, true}}) {
    SCOPED_TRACE(c.stars);
    stars->_value = c.stars;
    menu->UpdateReward(1);
    EXPECT_EQ(Active(Rewards("reward20/lock")), !c.first);
    EXPECT_EQ(Active(Rewards("reward20/effect")), c.first);
    EXPECT_EQ(Active(Rewards("star20/on")), c.first);
    EXPECT_EQ(Active(Rewards("reward45/lock")), !c.second);
    EXPECT_EQ(Active(Rewards("star45/on")), c.second);
    EXPECT_EQ(Plain(Rewards("starCount")), engine::text::Format("{0}/45", c.stars));
  }
  // A locked reward explains itself.
  stars->_value = 0;
  menu->UpdateReward(1);
  Tap(Rewards("reward45"));
  ASSERT_TRUE(Until([&] { return Active("SingleSelectMenu/MessageDialog/Panel"); }, 5.0));
  EXPECT_EQ(Plain("SingleSelectMenu/MessageDialog/Panel/Message"), engine::text::Format(UI("singleRewardHelp"), 45));
  Tap("SingleSelectMenu/MessageDialog/Panel/Buttons/ok");

  // Seven levels with three stars on the backend: the first reward is received there.
  for (int level = 1; level <= 7; ++level) ASSERT_TRUE(Run(m()->job.SetSingleLevelAchievement(level, 7)));
  EXPECT_EQ(ServiceCounter("stage1_star"), 21);
  menu->UpdateReward(1);
  Tap(Rewards("reward20"));
  ASSERT_TRUE(Until([&] { return ui.IsInteractable("SingleSelectMenu/giftDlg/Panel/Buttons/ok"); }, 10.0));
  Tap("SingleSelectMenu/giftDlg/Panel/Buttons/ok");
  EXPECT_TRUE(ServiceReceived("stage1_20"));
  EXPECT_TRUE(Active(Rewards("reward20/done")));
  EXPECT_FALSE(ui.IsInteractable(Rewards("reward20")));
  EXPECT_FALSE(ServiceReceived("stage1_45"));
}

TEST_F(SinglePlayTest, ResultButtonsFollowTheStoredStarsAndTheLastLevel) {
  ToLevelList();
  PlayLevelDlg* dlg = Menu()->levelDlg.get();
  ASSERT_NE(dlg, nullptr);
  dlg->gameObject()->SetActive(true);
  struct Case {
    int level;
    int stored;
    bool next, retry, cont;
  };
  for (const Case& c : {Case{1, 0, false, true, true}, Case{1, 1, true, true, false}, Case{14, 7, true, true, false},
                        Case{15, 7, false, true, false}, Case{15, 0, false, true, true}}) {
    SCOPED_TRACE(engine::text::Format("level {0} stars {1}", c.level, c.stored));
    GsMission::instanceSingle().GetCounter(SingleLevelData::GetLevelCounterName(c.level))->_value = c.stored;
    dlg->Display(c.level, PlayLevelDlg::FrameMode::ResultFailed);
    EXPECT_TRUE(Active(SelectDlg("header/failed")));
    dlg->UpdateDisplay(c.level);
    dlg->DisplayResultButton();
    EXPECT_EQ(Active(SelectDlg("buttons/next")), c.next);
    EXPECT_EQ(Active(SelectDlg("buttons/retry")), c.retry);
    EXPECT_EQ(Active(SelectDlg("buttons/continue")), c.cont);
    EXPECT_FALSE(Active(SelectDlg("buttons/play")));
    EXPECT_TRUE(Active(SelectDlg("back2")));
  }
  // The pause shows back, retry and give-up.
  dlg->Display(3, PlayLevelDlg::FrameMode::Pause);
  EXPECT_TRUE(Active(SelectDlg("back")));
  EXPECT_TRUE(Active(SelectDlg("buttons/retire")));
  EXPECT_FALSE(Active(SelectDlg("buttons/play")));
}

TEST_F(SinglePlayTest, StarsCountTheClearTheTimeLimitAndFalls) {
  struct Case {
    bool clear;
    std::int64_t timeMs;
    int falls;
    int stars;
  };
  for (const Case& c : {Case{true, 90000, 0, 7}, Case{true, 90001, 0, 5}, Case{true, 30000, 1, 3},
                        Case{true, 120000, 2, 1}, Case{false, 10000, 0, 0}}) {
    EXPECT_EQ(PlayLevelDlg::StarsOf(c.clear, c.timeMs, c.falls), c.stars) << c.timeMs << " " << c.falls;
  }
}

TEST_F(SinglePlayTest, TwoStarsWonAtOnceLightHalfASecondApart) {
  ToLevelList();
  auto* stars = ui.Find(SelectDlg("stars"))->GetComponent<StarDisplay>();
  ASSERT_NE(stars, nullptr);
  Tap(Level(1));
  stars->SetStars(1, false, 0.0f);
  EXPECT_FLOAT_EQ(stars->SetStars(7, true, 0.5f), 1.5f);
  EXPECT_EQ(stars->currentFlags, 1);
  runtime_->RunFor(0.6);
  EXPECT_TRUE(Active(SelectDlg("stars/2/on")));
  EXPECT_FALSE(Active(SelectDlg("stars/3/on")));
  runtime_->RunFor(0.5);
  EXPECT_TRUE(Active(SelectDlg("stars/3/on")));
}

TEST_F(SinglePlayTest, TheLockAidsExistOnlyInDebugBuilds) {
  ToLevelList();  // a release version
  EXPECT_FALSE(Active("SingleSelectMenu/lock"));
  EXPECT_FALSE(Active("SingleSelectMenu/unlock"));
  Menu()->OnUnlock();
  runtime_->RunFrames(2);
  EXPECT_TRUE(Progress().levels.empty()) << "no 0 ms record in a release build";
  EXPECT_TRUE(Active(Level(2) + "/lock"));
  Tap("SingleSelectMenu/back");
  ASSERT_TRUE(Until([&] { return HomeReady(); }));
  EXPECT_EQ(ClearTimeSends(), 0);
}

TEST_F(SinglePlayTest, InADebugBuildTheAidsOpenAndLockEveryLevel) {
  ToLevelList(true);
  ASSERT_TRUE(Active("SingleSelectMenu/unlock"));
  Tap("SingleSelectMenu/unlock");
  runtime_->RunFrames(2);
  EXPECT_TRUE(ui.IsInteractable(Level(15)));
  EXPECT_EQ(Progress().levels.size(), 15u);
  Tap("SingleSelectMenu/lock");
  runtime_->RunFrames(2);
  EXPECT_FALSE(ui.IsInteractable(Level(2)));
  EXPECT_TRUE(Progress().levels.empty());
}

}  // namespace
}  // namespace sctest
