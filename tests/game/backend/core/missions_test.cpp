// Missions against the backend service: completion notices, receipt of rewards mirrored
// locally and equal to the service after a re-read, the stepped progress, and a failed receipt.
#include "backend_core_test_support.h"
#include "game/backend/core/gs_mission.h"
#include "game/playerdata/product_item_obj.h"

namespace bctest {
namespace {

using Gs2Data::GiftModel;
using Gs2Data::GiftType;

// Every test here starts from a finished load, so the daily login is already counted and its task
// is complete but its reward is not yet received.
class MissionTest : public BackendCoreTest {
 protected:
  void SetUp() override {
    ASSERT_NE(MakeManager(), nullptr);
    ASSERT_TRUE(LoginAndLoad());
  }
  static GsMission& master() { return GsMission::instance(); }
};

TEST_F(MissionTest, TheLoadReadsModelsAndTheDailyLoginCompletesItsTaskOnce) {
  ASSERT_NE(master().GetGroup("DailyMission"), nullptr);
  ASSERT_NE(master().GetGroup("Season2"), nullptr);
  EXPECT_EQ(master().GetSeasonGroup(), master().GetGroup("Season2"));
  EXPECT_NE(GsMission::instanceSingle().GetGroup("levelClear"), nullptr);
  GsMission::TaskInfo* login = master().GetTask("DailyMission", "daily_login");
  ASSERT_NE(login, nullptr);
  // The load's daily login counted it on the backend and locally.
  EXPECT_EQ(login->count(), 1);
  EXPECT_TRUE(login->IsComplated());
  EXPECT_TRUE(login->IsComplatedNotice);
  ASSERT_NE(login->reward(), nullptr);
  // The reward of this task is a rise of another mission counter and not an item, which is how
  // receiving it can complete a task in the activity group.
  EXPECT_EQ(login->rewardType(), GiftType::MissionCounter);
  EXPECT_EQ(master().GetGroup("DailyMission")->GetComplatedCount(), 1);

  // Two tasks of one counter completing at once are announced once each, and only once.
  std::vector<std::string> announced;
  // The handler writes to a local vector by reference, so it has to be removed by its token before
  // the vector goes out of scope.
  auto token = master().onTaskComplated.Add([&](GsMission::TaskInfo& t) { announced.push_back(t.taskName()); });
  // One assignment to 50 announces three tasks, and the comparison fixes their order as well as
  // their names. Raising the counter to 51 afterwards must add nothing to the list.
  master().GetCounter("AchievementsMatchPlayCount")->value(50);
  EXPECT_EQ(announced, (std::vector<std::string>{"match_play_10", "match_play_50", "unlock_skin"}));
  master().GetCounter("AchievementsMatchPlayCount")->AddValue(1);
  EXPECT_EQ(announced.size(), 3u);
  master().onTaskComplated.Remove(token);
}

TEST_F(MissionTest, ReceivingRewardsMirrorsThemAndAgreesWithTheService) {
  const int coinsBefore = Coins();
  std::vector<std::string> received;
  // The subscription comes before the first receipt, so the final list holds both receipts in the
  // order they were made.
  auto token = master().onTaskReceiveRewards.Add([&](GsMission::TaskInfo& t) { received.push_back(t.taskName()); });
  GsMission::TaskInfo* login = master().GetTask("DailyMission", "daily_login");
  ASSERT_TRUE(Run(login->RecieveReward()));
  ASSERT_FALSE(GsManager::IsError());
  EXPECT_TRUE(master().GetTask("DailyMission", "daily_login")->isReceived);
  // A receipt has to give back whatever busy count it took, or the count would stay above 0 after
  // the routine has ended.
  EXPECT_EQ(m()->busyCount(), 0);
  // The reward raised the activity points, which completes the first activity step.
  EXPECT_EQ(master().GetCounter("DailyActivityPoint")->value(), 20);
  GsMission::GroupInfo* activity = master().GetGroup("DailyActivity");
  EXPECT_EQ(activity->GetComplatedCount(), 1);

  std::vector<GiftModel> shown;
  // The display gets a completion callback along with each gift. Calling it straight away keeps
  // the receipt from waiting on a window that this test does not have.
  GsMission::GiftDisplay display = [&](const GiftModel& g, std::function<void()> done) {
    shown.push_back(g);
    done();
  };
  ASSERT_TRUE(Run(master().RecieveRewardAll(activity, display)));
  ASSERT_FALSE(GsManager::IsError());
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], GiftModel(GiftType::Coin, GiftModel::itemName_coin, 20));
  EXPECT_EQ(Coins(), coinsBefore + 20);
  // The local total was raised by mirroring the reward, so it is compared with the amount the
  // service itself holds. With 100 coins before, both would be 120.
  EXPECT_EQ(ServiceCoins(), Coins());
  // The count covers tasks that are complete and not yet received: it was 1 with the counter at
  // 20, and falls to 0 after the receipt although the counter is still at 20.
  EXPECT_EQ(activity->GetComplatedCount(), 0);
  EXPECT_EQ(activity->GetNextRewardTask()->taskName(), "activity_40");
  EXPECT_EQ(received, (std::vector<std::string>{"daily_login", "activity_20"}));
  master().onTaskReceiveRewards.Remove(token);

  // A re-read brings the same state back from the service.
  ASSERT_TRUE(Run(master().UpdateCounters()));
  // Both reads are needed: the counter values and the received marks are refreshed by separate
  // calls.
  ASSERT_TRUE(Run(master().UpdateComplates()));
  EXPECT_EQ(master().GetCounter("DailyActivityPoint")->value(), 20);
  EXPECT_TRUE(master().GetTask("DailyActivity", "activity_20")->isReceived);
  EXPECT_TRUE(master().GetTask("DailyMission", "daily_login")->isReceived);
  EXPECT_FALSE(master().GetTask("DailyActivity", "activity_40")->isReceived);
  // Daily counters expire at the next midnight, achievements never.
  EXPECT_EQ(master().GetCounter("DailyActivityPoint")->expiresAt(), kStart + 24 * 3600 * 1000LL);
  GsMission::MissionCounter never;
  // UpdateDate works out the expiry from the model alone, so a fresh counter is enough. An expiry
  // of 0 stands for never, as with the notReset rule.
  never.UpdateDate(master().GetCounterModel("AchievementsMatchPlayCount"));
  EXPECT_EQ(never.expiresAt(), 0);
}

TEST_F(MissionTest, AFailedReceiptAppliesNothing) {
  const int coinsBefore = Coins();
  // With 20 points the first activity task is complete locally, so the receipt has something to
  // ask the service for and meets the fault.
  master().GetCounter("DailyActivityPoint")->value(20);
  control().AddFault(Fault("mission.receiveRewards", svc::backend::FaultKind::Declared));
  // The result of Run is left unchecked, since the error dialog is expected to be open and may
  // keep the routine from ending within the 10 seconds.
  Run(master().GetTask("DailyActivity", "activity_20")->RecieveReward(), 10.0);
  EXPECT_TRUE(GsManager::IsError());
  EXPECT_TRUE(DialogShown());
  EXPECT_FALSE(master().GetTask("DailyActivity", "activity_20")->isReceived);
  EXPECT_EQ(Coins(), coinsBefore);
}

TEST_F(MissionTest, AReceiptTheServiceAlreadyHadGrantsNothingTwice) {
  master().GetCounter("DailyActivityPoint")->value(20);
  GsMission::TaskInfo* task = master().GetTask("DailyActivity", "activity_20");
  // Receiving daily_login raises the activity points on the service too, so that the service can
  // accept the receipt of activity_20 that follows.
  ASSERT_TRUE(Run(master().GetTask("DailyMission", "daily_login")->RecieveReward()));
  ASSERT_TRUE(Run(task->RecieveReward()));
  // The amount is taken after the first grant, so a second grant of 20 coins would show in the
  // comparison below.
  const int coins = Coins();
  // As after a receipt on another device: the local record still says not received.
  task->isReceived = false;
  ASSERT_TRUE(Run(task->RecieveReward()));
  EXPECT_FALSE(GsManager::IsError());
  EXPECT_FALSE(DialogShown());
  EXPECT_TRUE(task->isReceived);
  EXPECT_EQ(Coins(), coins);
  EXPECT_EQ(ServiceCoins(), coins);
  EXPECT_EQ(m()->busyCount(), 0);
}

TEST_F(MissionTest, LookupsAndSteppedProgress) {
  EXPECT_EQ(master().GetCounter("NoSuchCounter"), nullptr);
  // The size is taken between two failed lookups to show that asking for an unknown name does not
  // add an entry to the list.
  const std::size_t counters = master().counterList()->size();
  EXPECT_EQ(master().GetCounter("NoSuchCounter"), nullptr);
  EXPECT_EQ(master().counterList()->size(), counters);
  EXPECT_EQ(GsMission::GetInstance("single"), &GsMission::instanceSingle());
  EXPECT_EQ(GsMission::GetInstance("nothing"), nullptr);
  EXPECT_EQ(master().GetTask("DailyActivity", "nothing"), nullptr);

  // Season2_rank3 needs 3 after a step of 2.
  GsMission::TaskInfo* rank3 = master().GetTask("Season2", "Season2_rank3");
  ASSERT_NE(rank3, nullptr);
  EXPECT_EQ(rank3->prevTargetCount(), 2);
  EXPECT_EQ(master().GetTask("Season2", "Season2_rank2")->prevTask(), nullptr);
  GsMission::MissionCounter* season = master().GetCounter("SeasonPoint_Season2");
  ASSERT_NE(season, nullptr);
  struct Row {
    int count;
    float sub;
  };
  // The values fit (count - 2) / (3 - 2) held at 0 from below: a count of 1 would give -1 and
  // becomes 0, 2 gives 0, and 3 gives 1.
  for (const Row& r : {Row{1, 0.0f}, Row{2, 0.0f}, Row{3, 1.0f}}) {
    season->value(r.count);
    EXPECT_FLOAT_EQ(rank3->subProgress(), r.sub) << r.count;
  }
  EXPECT_TRUE(rank3->IsChallengePeriod());
  EXPECT_FALSE(master().GetTask("Season1", "Season1_rank2")->IsChallengePeriod());

  auto request = GsMission::GetReceiveByUserIdRequest("Gs2Mission:ReceiveByUserId",
                                                      R"({"missionGroupName":"Unlock","missionTaskName":"unlock_skin"})");
  ASSERT_TRUE(request);
  EXPECT_EQ(request->missionTaskName, "unlock_skin");
  EXPECT_FALSE(GsMission::GetReceiveByUserIdRequest("Gs2Limit:CountUpByUserId", "{}"));
}

}  // namespace
}  // namespace bctest
