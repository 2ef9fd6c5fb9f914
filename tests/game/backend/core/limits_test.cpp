// Limits and the day change: the reset rule's expiry times for daily, weekly and monthly
// periods, and a daily limit that the day change on the engine clock resets.
#include "backend_core_test_support.h"
#include "game/backend/core/gs_limit.h"
#include "game/backend/core/gs_mission.h"

namespace bctest {
namespace {

// The pointer-like result of Make is dereferenced unchecked, so pass only dates that exist in the
// calendar. Hour and minute default to 0, so Utc(2024, 6, 6) is midnight at the start of 6 June,
// in milliseconds.
std::int64_t Utc(int y, int mo, int d, int h = 0, int mi = 0) {
  return DateTime::Make(y, mo, d, h, mi, 0, 0, DateTimeKind::Utc)->WallUnixMillis();
}

// Each row fixes the current time as an argument, so the rule is tested without the engine clock,
// a manager or a login.
TEST(ResetRule, ExpiryOfEachResetType) {
  struct Row {
    const char* name;
    const char* type;
    int dayOfMonth;
    const char* dayOfWeek;
    int hour;
    std::int64_t now, expires;
  };
  // The weekly rows fit adding 7 minus today's weekday plus the reset day, with Sunday as 0.
  // Wednesday 5 June to monday gives 7 - 3 + 1 = 5 days, so 10 June; Sunday 2 June gives 7 - 0 + 1
  // = 8 days, also 10 June. Monthly rows count the offset from the first of the next month, so
  // offset 1 in March is 2 April, and the reset hour of 7 does not show in the December result.
  // Daily at the exact reset moment already belongs to the next day.
  const Row rows[] = {
      {"daily before the reset hour", "daily", 0, "", 4, Utc(2024, 6, 5, 3), Utc(2024, 6, 5, 4)},
      {"daily after the reset hour", "daily", 0, "", 4, Utc(2024, 6, 5, 5), Utc(2024, 6, 6, 4)},
      {"daily at the reset moment", "daily", 0, "", 0, Utc(2024, 6, 5), Utc(2024, 6, 6)},
      {"daily a minute before midnight", "daily", 0, "", 0, Utc(2024, 6, 5, 23, 59), Utc(2024, 6, 6)},
      {"monthly offset 1 in March", "monthly", 1, "", 0, Utc(2024, 3, 17, 12), Utc(2024, 4, 2)},
      {"monthly offset 0 in December", "monthly", 0, "", 7, Utc(2024, 12, 31, 23), Utc(2025, 1, 1)},
      {"weekly monday on a Wednesday", "weekly", 0, "monday", 0, Utc(2024, 6, 5, 10), Utc(2024, 6, 10)},
      {"weekly monday on a Sunday", "weekly", 0, "monday", 0, Utc(2024, 6, 2, 10), Utc(2024, 6, 10)},
      {"weekly sunday on a Saturday", "weekly", 0, "sunday", 0, Utc(2024, 6, 8, 23), Utc(2024, 6, 9)},
      {"weekly with an unknown day", "weekly", 0, "Monday", 0, Utc(2024, 6, 5), Utc(2024, 6, 9)},
      {"never reset", "notReset", 0, "", 0, Utc(2024, 6, 5), 0},
  };
  for (const auto& r : rows)
    EXPECT_EQ(GsLimit::ResetExpiresAt(r.type, r.dayOfMonth, r.dayOfWeek, r.hour, r.now), r.expires) << r.name;
}

// Names match by exact lower case. Anything else, including "Monday" and the empty string, gives
// 0, the same as sunday, which is why the unknown-day row above expects Sunday 9 June.
TEST(ResetRule, WeekdayNumbers) {
  const std::pair<const char*, int> rows[] = {{"sunday", 0}, {"monday", 1}, {"tuesday", 2}, {"wednesday", 3},
                                              {"thursday", 4}, {"friday", 5}, {"saturday", 6}, {"Monday", 0},
                                              {"", 0}};
  for (const auto& [name, n] : rows) EXPECT_EQ(GsLimit::WeekToInt(name), n) << name;
}

// The action name decides whether the request is read at all: the same JSON under another action
// gives no result, and so does an empty request under the right one.
TEST(ResetRule, CountUpRequestOnlyFromItsAction) {
  const std::string request = R"({"limitName":"dailyReset","counterName":"adCoinCounter","countUpValue":1,"maxValue":3})";
  auto r = GsLimit::GetCountUpRequest("Gs2Limit:CountUpByUserId", request);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->counterName, "adCoinCounter");
  EXPECT_EQ(r->maxValue, 3);
  EXPECT_FALSE(GsLimit::GetCountUpRequest("Gs2Money:WithdrawByUserId", request));
  EXPECT_FALSE(GsLimit::GetCountUpRequest("Gs2Limit:CountUpByUserId", ""));
}

class LimitTest : public BackendCoreTest {
 protected:
  void SetUp() override { ASSERT_NE(MakeManager(), nullptr); }

  // One exchange of a rate that counts a daily counter up, executed on the backend.
  void Exchange(const std::string& rate) {
    // The callback holds its own share of the string, so it stays valid even if a failed assertion
    // leaves this helper while the request still exists.
    auto sheet = std::make_shared<std::string>();
    std::function<void(const GsJson&)> onSheet = [sheet](const GsJson& r) { *sheet = r.value("StampSheet", ""); };
    ASSERT_TRUE(Run(GsBase::Send([rate](svc::backend::CallOptions o) {
      return GsBase::gs2()->exchange().exchange(
          {{"namespaceName", "master"}, {"rateName", rate}, {"count", 1}, {"config", GsJson::array()}}, std::move(o));
    }, true, onSheet)));
    // An empty sheet would end at once without a call to the service, so the exchange would seem
    // to pass while nothing was counted.
    ASSERT_FALSE(sheet->empty());
    ASSERT_TRUE(Run(m()->utility.ExecuteStampSheet(*sheet, false, {})));
    ASSERT_FALSE(GsManager::IsError());
  }
  GsLimit::CounterData* Daily() { return GsLimit::instance().GetCounterData(GsLimit::LimitName_dailyReset); }
  // This is a plain text search that counts a body once however often the name occurs in it. The
  // tests see the number fall from 1 to 0 across a restart, so it covers the current session and
  // not the whole test.
  int DailyLoginPushes() {
    int n = 0;
    for (const auto& b : recorder_->Bodies("jobQueue", "pushByUserId"))
      if (b.find("DailyLoginCount") != std::string::npos) ++n;
    return n;
  }
};

// Daily expiry is exactly 86,400,000 ms after kStart, and the models are read once while the
// counters are not read at all.
TEST_F(LimitTest, ANewPlayerGetsExpiriesAndTheNextDayWithoutACounterRead) {
  ASSERT_TRUE(LoginAndLoad());
  EXPECT_EQ(recorder_->Count("limit", "listCounters"), 0);
  EXPECT_EQ(recorder_->Count("limit", "listLimitModels"), 1);
  ASSERT_NE(Daily(), nullptr);
  EXPECT_EQ(Daily()->expiresAt(), kStart + 24 * 3600 * 1000LL);
  EXPECT_EQ(DailyLoginPushes(), 1);
  // Known limit: a missing counter starts at 0; unknown limit: none.
  ASSERT_NE(GsLimit::instance().GetDailyCounter(GsLimit::CounterName_freeLotteryCounter), nullptr);
  EXPECT_EQ(GsLimit::instance().GetDailyCounter(GsLimit::CounterName_freeLotteryCounter)->count, 0);
  EXPECT_EQ(GsLimit::instance().GetCounter("noSuchLimit", "x"), nullptr);
}

// Three further loads follow the first: one forced to read by the version, one on the same day
// with nothing to read, and one past the expiry. The order matters, because each load starts from
// the state the previous one left.
TEST_F(LimitTest, TheDayChangeResetsTheDailyCounters) {
  ASSERT_TRUE(LoginAndLoad());
  Exchange("enter_park_exchange");
  // The mirror is the scene's job; a changed user-data version makes the load read it back.
  control().SetUserDataVersion(7);
  RestartGame();
  ASSERT_TRUE(LoginAndLoad());
  ASSERT_NE(GsLimit::instance().GetDailyCounter("parkEnterCounter"), nullptr);
  EXPECT_EQ(GsLimit::instance().GetDailyCounter("parkEnterCounter")->count, 1);
  EXPECT_EQ(DailyLoginPushes(), 1);

  // The same day again: nothing changed and nothing expired, so no counter is read.
  RestartGame();
  ASSERT_TRUE(LoginAndLoad());
  EXPECT_EQ(recorder_->Count("limit", "listCounters"), 0);
  EXPECT_EQ(DailyLoginPushes(), 0);
  EXPECT_FALSE(Daily()->IsExpired());

  // Midnight on the engine clock: the day marker has expired (the home screen's date change).
  SetNow(kStart + 24 * 3600 * 1000LL + 1000);
  // The clock stands one second past the expiry, so the result does not depend on how equality is
  // treated. The marker expires by time alone, before any restart or load.
  EXPECT_TRUE(Daily()->IsExpired());
  RestartGame();
  ASSERT_TRUE(LoginAndLoad());
  EXPECT_EQ(recorder_->Count("limit", "listCounters"), 1);
  EXPECT_EQ(GsLimit::instance().GetDailyCounter("parkEnterCounter")->count, 0);
  EXPECT_EQ(Daily()->expiresAt(), kStart + 2 * 24 * 3600 * 1000LL);
  EXPECT_FALSE(Daily()->IsExpired());
  EXPECT_EQ(DailyLoginPushes(), 1);
}

TEST_F(LimitTest, AFailedCounterReadKeepsTheOldCountersAndNoNextDay) {
  ASSERT_TRUE(LoginAndLoad());
  // The value is copied, not the pointer, because the restart and the load come between this and
  // the comparison.
  const std::int64_t before = Daily()->expiresAt();
  SetNow(kStart + 24 * 3600 * 1000LL + 1000);
  RestartGame();
  // The fault is set after the clock has passed the expiry, which is what makes the load ask for
  // the counters. Login must still succeed, so that the failure falls in the load.
  control().AddFault(Fault("limit.listCounters", svc::backend::FaultKind::Declared));
  ASSERT_TRUE(Finish(m()->Login()));
  // The error dialog holds the load until it is answered.
  Finish(m()->Load(), 10.0);
  EXPECT_TRUE(GsManager::IsError());
  EXPECT_TRUE(DialogShown());
  EXPECT_EQ(Daily()->expiresAt(), before);
  EXPECT_EQ(DailyLoginPushes(), 0);
}

}  // namespace
}  // namespace bctest
