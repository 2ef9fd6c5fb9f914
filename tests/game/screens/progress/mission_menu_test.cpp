// The missions overlay driven as a player: the rows in state order with their buttons and
// progress, the tab badges, receiving a daily mission's reward and then the activity step it
// completes (the balance agreeing with the service), a failed receipt, and "play".
#include "screens_test_support.h"

#include "game/backend/core/gs_mission.h"
#include "game/presentation/ui_progress_bar.h"
#include "game/screens/progress/mission_menu.h"

namespace screentest {
namespace {

using Action = MissionMenu::TaskAction;

class MissionMenuTest : public OverlayScreensTest {
 protected:
  static constexpr const char* kDaily = "missionMenu/dailyPage/content/";
  static constexpr const char* kAchievements = "missionMenu/achievementsPage/content/";
  static GsMission& master() { return GsMission::instance(); }
  // The row names of a page's list, top to bottom.
  std::vector<std::string> Rows(const std::string& page) {
    std::vector<std::string> out;
    engine::SceneObject* content = ui->Find(page.substr(0, page.size() - 1));
    for (engine::Transform* t : content->transform()->children())
      if (t->gameObject()->activeSelf()) out.push_back(t->gameObject()->name());
    return out;
  }
  // "play", "receive" or "done": the one button a row shows.
  std::string RowButton(const std::string& row) {
    std::string shown;
    for (const char* b : {"play", "receive", "done"})
      if (ui->IsActive(row + "/buttons/" + b)) shown += shown.empty() ? b : std::string("+") + b;
    return shown;
  }
  std::optional<std::string> Badge(const char* tab) {
    const std::string path = std::string("missionMenu/tabs/") + tab + "/badge";
    if (!ui->IsActive(path)) return std::nullopt;
    return ui->ReadPlain(path + "/value");
  }
};

TEST_F(MissionMenuTest, RowsComeInStateOrderWithTheirButtonsAndProgress) {
  // More matches than the first two targets: those rows show the target on both sides.
  master().GetCounter("AchievementsMatchPlayCount")->value(60);
  ASSERT_TRUE(OpenOverlay("missionMenu"));
  EXPECT_TRUE(ui->IsActive("missionMenu/dailyPage"));
  EXPECT_FALSE(ui->IsActive("missionMenu/achievementsPage"));
  // The load's login completed one daily task: it comes first, the rest keep the backend's order.
  EXPECT_EQ(Rows(kDaily), (std::vector<std::string>{"daily_login", "daily_point_match", "daily_battle_match",
                                                     "daily_roulette", "daily_treasure"}));
  EXPECT_EQ(ui->ReadPlain(std::string(kDaily) + "daily_login/name"), "Log in today");
  ASSERT_TRUE(ui->SetToggle("missionMenu/tabs/achievements", true).ok());
  EXPECT_TRUE(ui->IsActive("missionMenu/achievementsPage"));
  EXPECT_FALSE(ui->IsActive("missionMenu/dailyPage"));
  EXPECT_EQ(Rows(kAchievements), (std::vector<std::string>{"match_play_10", "match_play_50", "match_play_100",
                                                            "trophy_10", "challenge_1000", "treasure_10"}));
  struct Case {
    const char* row;
    const char* progress;
    const char* button;
    bool secondReward;
  };
  for (const Case& c : {Case{"match_play_10", "10 / 10", "receive", false}, Case{"match_play_50", "50 / 50", "receive", false},
                        Case{"match_play_100", "60 / 100", "play", false}, Case{"treasure_10", "0 / 10", "play", false}}) {
    const std::string row = std::string(kAchievements) + c.row;
    EXPECT_EQ(ui->ReadPlain(row + "/progress/value"), c.progress) << c.row;
    EXPECT_EQ(RowButton(row), c.button) << c.row;
    EXPECT_TRUE(ui->IsActive(row + "/reward1")) << c.row;
    EXPECT_EQ(ui->IsActive(row + "/reward2"), c.secondReward) << c.row;
    EXPECT_FALSE(ui->IsInteractable(row + "/reward2")) << c.row;
  }
  runtime_->RunFor(3.0);  // the bars have filled
  auto* bar = ui->Find(std::string(kAchievements) + "match_play_50/progress")->GetComponent<UIProgressBar>();
  EXPECT_FLOAT_EQ(bar->currentValue(), 1.0f);
  EXPECT_EQ(Badge("achievements"), "2");
  EXPECT_EQ(Badge("daily"), "1");
}

TEST_F(MissionMenuTest, EveryShippedActivityStepHasItsSlot) {
  // The bar has four slots: the shipped master data's steps fill them in order, the last one at
  // the largest target, which drives the bar; no step is left without a slot.
  GsMission::GroupInfo* activity = master().GetGroup("DailyActivity");
  ASSERT_NE(activity, nullptr);
  ASSERT_LE(activity->taskList.size(), 4u) << "more activity steps than the bar's slots";
  ASSERT_TRUE(OpenOverlay("missionMenu"));
  for (size_t i = 0; i < 4; ++i) {
    const std::string slot = "missionMenu/activity/tasks/task" + std::to_string(i + 1);
    SCOPED_TRACE(slot);
    ASSERT_EQ(ui->IsActive(slot), i < activity->taskList.size());
    if (i < activity->taskList.size()) {
      EXPECT_EQ(ui->ReadPlain(slot + "/count/value"), std::to_string(activity->taskList[i].targetCount()));
    }
  }
  EXPECT_EQ(activity->taskList.back().targetCount(), 100) << "every daily mission done fills the bar";
}

TEST_F(MissionMenuTest, ADailyMissionAndTheActivityStepItCompletesAreReceived) {
  ASSERT_TRUE(OpenOverlay("missionMenu"));
  EXPECT_EQ(ui->ReadPlain("missionMenu/activity/activityPoint"), "0");
  EXPECT_FALSE(ui->IsActive("missionMenu/activity/tasks/task1/effect"));
  EXPECT_EQ(ui->ReadPlain("missionMenu/activity/tasks/task2/count/value"), "40");
  const std::string login = std::string(kDaily) + "daily_login";
  ASSERT_TRUE(ui->Click(login + "/buttons/receive").ok());
  ASSERT_TRUE(runtime_->RunUntil([&] { return ui->IsActive("missionMenu/giftDlg"); }, 10.0));
  EXPECT_FALSE(GsManager::IsError());
  EXPECT_EQ(RowButton(login), "done");
  ASSERT_TRUE(CloseGift("missionMenu/giftDlg"));
  // The reward's activity points completed the first step: the bar, the slot and the badge say so.
  EXPECT_EQ(ui->ReadPlain("missionMenu/activity/activityPoint"), "20");
  EXPECT_TRUE(ui->IsActive("missionMenu/activity/tasks/task1/effect"));
  EXPECT_EQ(Badge("daily"), "1");

  const int coins = Coins();
  ASSERT_TRUE(ui->Click("missionMenu/activity/tasks/task1").ok());
  ASSERT_TRUE(runtime_->RunUntil([&] { return ui->IsActive("missionMenu/giftDlg"); }, 10.0));
  EXPECT_NE(ui->ReadPlain("missionMenu/giftDlg/Panel/Message")->find("20"), std::string::npos);
  ASSERT_TRUE(CloseGift("missionMenu/giftDlg"));
  EXPECT_TRUE(ui->IsActive("missionMenu/activity/tasks/task1/done"));
  EXPECT_FALSE(ui->IsActive("missionMenu/activity/tasks/task1/effect"));
  EXPECT_EQ(Badge("daily"), std::nullopt);
  EXPECT_EQ(Coins(), coins + 20);
  ExpectBalanceAgrees();

  // A step not reached opens its reward's description and receives nothing.
  ASSERT_TRUE(ui->Click("missionMenu/activity/tasks/task2").ok());
  runtime_->RunFrames(2);
  EXPECT_TRUE(ui->IsActive("missionMenu/giftDlg"));
  ASSERT_TRUE(CloseGift("missionMenu/giftDlg"));
  EXPECT_FALSE(master().GetTask("DailyActivity", "activity_40")->isReceived);
}

TEST_F(MissionMenuTest, AFailedReceiptLeavesTheRowAsItWas) {
  ASSERT_TRUE(OpenOverlay("missionMenu"));
  const int coins = Coins();
  control().AddFault(Fault("mission.receiveRewards", svc::backend::FaultKind::Declared));
  const std::string login = std::string(kDaily) + "daily_login";
  ASSERT_TRUE(ui->Click(login + "/buttons/receive").ok());
  ASSERT_TRUE(runtime_->RunUntil([&] { return GsManager::IsError(); }, 20.0));
  runtime_->RunFrames(5);
  EXPECT_TRUE(DialogShown());
  EXPECT_FALSE(ui->IsActive("missionMenu/giftDlg"));
  EXPECT_EQ(RowButton(login), "receive");
  EXPECT_EQ(Badge("daily"), "1");
  EXPECT_EQ(Coins(), coins);
}

TEST_F(MissionMenuTest, PlayHandsTheCounterPlaceToTheHomeHubAndCloses) {
  struct Case {
    const char* counter;
    Action action;
  };
  for (const Case& c : {Case{"DailyFoundTreasureCount", Action::Park}, Case{"AchievementsTreasureCount", Action::Park},
                        Case{"DailyRouletteCount", Action::DailyRoulette}, Case{"DailyBattleMatchCount", Action::BattleMatch},
                        Case{"DailyPointMatchCount", Action::PointMatch}, Case{"AchievementsMatchPlayCount", Action::PointMatch},
                        Case{"AchievementsTrophyCount", Action::PointMatch}, Case{"AchievementsChallengeScore", Action::None},
                        Case{"DailyLoginCount", Action::None}})
    EXPECT_EQ(MissionMenu::GetTaskAction(c.counter), c.action) << c.counter;

  std::vector<Action> heard;
  MissionMenu::homeTaskAction = [&](Action a) { heard.push_back(a); };
  ASSERT_TRUE(OpenOverlay("missionMenu"));
  ASSERT_TRUE(ui->SetToggle("missionMenu/tabs/achievements", true).ok());
  ASSERT_TRUE(ui->Click(std::string(kAchievements) + "challenge_1000/buttons/play").ok());
  runtime_->RunFrames(3);
  MissionMenu::homeTaskAction = nullptr;
  EXPECT_EQ(heard, std::vector<Action>{Action::None});
  EXPECT_FALSE(ui->Exists("missionMenu"));
}

}  // namespace
}  // namespace screentest
