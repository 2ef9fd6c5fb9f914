// Limits, missions, experience and rankings, with the reset and rank rules checked against
// the game's own arithmetic (written out independently here).
#include <fstream>
#include <random>

#include "services/backend/grants.h"
#include "services/backend/periods.h"
#include "tests/services/backend/backend_fixture.h"

namespace bktest {
namespace {

using namespace svc::backend;
using svc::backend::grants::RankFor;

// The game's expiry of a counter read at `now` (its UpdateDate), in UTC.
int64_t GameExpiry(const ResetRule& r, int64_t now) {
  // Every branch counts from midnight UTC of the day that holds now, or from the first of a month.
  CivilTime t = CivilFromMs(now);
  int64_t today = MsFromCivil(t.year, t.month, t.day);
  if (r.resetType == "daily") {
    int64_t e = today + int64_t(r.resetHour) * kMsPerHour;
    // With a reset hour of 5, 04:59 expires at 05:00 the same day. At exactly 05:00 the reset has
    // already happened, so the expiry moves to the next day.
    return e > now ? e : e + kMsPerDay;
  }
  if (r.resetType == "weekly") {
    // Weekdays count from Sunday as 0, so this steps back to the Sunday that began the week. From
    // a Wednesday it goes back three days, and the next line then lands on the coming Sunday; on a
    // Sunday it stays put and the expiry is seven days on.
    int64_t sunday = today - int64_t(WeekdayFromMs(now)) * kMsPerDay;
    return sunday + 7 * kMsPerDay + int64_t(WeekdayFromName(r.resetDayOfWeek)) * kMsPerDay;
  }
  if (r.resetType == "monthly") {
    int y = t.year, m = t.month + 1;
    // December gives month 13, which becomes January of the next year.
    if (m == 13) {
      m = 1;
      ++y;
    }
    // The day of the month is added as an offset, so 0 means the first and not the day before it.
    return MsFromCivil(y, m, 1) + int64_t(r.resetDayOfMonth) * kMsPerDay;
  }
  return 0;
}

TEST(ResetRule, AgreesWithTheGamesExpiryOverAYear) {
  // The weekly and monthly rules are tried only with Sunday and zero offsets; master data
  // validation likewise refuses a weekly reset on any other day.
  std::vector<ResetRule> rules = {{"daily", 0, "sunday", 0}, {"daily", 0, "sunday", 5},
                                  {"weekly", 0, "sunday", 0}, {"monthly", 0, "sunday", 0}};
  int64_t begin = MsFromCivil(2024, 1, 1);
  for (const auto& rule : rules) {
    // A step of 7 h 13 min is 433 minutes, which shares no factor with the 1440 of a day, so the
    // samples drift through different times of day instead of repeating a few. The 366 days cover
    // the leap year 2024, about 1,218 instants for each rule.
    for (int64_t now = begin; now < begin + 366 * kMsPerDay; now += 7 * kMsPerHour + 13 * kMsPerMinute) {
      int64_t start = PeriodStart(rule, now);
      int64_t expiry = GameExpiry(rule, now);
      ASSERT_LE(start, now) << rule.resetType << " " << IsoTime(now);
      ASSERT_LT(now, expiry) << rule.resetType << " " << IsoTime(now);
      // The service's period ends exactly where the game's cached counter expires.
      ASSERT_EQ(PeriodStart(rule, expiry), expiry) << rule.resetType << " " << IsoTime(now);
      // The last millisecond before the expiry still has the same start, so no other reset is
      // hidden between the two.
      ASSERT_EQ(PeriodStart(rule, expiry - 1), start) << rule.resetType << " " << IsoTime(now);
    }
  }
  // A rule that never resets has one period, starting at 0.
  EXPECT_EQ(PeriodStart({"notReset", 0, "sunday", 0}, begin), 0);
}

// The arguments are begin, end and now. Zero means unset for both bounds, but with opposite
// effects.
TEST(ResetRule, InPeriodIsTheGames) {
  EXPECT_FALSE(InPeriod(0, 0, 10));       // no begin: never
  EXPECT_TRUE(InPeriod(5, 0, 10));        // no end: forever
  EXPECT_TRUE(InPeriod(5, 10, 10));       // the end millisecond is still in
  EXPECT_FALSE(InPeriod(5, 9, 10));
  EXPECT_FALSE(InPeriod(10, 20, 10));     // begins strictly before now
}

// The game's GsExperience::AddExp, step by step.
int64_t GameRank(const std::vector<int64_t>& t, int64_t cap, int64_t total) {
  // Climbs from rank 1 while the total covers the step to the next rank. Thresholds are running
  // totals: entry 0 is what rank 2 needs, entry 1 what rank 3 needs.
  int64_t r = 1;
  for (;;) {
    int64_t n = int64_t(t.size());
    int64_t i = std::max<int64_t>(r - 1, 0);
    int64_t base = i > 0 ? t[std::size_t(i - 1)] : 0;
    int64_t exp = 0, span = 0;
    // Past the last threshold, or at the cap, exp and span both stay 0. The zero span then makes
    // the check below return, which is what ends the loop for large totals.
    if (i < std::min(n, cap - 1) && t[std::size_t(i)] >= 1) {
      exp = total - base;
      span = t[std::size_t(i)] - base;
    }
    if (exp < span || span < 1) return r;
    ++r;
  }
}

TEST(RankRule, AgreesWithTheGamesAddExp) {
  // The fixed seed makes a failing round come back on the next run.
  std::mt19937 rng(42);
  for (int round = 0; round < 2000; ++round) {
    ExperienceModel m;
    // Between 0 and 7 thresholds, so an empty table is tried too. Each rises by 1 to 50, which
    // keeps them strictly ascending and at most 350; totals run to 399 and caps from 1 to 10, so
    // both ends of the table and of the cap are crossed.
    int n = int(rng() % 8);
    int64_t acc = 0;
    for (int k = 0; k < n; ++k) {
      acc += 1 + int64_t(rng() % 50);
      m.thresholds.push_back(acc);
    }
    int64_t cap = 1 + int64_t(rng() % 10);
    int64_t total = int64_t(rng() % 400);
    ASSERT_EQ(RankFor(m, total, cap), GameRank(m.thresholds, cap, total))
        << "n=" << n << " cap=" << cap << " total=" << total;
  }
  ExperienceModel ex;
  ex.thresholds = {100, 250, 450};
  // 120 covers the first step of 100 and leaves 20 of the 150 needed for rank 3, so the rank is 2.
  // A total of 10000 passes all three thresholds and stops at 4.
  EXPECT_EQ(RankFor(ex, 120, 4), 2);
  EXPECT_EQ(RankFor(ex, 10000, 4), 4);
}

// Adds nothing to the fixture but gives the tests that need a running service their own suite
// name; the rule tests above call plain functions.
class ProgressTest : public BackendTest {};

TEST_F(ProgressTest, DailyCountersReadZeroInTheNextPeriod) {
  Player p = NewPlayer();
  ASSERT_TRUE(Exchange(p, "enter_park_exchange").contains("Action"));
  Answer c = Raw("limit", "listCounters", {{"limit", 100}}, p.token);
  ASSERT_EQ(c.body["Items"].size(), 1u);
  EXPECT_EQ(c.body["Items"][0]["Name"], "parkEnterCounter");
  EXPECT_EQ(c.body["Items"][0]["Count"], 1);
  clock_->Advance(kMsPerDay - 1);  // kStart is midnight: one millisecond before the reset
  Relogin(p);
  EXPECT_EQ(Raw("limit", "listCounters", {{"limit", 100}}, p.token).body["Items"].size(), 1u);
  clock_->Advance(1);
  // The millisecond just added crosses midnight. An expired counter is left out of the list
  // instead of being shown with a count of 0.
  EXPECT_TRUE(Raw("limit", "listCounters", {{"limit", 100}}, p.token).body["Items"].empty());
  // A write in the new period starts from zero, and the journal still sums to the row.
  Exchange(p, "enter_park_exchange");
  // Yesterday's count is not carried over, or this would read 2.
  EXPECT_EQ(Raw("limit", "listCounters", {{"limit", 100}}, p.token).body["Items"][0]["Count"], 1);
  EXPECT_TRUE(service_->control().CheckJournal(p.userId).consistent);
}

TEST_F(ProgressTest, MissionRewardsNeedTheTargetAndAreReceivedOnce) {
  Player p = NewPlayer();
  Json noTarget = Raw("mission", "receiveRewards", {{"missionGroupName", "DailyMission"}, {"missionTaskName", "daily_login"}}, p.token).body;
  EXPECT_EQ(noTarget["errors"][0]["message"], "mission.receiveRewards.error.unavailable");
  // The mission's counter is raised by a script job, so it takes a push and then a run before the
  // reward can be received.
  Json args = {{"namespaceName", "master"}, {"userId", p.userId}, {"counterName", "DailyLoginCount"}, {"value", 1}};
  Answer push = Raw("jobQueue", "pushByUserId",
                    {{"userId", p.userId}, {"jobs", Json::array({{{"scriptId", "bk:master:script:AddMissionCounter"}, {"args", args.dump()}, {"maxTryCount", 1}}})}},
                    p.token);
  ASSERT_TRUE(push.ok()) << push.body.dump();
  Answer run = Raw("jobQueue", "run", {}, p.token);
  EXPECT_EQ(Json::parse(run.body["Result"]["Result"].get<std::string>())["counterValue"], 1);
  Answer receive = Raw("mission", "receiveRewards", {{"missionGroupName", "DailyMission"}, {"missionTaskName", "daily_login"}}, p.token);
  ASSERT_TRUE(receive.ok()) << receive.body.dump();
  // Receiving only hands out a stamp sheet. The reward is applied when RunSheet carries it out,
  // which is why that comes before the checks on points and completion.
  EXPECT_FALSE(receive.body["AutoRunStampSheet"].get<bool>());
  Json done = RunSheet(p, receive.body["StampSheet"]);
  EXPECT_EQ(done["Action"], "Gs2Mission:IncreaseCounterByUserId");
  EXPECT_TRUE(IsErrorWith(Raw("mission", "receiveRewards", {{"missionGroupName", "DailyMission"}, {"missionTaskName", "daily_login"}}, p.token), "duplicate"));
  Answer completes = Raw("mission", "listCompletes", {{"limit", 100}}, p.token);
  // Set inside the search so that a missing group fails the test instead of skipping the check on
  // its tasks.
  bool found = false;
  for (const auto& g : completes.body["Items"])
    if (g["MissionGroupName"] == "DailyMission") {
      found = true;
      EXPECT_EQ(g["ReceivedMissionTaskNames"], Json::array({"daily_login"}));
    }
  EXPECT_TRUE(found);
  Answer counters = Raw("mission", "listCounters", {{"limit", 30}}, p.token);
  bool ap = false;
  // The flag stays false if the counter is absent, so this checks both that it exists and that the
  // reward raised it to 20.
  for (const auto& c : counters.body["Items"])
    if (c["Name"] == "DailyActivityPoint") ap = c["Values"][0]["Value"] == 20;
  EXPECT_TRUE(ap);
  // The next day the task can be received again.
  clock_->Advance(kMsPerDay);
  Relogin(p);
  // The received mark belongs to the day that has passed, so the list no longer shows the group.
  EXPECT_TRUE(Raw("mission", "listCompletes", {{"limit", 100}}, p.token).body["Items"].empty());
}

TEST_F(ProgressTest, SeasonTasksNeedTheirPremise) {
  Player p = NewPlayer();
  // Rank 3 of Season2 through experience: 100 + 125 = 225 for rank 3.
  Json args = {{"namespaceName", "master"}, {"userId", p.userId}, {"experienceName", "SeasonPoint"},
               {"propertyId", "Season2"}, {"expValue", 230}, {"counterValue", 0}};
  Raw("jobQueue", "pushByUserId",
      {{"userId", p.userId}, {"jobs", Json::array({{{"scriptId", "bk:master:script:AddExp"}, {"args", args.dump()}, {"maxTryCount", 1}}})}},
      p.token);
  Answer run = Raw("jobQueue", "run", {}, p.token);
  Json result = Json::parse(run.body["Result"]["Result"].get<std::string>());
  // 230 is 5 over what rank 3 needs, and the experience reported is the full total, not the rest
  // above the rank.
  EXPECT_EQ(result["rankValue"], 3);
  EXPECT_EQ(result["expValue"], 230);
  // The rank is already high enough for this task; it is refused because the rank 2 task has not
  // been received.
  EXPECT_TRUE(IsErrorWith(Raw("mission", "receiveRewards", {{"missionGroupName", "Season2"}, {"missionTaskName", "Season2_rank3"}}, p.token), "unavailable"));
  Answer r2 = Raw("mission", "receiveRewards", {{"missionGroupName", "Season2"}, {"missionTaskName", "Season2_rank2"}}, p.token);
  ASSERT_TRUE(r2.ok()) << r2.body.dump();
  RunSheet(p, r2.body["StampSheet"]);
  // The same request now succeeds, with the receipt of rank 2 as the only thing done in between.
  EXPECT_TRUE(Raw("mission", "receiveRewards", {{"missionGroupName", "Season2"}, {"missionTaskName", "Season2_rank3"}}, p.token).ok());
  Answer statuses = Raw("experience", "listStatuses", {{"experienceName", "SeasonPoint"}, {"limit", 30}}, p.token);
  EXPECT_EQ(statuses.body["Items"][0]["RankValue"], 3);
  EXPECT_EQ(statuses.body["Items"][0]["RankCapValue"], 30);
}

TEST_F(ProgressTest, RankingsOrderTiesAndClamp) {
  Player a = NewPlayer(), b = NewPlayer(), c = NewPlayer();
  const char* cat = "Challenge_Season2";
  Raw("ranking", "putScore", {{"categoryName", cat}, {"score", 500}}, a.token);
  // Puts time between the two equal scores, so that one of them is clearly the earlier.
  clock_->Advance(10);
  Raw("ranking", "putScore", {{"categoryName", cat}, {"score", 500}}, b.token);
  Raw("ranking", "putScore", {{"categoryName", cat}, {"score", 9999999}}, c.token);  // over maxScore
  Answer top = Raw("ranking", "describeRankings", {{"categoryName", cat}, {"limit", 3}}, a.token);
  ASSERT_EQ(top.body["Items"].size(), 3u);
  EXPECT_EQ(top.body["Items"][0]["UserId"], c.userId);
  // The put of 9,999,999 is cut to the category's maximum and still ranks first, and the cut
  // leaves an audit entry.
  EXPECT_EQ(top.body["Items"][0]["Score"], 1000000);
  EXPECT_GE(service_->control().AuditCount(c.userId, "score"), 1);
  // NPC rows are seeded in this category; find a and b.
  Answer all = Raw("ranking", "describeRankings", {{"categoryName", cat}, {"limit", 100}}, a.token);
  // The starting values make missing rows fail: if neither player were listed, the ranks would
  // agree at 0 but the indexes would both be -1 and the order check would fail.
  int64_t ra = 0, rb = 0, ia = -1, ib = -1;
  for (const auto& e : all.body["Items"]) {
    if (e["UserId"] == a.userId) { ra = e["Rank"]; ia = e["Index"]; }
    if (e["UserId"] == b.userId) { rb = e["Rank"]; ib = e["Index"]; }
  }
  EXPECT_EQ(ra, rb);   // a tie shares the rank
  EXPECT_LT(ia, ib);   // earlier put first
  // Asks for another scorer on purpose; the token decides whose entry comes back.
  Answer mine = Raw("ranking", "getRanking", {{"categoryName", cat}, {"scorerUserId", c.userId}}, a.token);
  EXPECT_EQ(mine.body["Item"]["UserId"], a.userId);  // the caller's own entry
  EXPECT_EQ(mine.body["Item"]["Rank"], ra);
  EXPECT_TRUE(IsErrorWith(Raw("ranking", "putScore", {{"categoryName", "SeasonPoint_Season1"}, {"score", 1}}, a.token), "notFound"));
  // Season points may not jump more than maxIncrease at once.
  Answer jump = Raw("ranking", "putScore", {{"categoryName", "SeasonPoint_Season2"}, {"score", 100000}}, a.token);
  // A first put of 100,000 is accepted but stored as 5,000.
  EXPECT_EQ(jump.body["Item"]["Score"], 5000);
}

TEST_F(ProgressTest, VersionModelsCarryTheSettingsAndAChatTicket) {
  Player p = NewPlayer();
  Answer v = Raw("version", "listVersionModels", {}, p.token);
  ASSERT_TRUE(v.ok());
  ASSERT_EQ(v.body["Items"].size(), 3u);
  // The metadata is JSON text inside the answer and has to be parsed by itself.
  Json meta = Json::parse(v.body["Items"][0]["Metadata"].get<std::string>());
  EXPECT_EQ(v.body["Items"][0]["Name"], "MasterVersion");
  EXPECT_EQ(meta["settings"]["currentAccessMode"], "Manual");
  std::string ticket = meta["settings"]["gptApiKey"];
  EXPECT_EQ(ticket.rfind("ct1.", 0), 0u);
  // The ticket is sent in a settings field, and checking it gives back the player it was issued
  // to.
  EXPECT_EQ(service_->VerifyChatTicket(ticket), p.userId);
  EXPECT_EQ(meta["displays"]["rouletteMenu"].size(), 3u);
  // The third model carries the build versions of the master data, split into parts: 900 becomes
  // 0.9.0 and 10000 becomes 1.0.0.
  EXPECT_EQ(v.body["Items"][2]["ErrorVersion"], Json({{"Major", 0}, {"Minor", 9}, {"Micro", 0}}));
  EXPECT_EQ(v.body["Items"][2]["CurrentVersion"], Json({{"Major", 1}, {"Minor", 0}, {"Micro", 0}}));
  service_->control().SetMaintenance(true);
  // The switch shows in the next answer, with no reload and no new login.
  meta = Json::parse(Raw("version", "listVersionModels", {}, p.token).body["Items"][0]["Metadata"].get<std::string>());
  EXPECT_TRUE(meta["maintenance"]["enable"].get<bool>());
  service_->control().SetUserDataVersion(7);
  EXPECT_EQ(Raw("version", "listVersionModels", {}, p.token).body["Items"][1]["CurrentVersion"]["Micro"], 7);
  clock_->Advance(kMsPerDay + 1);
  // This is the ticket from the first call, now one millisecond over a day old.
  EXPECT_FALSE(service_->VerifyChatTicket(ticket));  // 24 hours
}

TEST_F(ProgressTest, ChangedMasterDataBumpsItsVersions) {
  // Read before the edit, so the checks compare changes and do not depend on the starting numbers.
  int64_t master = service_->MasterVersion();
  int64_t showcase = service_->ServiceVersion("showcase");
  int64_t exchange = service_->ServiceVersion("exchange");
  // Edit the showcase file on disk and reload.
  std::string path = content_ + "/showcase.json";
  Json j = Json::parse(std::ifstream(path));
  j["showcases"][0]["metadata"]["ver"] = 99;
  // The temporary stream is closed at the end of this statement, so the whole file is on disk
  // before Reload reads it.
  std::ofstream(path) << j.dump(2);
  std::string error;
  ASSERT_TRUE(service_->control().Reload(&error)) << error;
  EXPECT_EQ(service_->MasterVersion(), master + 1);
  EXPECT_EQ(service_->ServiceVersion("showcase"), showcase + 1);
  // Only the edited file's service moves on, together with the master version; the others keep
  // theirs.
  EXPECT_EQ(service_->ServiceVersion("exchange"), exchange);
  // An invalid file is refused, naming the file and path; the old snapshot stays.
  j["showcases"][0]["surprise"] = 1;
  // The JSON still holds the accepted edit, so the extra key is the only thing wrong with it.
  std::ofstream(path) << j.dump(2);
  EXPECT_FALSE(service_->control().Reload(&error));
  EXPECT_NE(error.find("showcase.json: /showcases/0/surprise: unknown key"), std::string::npos) << error;
  EXPECT_EQ(service_->MasterVersion(), master + 1);
}

}  // namespace
}  // namespace bktest
