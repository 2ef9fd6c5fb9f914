// Server time, calendar starts, and date and duration texts, on a pinned engine clock and zone.
#include <gtest/gtest.h>

#include <limits>

#include "engine/time/runtime.h"
#include "game/core/date_string.h"
#include "game/core/date_time.h"
#include "game_core_test_support.h"

namespace {

// Built as UTC, so the wall time is also the Unix time. The parts must form a real date, since the
// optional is dereferenced unchecked.
std::int64_t UnixMillis(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
  return DateTime::Make(y, mo, d, h, mi, s, ms, DateTimeKind::Utc)->WallUnixMillis();
}

// Marks the parts as local wall time without converting them. Like UnixMillis() it needs a valid
// date.
DateTime Local(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
  return *DateTime::Make(y, mo, d, h, mi, s, ms, DateTimeKind::Local);
}

// Pins the zone to UTC, so local and UTC texts agree unless a test sets another zone. The server
// correction is static and is therefore cleared on both sides of each test.
class DateStrings : public ::testing::Test {
 protected:
  DateStrings() {
    gamecoretest::FreshDataFolder();
    engine::Resources::SetContentRoot(gamecoretest::FixtureContent());
    engine::Clock::SetTimeZone(engine::TimeZone::Utc());
    DateString::serverCorrectionTime = 0;
  }
  ~DateStrings() override { DateString::serverCorrectionTime = 0; }
  gamecoretest::DeviceReset reset_;
  engine::Runtime rt;
};

TEST_F(DateStrings, ExpiryUsesCorrectedServerTime) {
  engine::Clock::SetFixed(UnixMillis(2024, 5, 15, 13, 0, 0));
  EXPECT_EQ(DateString::NowServerTime(), UnixMillis(2024, 5, 15, 13, 0, 0));
  // The correction is in milliseconds and is added to the clock: 13:00:00 plus 5000 gives
  // 13:00:05.
  DateString::serverCorrectionTime = 5000;
  const std::int64_t now = DateString::NowServerTime();
  EXPECT_EQ(now, UnixMillis(2024, 5, 15, 13, 0, 5));
  EXPECT_FALSE(DateString::IsExpired(0));
  EXPECT_TRUE(DateString::IsExpired(now - 1));
  // The moment of expiry itself still counts as valid; one millisecond later it is expired.
  EXPECT_FALSE(DateString::IsExpired(now));
  EXPECT_FALSE(DateString::IsExpired(now + 1000));
  engine::Clock::SetFixed(0);
  // The correction still applies, so server time is 5000 here and 0 lies in the past. It is not
  // expired all the same, because 0 stands for no expiry.
  EXPECT_FALSE(DateString::IsExpired(0));
}

TEST_F(DateStrings, WeekStartsOnTheUtcSunday) {
  engine::Clock::SetFixed(UnixMillis(2024, 5, 15, 13, 0, 0));  // a Wednesday
  // Wednesday is day 3 with Sunday as 0, so the week starts three days back: 15 - 3 = 12, at
  // midnight.
  const DateTime week = DateString::UtfNowWeek();
  EXPECT_EQ(week, *DateTime::Make(2024, 5, 12, 0, 0, 0, 0, DateTimeKind::Utc));
  EXPECT_EQ(week.DayOfWeek(), 0);
  EXPECT_EQ(week.Kind(), DateTimeKind::Utc);
  EXPECT_EQ(DateString::UtcNowMonth(), *DateTime::Make(2024, 5, 1));
  EXPECT_EQ(DateString::UtcNow0Am(), *DateTime::Make(2024, 5, 15));

  engine::Clock::SetFixed(UnixMillis(2024, 5, 12, 10, 0, 0));  // a Sunday
  // On a Sunday the step back is zero days, not seven.
  EXPECT_EQ(DateString::UtfNowWeek(), DateString::UtcNow0Am());

  // Late Saturday in UTC is already Sunday in Tokyo: the week is still the UTC one.
  engine::Clock::SetUtcOffsetMinutes(9 * 60);
  // 20:00 UTC on the 18th is 05:00 on Sunday the 19th at +9 hours. The UTC day is still Saturday,
  // day 6, and 18 - 6 = 12.
  engine::Clock::SetFixed(UnixMillis(2024, 5, 18, 20, 0, 0));
  EXPECT_EQ(DateString::Now().DayOfWeek(), 0);
  // The week is of kind Utc and the expected value was made without a kind, so equality looks at
  // the time alone. That is why kinds are checked separately in these tests.
  EXPECT_EQ(DateString::UtfNowWeek(), *DateTime::Make(2024, 5, 12));
  EXPECT_EQ(DateString::Now0Am(), Local(2024, 5, 19));
}

TEST_F(DateStrings, ServerTimeConversions) {
  engine::Clock::SetUtcOffsetMinutes(9 * 60);
  // A value of kind Utc is taken as it is; the nine-hour offset applies to local ones.
  EXPECT_EQ(DateString::LocalToServerTime(*DateTime::Make(1970, 1, 1, 0, 0, 0, 0, DateTimeKind::Utc)), 0);
  const DateTime local = DateString::ServerToLocalTime(0);
  EXPECT_EQ(local, Local(1970, 1, 1, 9));
  EXPECT_EQ(local.Kind(), DateTimeKind::Local);
  EXPECT_EQ(DateString::LocalToServerTime(local), 0);
  // A value without a kind is read as local time, so 09:00 at +9 hours is again 0.
  EXPECT_EQ(DateString::LocalToServerTime(local.SpecifyKind(DateTimeKind::Unspecified)), 0);
  // One minute, two seconds and 345 ms: 60000 + 2000 + 345 = 62345. A tick is 100 ns, so the way
  // back multiplies by 10000.
  EXPECT_EQ(DateString::LocalToServerSpan(TimeSpan(0, 0, 1, 2, 345)), 62345);
  EXPECT_EQ(DateString::ServerToLocalSpan(62345).Ticks(), 623450000);
  // Server times come from outside: absurd ones are clamped, never overflowed.
  EXPECT_EQ(DateString::ServerToLocalTime(std::numeric_limits<std::int64_t>::max()).Year(), 9999);
  EXPECT_EQ(DateString::ServerToLocalTime(std::numeric_limits<std::int64_t>::min()).Year(), 1);
  // A wrapped product would be able to come out negative; the clamped one stays positive.
  EXPECT_GT(DateString::ServerToLocalSpan(std::numeric_limits<std::int64_t>::max()).Ticks(), 0);
}

TEST_F(DateStrings, DaylightSavingFollowsTheClocksZone) {
  // A POSIX zone rule: five hours behind UTC, four in summer time, which runs from the second
  // Sunday in March to the first in November. Noon is therefore 16:00 UTC in July and 17:00 in
  // January.
  ASSERT_TRUE(engine::Clock::SetTimeZone("EST5EDT,M3.2.0,M11.1.0"));
  EXPECT_EQ(DateString::LocalToServerTime(Local(2024, 7, 1, 12)), UnixMillis(2024, 7, 1, 16));
  EXPECT_EQ(DateString::LocalToServerTime(Local(2024, 1, 1, 12)), UnixMillis(2024, 1, 1, 17));
  EXPECT_EQ(DateString::ServerToLocalTime(UnixMillis(2024, 7, 1, 16)), Local(2024, 7, 1, 12));
  engine::Clock::SetFixed(UnixMillis(2024, 7, 1, 16));
  EXPECT_EQ(DateString::Now(), Local(2024, 7, 1, 12));
  EXPECT_EQ(DateString::NowServerTime(), UnixMillis(2024, 7, 1, 16));
}

struct SpanCase {
  const char* name;
  TimeSpan span;
  DateString::TimeSpanFormat format;
  const char* expected;
};

TEST_F(DateStrings, TimeSpanStrings) {
  using F = DateString::TimeSpanFormat;
  // The short formats round up to one unit: a day and a second is D2, 30 seconds is M1, and 26
  // hours and a minute is H27. The long format rounds nothing and leaves out zero parts, so a day
  // and a second is D1S1. A zero span still prints its smallest unit.
  const SpanCase cases[] = {
      {"day and a second, short", TimeSpan(1, 0, 0, 1), F::shortFormat(), "D2"},
      {"day and a second, long", TimeSpan(1, 0, 0, 1), F::longFormat(), "D1S1"},
      {"25 hours, hour format", TimeSpan(1, 1, 0, 0), F::hourFormat(), "H25"},
      {"30 seconds, short", TimeSpan(0, 0, 0, 30), F::shortFormat(), "M1"},
      {"a day and 3 hours, short", TimeSpan(1, 3, 0, 0), F::shortFormat(), "D2"},
      {"exactly a day, short", TimeSpan(1, 0, 0, 0), F::shortFormat(), "D1"},
      {"hours minutes seconds, long", TimeSpan(0, 2, 30, 5), F::longFormat(), "H2M30S5"},
      {"an hour, long", TimeSpan(0, 1, 0, 0), F::longFormat(), "H1"},
      {"45 seconds, long", TimeSpan(0, 0, 0, 45), F::longFormat(), "S45"},
      {"zero, short", TimeSpan(), F::shortFormat(), "M0"},
      {"zero, long", TimeSpan(), F::longFormat(), "S0"},
      {"a day and 2 hours, hour short", TimeSpan(1, 2, 0, 0), F::hourShortFormat(), "H26"},
      {"a day, 2 hours, a minute, hour short", TimeSpan(1, 2, 1, 0), F::hourShortFormat(), "H27"},
  };
  for (const SpanCase& c : cases) EXPECT_EQ(DateString::GetTimeSpanString(c.span, c.format), c.expected) << c.name;
  EXPECT_EQ(DateString::GetTimeSpanString(TimeSpan(0, 0, 0, 30)), "M1");  // no format: the short one
  // 4 minutes 10 seconds rounds up to M5 first; the remaining-time text is then put around that
  // finished string.
  EXPECT_EQ(DateString::GetRemainString(DateString::GetTimeSpanString(TimeSpan(0, 0, 4, 10))), "M5 left");
}

TEST_F(DateStrings, DateTextsUseTheUiPatterns) {
  const DateTime t = *DateTime::Make(2024, 5, 6, 7, 8, 9, 12);
  EXPECT_EQ(DateString::ToString(t), "2024-05-06 07:08:09");
  EXPECT_EQ(DateString::GetShortDateString(t), "05/06");
  EXPECT_EQ(DateString::GetLongDateString(t), "2024/05/06");
  // Milliseconds are padded to three digits, so 12 prints as 012 and not as 12, which would read
  // as 120.
  EXPECT_EQ(DateString::GetFullDateString(t), "2024-05-06 07:08:09.012");
  EXPECT_EQ(DateString::GetClockString(t), "07:08");
}

TEST_F(DateStrings, IsoTextsParseExactly) {
  DateTime out;
  // The text is UTC and the result local. The two show the same hour here because the fixture's
  // zone is UTC.
  ASSERT_TRUE(DateString::ISOToLocalTime("2024-05-06T07:08:09.123Z", out));
  EXPECT_EQ(out, *DateTime::Make(2024, 5, 6, 7, 8, 9, 123));
  EXPECT_EQ(out.Kind(), DateTimeKind::Local);
  // Each text breaks one rule: a space for the T, no Z, a day that does not exist, a one-digit
  // month, no text, and a character after the end.
  for (const char* bad : {"2024-05-06 07:08:09.123Z", "2024-05-06T07:08:09.123", "2024-02-30T07:08:09.123Z",
                          "2024-5-06T07:08:09.123Z", "", "2024-05-06T07:08:09.123Zx"}) {
    EXPECT_FALSE(DateString::ISOToLocalTime(bad, out)) << bad;
  }
}

TEST_F(DateStrings, HeldDateTimes) {
  DateString d;
  EXPECT_FALSE(d.HasValue());
  d.Set(std::string_view("2024-05-06 07:08:09"));
  EXPECT_TRUE(d.HasValue());
  EXPECT_EQ(d.ToString(), "2024-05-06 07:08:09");
  const std::int64_t ticks = d.Ticks();
  d.Set(std::string_view("not a date"));
  EXPECT_EQ(d.Ticks(), ticks);  // unreadable text leaves the value
  // Empty text clears the value, in contrast to unreadable text, which keeps the old one.
  d.Set(std::string_view(""));
  EXPECT_EQ(d.Ticks(), 0);

  // The culture sets the order of day and month: 5/6 is 6 May here, while the German text puts the
  // day first. Seconds that are left out become 0. reset_ restores the culture at the end.
  engine::Culture::SetName("en-US");
  EXPECT_EQ(DateString("5/6/2024 7:08:09 PM").ToString(), "2024-05-06 19:08:09");
  engine::Culture::SetName("de-DE");
  EXPECT_EQ(DateString("06.05.2024 07:08").ToString(), "2024-05-06 07:08:00");
  engine::Culture::SetName("ja-JP");
  EXPECT_EQ(DateString("2024/05/06 07:08:09").ToString(), "2024-05-06 07:08:09");
  EXPECT_FALSE(DateString("06/05/2024").HasValue());  // a year-first culture
  EXPECT_EQ(DateString(*DateTime::Make(2001, 2, 3)).Value(), *DateTime::Make(2001, 2, 3));
}

TEST(DateTimeValues, CalendarArithmetic) {
  const DateTime epoch(DateTime::UnixEpochTicks, DateTimeKind::Utc);
  EXPECT_EQ(epoch.Year(), 1970);
  EXPECT_EQ(epoch.DayOfWeek(), 4);  // a Thursday
  const DateTime leap = *DateTime::Make(2024, 2, 29, 23, 59, 59, 999);
  // The last millisecond of a leap day carries through every field into 1 March.
  EXPECT_EQ(leap.AddMilliseconds(1), *DateTime::Make(2024, 3, 1));
  EXPECT_FALSE(DateTime::Make(2023, 2, 29).has_value());
  EXPECT_FALSE(DateTime::Make(2024, 13, 1).has_value());
  EXPECT_EQ(DateTime::Make(1, 1, 1)->Ticks(), 0);
  // A millisecond has 10000 ticks, so 9999 more after the last one reach the largest value
  // exactly.
  EXPECT_EQ(DateTime::Make(9999, 12, 31, 23, 59, 59, 999)->AddTicks(9999).Ticks(), DateTime::MaxTicks);
  EXPECT_EQ(DateTime(0).AddDays(-1).Ticks(), 0);  // clamped, not wrapped
  // Times before 1970 must round down: cutting towards zero would put -1 ms into the wrong second.
  EXPECT_EQ(DateTime::FromUnixMillis(-1).ToString("yyyy-MM-dd HH:mm:ss.fff"), "1969-12-31 23:59:59.999");
  EXPECT_EQ(DateTime::FromUnixMillis(-1).WallUnixMillis(), -1);
}

}  // namespace
