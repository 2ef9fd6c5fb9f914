// Job scripts against the backend service: the exact argument JSON of every script (key order
// included), the local effect of each result, and a job an interrupted run left behind.
#include "tests/game/backend/core/backend_core_test_support.h"
#include "game/backend/core/gs_experience.h"
#include "game/backend/core/gs_mission.h"
#include "game/playerdata/collection_data.h"
#include "game/playerdata/item_obj.h"
#include "game/playerdata/user_items.h"

namespace bctest {
namespace {

class JobsTest : public BackendCoreTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(CollectionData::instance().LoadFrom((engine::Resources::contentRoot() / "catalogue").string()));
    ASSERT_NE(MakeManager(), nullptr);
    ASSERT_TRUE(LoginAndLoad());
    // What the inventory and mission wrappers of the backend services bind at their load.
    gem_ = CollectionData::instance().itemCollection.Find<ItemObj>("It1gEm0r");
    ASSERT_NE(gem_, nullptr);
    gem_->product.itemName = "gem_red";
    gem_->product.inventroyName = "Item";
    for (const char* c : {"DailyPointMatchCount", "DailyFoundTreasureCount", "AchievementsTreasureCount", "SeasonPoint_Season2"})
      gs2()->masterMission.counterModelList.push_back(Counter(c));
    for (int level = 1; level <= 15; ++level)
      gs2()->singleMission.counterModelList.push_back(Counter(SingleLevelData::GetLevelCounterName(level)));
    gs2()->singleMission.counterModelList.push_back(Counter("stage1_star"));
    GsExperience::EzStatus season;
    season.ExperienceName = "SeasonPoint";
    season.PropertyId = "Season2";
    season.RankValue = 1;
    season.RankCapValue = 30;
    gs2()->statusList.push_back(season);
    recorder_->Clear();
  }
  ~JobsTest() override { CollectionData::instance().LoadFrom((engine::Resources::contentRoot() / "catalogue").string()); }
  static GsMission::CounterModel Counter(const std::string& name) {
    GsMission::CounterModel c;
    c.counterName = name;
    return c;
  }
  // The argument texts of the last push, in job order.
  std::vector<std::string> PushedArgs() {
    auto bodies = recorder_->Bodies("jobQueue", "pushByUserId");
    std::vector<std::string> out;
    if (bodies.empty()) return out;
    auto j = GsJson::parse(bodies.back());
    for (const auto& job : j["jobs"]) out.push_back(job["args"].get<std::string>());
    return out;
  }
  std::string Me() const { return UserGs2::instance()->userId(); }
  ItemObj* gem_ = nullptr;
};

TEST_F(JobsTest, EveryScriptSendsItsArgumentsInTheirOrder) {
  const std::string me = Me();
  auto& job = m()->job;

  ASSERT_TRUE(Run(job.AcquireItem("gem_red", 10)));
  EXPECT_EQ(PushedArgs(), std::vector<std::string>{
      R"({"namespaceName":"master","userId":")" + me + R"(","itemName":"gem_red","acquireCount":10})"});
  EXPECT_EQ(UserItems::instance()->NbOfItem("It1gEm0r"), 10);

  ASSERT_TRUE(Run(job.AddMissionCounter("DailyPointMatchCount", 1)));
  EXPECT_EQ(PushedArgs(), std::vector<std::string>{
      R"({"namespaceName":"master","userId":")" + me + R"(","counterName":"DailyPointMatchCount","value":1})"});
  EXPECT_EQ(GsMission::instance().GetCounter("DailyPointMatchCount")->value(), 1);

  // 5000 is capped at 1000; the season is the current one.
  ASSERT_TRUE(Run(job.AddExp(5000, {})));
  EXPECT_EQ(PushedArgs(), std::vector<std::string>{
      R"({"namespaceName":"master","userId":")" + me +
      R"(","experienceName":"SeasonPoint","propertyId":"Season2","expValue":1000,"counterValue":0})"});
  GsExperience::EzStatus* season = GsExperience::instance().GetCurrentSeasonPoint();
  ASSERT_NE(season, nullptr);
  EXPECT_EQ(season->ExperienceValue, 1000);
  // The season counter never stays below the season rank.
  EXPECT_GE(GsMission::instance().GetCounter("SeasonPoint_Season2")->value(), season->RankValue);

  // Level 3 holds 0b011; a new third star sets 0b111 and recounts the stage's stars.
  GsMission::instanceSingle().GetCounter("level3")->value(0b011);
  ASSERT_TRUE(Run(job.SetSingleLevelAchievement(3, 0b100)));
  EXPECT_EQ(PushedArgs(), (std::vector<std::string>{
      R"({"namespaceName":"single","userId":")" + me + R"(","counterName":"level3","value":7})",
      R"({"namespaceName":"single","userId":")" + me + R"(","counterName":"stage1_star","value":3})"}));
  recorder_->Clear();
  ASSERT_TRUE(Run(job.SetSingleLevelAchievement(3, 0b001)));  // nothing new
  EXPECT_EQ(recorder_->Count("jobQueue", "pushByUserId"), 0);

  ASSERT_TRUE(Run(job.DrawTresureboxLottery({}, "tresurebox", 1)));
  EXPECT_EQ(PushedArgs(), (std::vector<std::string>{
      R"({"namespaceName":"master","userId":")" + me + R"(","lotteryName":"tresurebox","count":1})",
      R"({"namespaceName":"master","userId":")" + me + R"(","counterName":"DailyFoundTreasureCount","value":1})",
      R"({"namespaceName":"master","userId":")" + me + R"(","counterName":"AchievementsTreasureCount","value":1})"}));

  UserItems::instance()->FindItem("It1gEm0r")->consume(4);
  ASSERT_TRUE(Run(job.ConsumeItems("Item", &CollectionData::instance().itemCollection)));
  EXPECT_EQ(PushedArgs(), std::vector<std::string>{
      R"({"namespaceName":"master","userId":")" + me + R"(","inventoryName":"Item","items":[{"itemName":"gem_red","count":4}]})"});
  EXPECT_EQ(UserItems::instance()->NbOfItem("It1gEm0r"), 6);

  bool deleted = false;
  ASSERT_TRUE(Run(job.DeleteAccount([&deleted] { deleted = true; })));
  EXPECT_EQ(PushedArgs(), std::vector<std::string>{
      R"({"namespaceName":"account","userId":")" + me + R"("})"});
  EXPECT_TRUE(deleted);
  EXPECT_FALSE(GsManager::IsError());
  EXPECT_EQ(m()->busyCount(), 0);
}

TEST_F(JobsTest, AJobLeftInTheQueueReachesItsHandlerOnTheNextRun) {
  // An interrupted run: the job is pushed, the run never happens.
  auto entry = GsJob::CreateJobEntry("AcquireItem",
                                     GsJson{{"namespaceName", "master"}, {"userId", Me()}, {"itemName", "gem_red"},
                                            {"acquireCount", 5}},
                                     1);
  ASSERT_TRUE(entry);
  ASSERT_TRUE(Run(m()->job.Push({*entry})));
  EXPECT_EQ(UserItems::instance()->NbOfItem("It1gEm0r"), 0);
  // The next run of another routine executes it and hands it to the item handler.
  ASSERT_TRUE(Run(m()->job.AddMissionCounter("DailyPointMatchCount", 1)));
  EXPECT_EQ(UserItems::instance()->NbOfItem("It1gEm0r"), 5);
  EXPECT_EQ(GsMission::instance().GetCounter("DailyPointMatchCount")->value(), 1);
  EXPECT_GE(recorder_->Count("jobQueue", "run"), 2);
}

TEST_F(JobsTest, AFailedJobIsAnAssertionAndRunsAreASecondApart) {
  control().AddFault(Fault("jobQueue.run", svc::backend::FaultKind::JobStatus));
  m()->StartTask(m()->job.AcquireItem("gem_red", 3));
  runtime_->RunFrames(20);
  ASSERT_TRUE(DialogShown());
  EXPECT_EQ(dlg()->message(), UI("assertError"));
  EXPECT_EQ(ActiveButtons(), (std::vector<std::string>{"contact", "ok"}));
  EXPECT_EQ(UserItems::instance()->NbOfItem("It1gEm0r"), 0);
}

// Queue runs start one second apart: the time a run takes counts towards the second (a run
// answered in 0.3 s waits 0.7 s), and a run answered at once waits the whole second.
TEST_F(JobsTest, QueueRunsStartOneSecondApartWhateverARunTakes) {
  const double frame = 1.0 / 60.0;
  for (double runSeconds : {0.3, 0.0}) {
    SCOPED_TRACE(runSeconds);
    if (runSeconds > 0.0) {
      auto slow = Fault("jobQueue.run", svc::backend::FaultKind::Delay, 3);
      slow.seconds = runSeconds;
      control().AddFault(slow);
    }
    recorder_->Clear();
    // Three jobs in one push: the lottery draw and its two treasure counters.
    ASSERT_TRUE(Run(m()->job.DrawTresureboxLottery({}, "tresurebox", 1)));
    const std::vector<double> runs = recorder_->SentAt("jobQueue", "run");
    ASSERT_EQ(runs.size(), 3u);
    for (std::size_t i = 1; i < runs.size(); ++i) {
      EXPECT_GE(runs[i] - runs[i - 1], 1.0 - 1e-9) << "run " << i;
      EXPECT_LE(runs[i] - runs[i - 1], 1.0 + 2 * frame) << "run " << i << ": the run's own time was waited again";
    }
  }
}

TEST(JobNames, ScriptIdsAndStatuses) {
  EXPECT_EQ(GsJob::ScriptIdToName("bk:master:script:AcquireItem"), std::optional<std::string>("AcquireItem"));
  EXPECT_EQ(GsJob::ScriptIdToName("AcquireItem"), std::nullopt);
  GsJson run = {{"Item", {{"ScriptId", "bk:master:script:AddExp"}}},
                {"Result", {{"StatusCode", 200}, {"Result", R"({"rankValue":2})"}}}};
  EXPECT_FALSE(GsJob::IsErrorStatus(run));
  EXPECT_EQ((*GsJob::ToBody(run, "AddExp"))["rankValue"], 2);
  EXPECT_FALSE(GsJob::ToBody(run, "DrawLottery"));
  run["Result"]["StatusCode"] = 500;
  EXPECT_TRUE(GsJob::IsErrorStatus(run));
  EXPECT_FALSE(GsJob::ToBody(run, "AddExp"));
  EXPECT_TRUE(GsJob::GetPushByUserIdRequest("Gs2JobQueue:PushByUserId", R"({"jobs":[]})"));
  EXPECT_FALSE(GsJob::GetPushByUserIdRequest("Gs2Money:DepositByUserId", R"({"count":1})"));
}

}  // namespace
}  // namespace bctest
