// Job queue and scripts: push validation against jobs.json, FIFO runs, caps, failure status,
// injected job status, lost run answers, and account deletion.
#include "tests/services/backend/backend_fixture.h"

namespace bktest {
namespace {

using namespace svc::backend;

// Pushes script jobs for a player and runs them one call at a time, checking what each answer
// reports and what the player then holds. Job and Acquire build the job, Push queues an array of
// them, and Run takes the oldest waiting job and returns the answer's body. Rules on a job's
// arguments are enforced at the push, while daily caps and script failures show only at the run,
// so a test must push before it runs and run once per job. Faults, debug grants and the clock are
// set through the service's control and the fixture's clock before the step they affect.
class JobsTest : public BackendTest {
 protected:
  // The arguments travel as JSON text inside the job, not as a nested object. A script named
  // AcquireItem gets the id bk:master:script:AcquireItem.
  Json Job(const char* script, Json args) {
    return {{"scriptId", std::string("bk:master:script:") + script}, {"args", args.dump()}, {"maxTryCount", 1}};
  }
  // Returns the whole answer, because several tests expect the push to be refused.
  Answer Push(const Player& p, Json jobs) {
    return Raw("jobQueue", "pushByUserId", {{"userId", p.userId}, {"jobs", jobs}}, p.token);
  }
  // Gives back the body alone, so a test that cares about the answer's kind calls Raw itself. Pass
  // an id only to repeat an earlier request under the same one.
  Json Run(const Player& p, std::string id = "") { return Raw("jobQueue", "run", {}, p.token, id).body; }
  Json Acquire(const Player& p, const char* item, int count) {
    return Job("AcquireItem", {{"namespaceName", "master"}, {"userId", p.userId}, {"itemName", item}, {"acquireCount", count}});
  }
};

TEST_F(JobsTest, PushedJobsRunInOrderAndReportResults) {
  Player p = NewPlayer();
  Answer push = Push(p, Json::array({Acquire(p, "gem_red", 300), Acquire(p, "gem_red", 50)}));
  ASSERT_TRUE(push.ok()) << push.body.dump();
  EXPECT_EQ(push.body["Items"].size(), 2u);
  EXPECT_FALSE(push.body["AutoRun"].get<bool>());
  EXPECT_EQ(Count(p, "Item", "gem_red"), 0);  // nothing runs at push
  Json first = Run(p);
  EXPECT_EQ(first["Result"]["StatusCode"], 200);
  EXPECT_EQ(first["Result"]["TryNumber"], 1);
  // The script's result is JSON text within the JSON answer, hence the second parse. The count is
  // the holding after the grant, not the amount granted: 300 here, then 300 + 50 = 350 for the
  // second job.
  EXPECT_EQ(Json::parse(first["Result"]["Result"].get<std::string>())["items"][0]["count"], 300);
  EXPECT_FALSE(first["IsLastJob"].get<bool>());
  Json second = Run(p);
  EXPECT_EQ(Json::parse(second["Result"]["Result"].get<std::string>())["items"][0]["count"], 350);
  EXPECT_TRUE(second["IsLastJob"].get<bool>());
  // A third run finds nothing waiting and answers with the last-job flag alone.
  EXPECT_EQ(Run(p), Json({{"IsLastJob", true}}));
}

TEST_F(JobsTest, InvalidJobsRefuseTheWholePush) {
  Player p = NewPlayer();
  struct Case {
    const char* name;
    Json job;
    const char* code;
  } cases[] = {
      {"over max per job", Acquire(p, "gem_red", 301), "badRequest"},
      {"item without a rule", Acquire(p, "skin_bear", 1), "badRequest"},
      {"debug grant", Acquire(p, "dailyRouletteTicket", 5), "forbidden"},
      {"internal script", Job("MoneyDepositByUserId", {{"namespaceName", "master"}, {"userId", p.userId}, {"slot", 2}, {"price", 0}, {"count", 9}}), "forbidden"},
      {"report script", Job("execute_lottery_draw_by_user_id", {{"userId", p.userId}}), "forbidden"},
      {"extra arg", Job("AddMissionCounter", {{"namespaceName", "master"}, {"userId", p.userId}, {"counterName", "DailyPointMatchCount"}, {"value", 1}, {"x", 1}}), "badRequest"},
      {"counter without rule", Job("AddMissionCounter", {{"namespaceName", "master"}, {"userId", p.userId}, {"counterName", "DailyActivityPoint"}, {"value", 1}}), "badRequest"},
      {"level bits out of range", Job("SetMissionCounter", {{"namespaceName", "single"}, {"userId", p.userId}, {"counterName", "level1"}, {"value", 8}}), "badRequest"},
      {"ended season", Job("AddExp", {{"namespaceName", "master"}, {"userId", p.userId}, {"experienceName", "SeasonPoint"}, {"propertyId", "Season1"}, {"expValue", 10}, {"counterValue", 0}}), "badRequest"},
      {"debug limit reset", Job("DeleteLimitCounter", {{"namespaceName", "master"}, {"userId", p.userId}, {"limitName", "dailyReset"}, {"counterName", "freeLotteryCounter"}}), "forbidden"},
      {"treasure count", Job("DrawLottery", {{"namespaceName", "master"}, {"userId", p.userId}, {"lotteryName", "daily_roulette"}, {"count", 1}}), "badRequest"},
  };
  for (const auto& c : cases) {
    // Each bad job follows a valid one. If the push were taken job by job, the valid grant would
    // stay queued and the empty-queue check after the loop would fail.
    Answer a = Push(p, Json::array({Acquire(p, "gem_red", 1), c.job}));
    EXPECT_TRUE(IsErrorWith(a, c.code)) << c.name << " " << a.body.dump();
  }
  EXPECT_TRUE(service_->control().Inspect(p.userId)["jobs"].empty());
  Json eleven = Json::array();
  // Every one of the eleven is valid on its own, so the refusal comes from their number.
  for (int i = 0; i < 11; ++i) eleven.push_back(Acquire(p, "gem_red", 1));
  EXPECT_TRUE(IsErrorWith(Push(p, eleven), "limitExceeded"));
}

TEST_F(JobsTest, DebugJobsUnlockTheDebugGrants) {
  Player p = NewPlayer();
  // Has to precede the push, where the rules are applied. Both grants below break the normal ones:
  // 1000 is over the 300 a job may give, and the ticket is forbidden.
  service_->control().SetDebugJobs(true);
  ASSERT_TRUE(Push(p, Json::array({Acquire(p, "gem_red", 1000), Acquire(p, "dailyRouletteTicket", 5)})).ok());
  Run(p);
  Run(p);
  EXPECT_EQ(Count(p, "Item", "gem_red"), 1000);
  EXPECT_EQ(Count(p, "Item", "dailyRouletteTicket"), 5);
  Json reset = Job("DeleteLimitCounter", {{"namespaceName", "master"}, {"userId", p.userId}, {"limitName", "dailyReset"}, {"counterName", "freeLotteryCounter"}});
  ASSERT_TRUE(Push(p, Json::array({reset})).ok());
  EXPECT_EQ(Run(p)["Result"]["StatusCode"], 200);
}

TEST_F(JobsTest, OverTheDailyCapAJobSucceedsWithoutEffect) {
  Player p = NewPlayer();
  // Ten jobs of 300 reach the daily cap of 3000. The clock is never moved, so they all fall in the
  // same day.
  for (int i = 0; i < 10; ++i) {
    Push(p, Json::array({Acquire(p, "gem_red", 300)}));
    Run(p);
  }
  EXPECT_EQ(Count(p, "Item", "gem_red"), 3000);
  // This job keeps to the per-job maximum, so the push accepts it; the cap acts at the run, which
  // reports 200 and grants nothing.
  Push(p, Json::array({Acquire(p, "gem_red", 300)}));
  Json capped = Run(p);
  EXPECT_EQ(capped["Result"]["StatusCode"], 200);
  EXPECT_EQ(Count(p, "Item", "gem_red"), 3000);
  // Daily login counts once per period.
  Json login = Job("AddMissionCounter", {{"namespaceName", "master"}, {"userId", p.userId}, {"counterName", "DailyLoginCount"}, {"value", 1}});
  Push(p, Json::array({login, login}));
  Run(p);
  // The second login job runs as well, yet the counter it reports is still 1 and not 2.
  Json twice = Run(p);
  EXPECT_EQ(Json::parse(twice["Result"]["Result"].get<std::string>())["counterValue"], 1);
}

TEST_F(JobsTest, SetMissionCounterMergesBitsAndCapsStars) {
  Player p = NewPlayer();
  // Pushes one job and reads the result of the very next run, so the queue must be empty
  // beforehand or the value would belong to an older job.
  auto set = [&](const char* counter, int value) {
    Push(p, Json::array({Job("SetMissionCounter", {{"namespaceName", "single"}, {"userId", p.userId}, {"counterName", counter}, {"value", value}})}));
    return Json::parse(Run(p)["Result"]["Result"].get<std::string>())["counterValue"].get<int>();
  };
  EXPECT_EQ(set("level3", 0b011), 0b011);
  // New bits are merged into the stored ones: 0b011 with 0b100 gives 0b111, and sending 0b001
  // afterwards takes nothing away.
  EXPECT_EQ(set("level3", 0b100), 0b111);
  EXPECT_EQ(set("level3", 0b001), 0b111);
  // A second level starts from its own zero. With three bits in level3 and one here, the player
  // holds the four stars used below.
  EXPECT_EQ(set("level5", 0b001), 0b001);
  // Four stars are held over the stage's levels: a claim of 45 is cut to them.
  EXPECT_EQ(set("stage1_star", 45), 4);
}

TEST_F(JobsTest, FailingScriptsConsumeTheirJobAndRollBack) {
  Player p = NewPlayer();
  FaultRule f;
  f.operation = "jobQueue.run";
  f.kind = FaultKind::JobStatus;
  f.status = 500;
  // The fault is spent on the first run, so the second goes through and its 100 is all the player
  // ends up with.
  f.count = 1;
  service_->control().AddFault(f);
  Push(p, Json::array({Acquire(p, "gem_red", 100), Acquire(p, "gem_red", 100)}));
  Json failed = Run(p);
  EXPECT_EQ(failed["Result"]["StatusCode"], 500);
  EXPECT_EQ(Count(p, "Item", "gem_red"), 0);  // rolled back
  Json next = Run(p);
  EXPECT_EQ(next["Result"]["StatusCode"], 200);
  EXPECT_EQ(Count(p, "Item", "gem_red"), 100);
}

TEST_F(JobsTest, ALostRunAnswerReAnswersTheSameJob) {
  Player p = NewPlayer();
  Push(p, Json::array({Acquire(p, "gem_red", 10), Acquire(p, "gem_red", 20)}));
  FaultRule lost;
  lost.operation = "jobQueue.run";
  lost.kind = FaultKind::LostAnswer;
  lost.count = 1;
  service_->control().AddFault(lost);
  // The id is chosen here so that the lost request and its repetition can share it.
  std::string id = crypto::RandomHex(16);
  Answer a = Raw("jobQueue", "run", {}, p.token, id);
  EXPECT_EQ(a.kind, AnswerKind::Network);
  Json again = Run(p, id);  // the guard's repetition carries the same id
  EXPECT_EQ(Json::parse(again["Result"]["Result"].get<std::string>())["items"][0]["count"], 10);
  EXPECT_FALSE(again["IsLastJob"].get<bool>());
  // A repetition treated as a new run would have taken the second job too and left 10 + 20 = 30.
  EXPECT_EQ(Count(p, "Item", "gem_red"), 10);
}

TEST_F(JobsTest, TreasureDrawsGrantAndCap) {
  Player p = NewPlayer();
  // Fixes the draw so that the test sees the same prize each time.
  service_->control().SetDrawSeed(3);
  Json draw = Job("DrawLottery", {{"namespaceName", "master"}, {"userId", p.userId}, {"lotteryName", "tresurebox"}, {"count", 1}});
  Push(p, Json::array({draw}));
  Json r = Json::parse(Run(p)["Result"]["Result"].get<std::string>());
  ASSERT_EQ(r["items"].size(), 1u);
  // With a start position of 0, rfind only tests whether the action begins with Gs2.
  EXPECT_EQ(r["items"][0]["acquireActions"][0]["action"].get<std::string>().rfind("Gs2", 0), 0u);
  EXPECT_TRUE(service_->control().CheckJournal(p.userId).consistent);
}

TEST_F(JobsTest, DeleteAccountRemovesTheUserAndRevokesSessions) {
  Player p = NewPlayer();
  Exchange(p, "test_coins_100", 1);
  Json del = Job("DeleteAccount", {{"namespaceName", "account"}, {"userId", p.userId}});
  ASSERT_TRUE(Push(p, Json::array({del})).ok());
  EXPECT_EQ(Run(p)["Result"]["StatusCode"], 200);
  // The token was issued before the deletion and stops working with it.
  EXPECT_TRUE(IsErrorWith(Raw("money", "getWallet", {{"slot", 2}}, p.token), "unauthorized"));
  // The password is the right one, so the refusal is about the account being gone.
  EXPECT_TRUE(IsErrorWith(Raw("account", "authenticate", {{"keyId", kAccountKey}, {"userId", p.userId}, {"password", p.password}}), "notFound"));
  Json state = service_->control().Inspect(p.userId);
  EXPECT_TRUE(state["wallets"].empty());
  EXPECT_TRUE(state["items"].empty());
  Answer pub = Raw("friend", "getPublicProfile", {{"userId", p.userId}});
  EXPECT_EQ(pub.body["Item"]["PublicProfile"], "");
}

TEST_F(JobsTest, OldJobsAndLedgerRowsAreDropped) {
  Player p = NewPlayer();
  std::string id = crypto::RandomHex(16);
  // Kept in a variable so that the later push repeats exactly the same request under the same id.
  Json body = {{"userId", p.userId}, {"jobs", Json::array({Acquire(p, "gem_red", 1)})}};
  ASSERT_TRUE(Raw("jobQueue", "pushByUserId", body, p.token, id).ok());
  // One millisecond past seven days, or 604,800,001 ms. Housekeep gets the moved time, and a new
  // login follows before the player's token is used again.
  clock_->Advance(7 * 24 * 3600000LL + 1);
  service_->Housekeep(clock_->NowMs());
  Relogin(p);
  EXPECT_EQ(Run(p), Json({{"IsLastJob", true}}));  // unrun for 7 days: gone, never run by itself
  // The request id is forgotten with its ledger row: a repetition is a new push.
  ASSERT_TRUE(Raw("jobQueue", "pushByUserId", body, p.token, id).ok());
  // A remembered id would have left the queue empty; one waiting job shows that the push was
  // carried out anew.
  EXPECT_EQ(service_->control().Inspect(p.userId)["jobs"].size(), 1u);
}

TEST_F(JobsTest, ScriptListNamesTheClientScripts) {
  Answer s = Raw("script", "describeScripts", {});
  ASSERT_TRUE(s.ok());
  EXPECT_EQ(s.body["Items"].size(), 8u);
  for (const auto& e : s.body["Items"]) {
    std::string id = e["ScriptId"];
    // The name is the part after the last colon, as in bk:master:script:AcquireItem.
    EXPECT_EQ(id.substr(id.rfind(':') + 1), e["Name"]);
  }
}

}  // namespace
}  // namespace bktest
