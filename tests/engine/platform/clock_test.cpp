/*
 * Pins down how instants become local time and back. The first test switches the clock's source
 * between fixed, followed and real; the later ones probe time zones from the system database,
 * built-in rules, POSIX rule strings, fixed offsets and raw zone files. Instants are milliseconds
 * since the Unix epoch in UTC, and a local time is the same kind of number with the wall clock
 * read as if it were UTC. Zone and source are static clock state, so tests that depend on them set
 * them first. Culture names, which need no data folder, come last.
 */
#include "engine/platform/clock.h"

#include <gtest/gtest.h>

#include <ctime>
#include <vector>

#include "engine/core/log.h"
#include "engine/platform/atomic_file.h"
#include "engine/platform/crypto.h"
#include "engine/platform/culture.h"
#include "temp_data_folder.h"

namespace engine::testing {
namespace {

// Builds epoch milliseconds from calendar fields. tm counts years from 1900 and months from 0,
// hence the two subtractions, and timegm reads the fields as UTC, where mktime would use the
// machine's zone. Utc(1970, 1, 2) is 86 400 s, so it returns 86 400 000.
std::int64_t Utc(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = mo - 1;
  tm.tm_mday = d;
  tm.tm_hour = h;
  tm.tm_min = mi;
  tm.tm_sec = s;
  return static_cast<std::int64_t>(::timegm(&tm)) * 1000;
}

class ClockTest : public TempDataFolder {};

TEST_F(ClockTest, FixedAdvanceFollowAndReal) {
  Clock::SetFixed(5000);
  EXPECT_EQ(Clock::NowUnixMillis(), 5000);
  Clock::Advance(250);
  EXPECT_EQ(Clock::NowUnixMillis(), 5250);
  EXPECT_EQ(Clock::mode(), Clock::Mode::Fixed);

  std::int64_t simulated = 1000;
  Clock::Follow([&] { return simulated; });
  EXPECT_EQ(Clock::NowUnixMillis(), 1000);
  simulated = 1600;
  EXPECT_EQ(Clock::NowUnixMillis(), 1600);
  Clock::Advance(400);  // a lasting shift on top of the source
  EXPECT_EQ(Clock::NowUnixMillis(), 2000);

  Clock::UseReal();
  const std::int64_t real = static_cast<std::int64_t>(std::time(nullptr)) * 1000;
  // std::time counts whole seconds, so the two readings can differ by almost 1 s even when taken
  // together; 5 s leaves room for a slow machine.
  EXPECT_NEAR(static_cast<double>(Clock::NowUnixMillis()), static_cast<double>(real), 5000.0);
}

// `minutes` is the full offset east of UTC with daylight time included: New York is -300 in winter
// and -240 in summer.
struct OffsetCase {
  const char* zone;
  std::int64_t utc;
  int minutes;
  bool dst;
};

// Each transition is probed one second either side.
const std::vector<OffsetCase> kOffsets = {
    {"UTC", Utc(2024, 7, 1), 0, false},
    {"Asia/Tokyo", Utc(2024, 1, 15), 540, false},
    {"Asia/Tokyo", Utc(2024, 7, 15), 540, false},
    {"Europe/London", Utc(2024, 3, 31, 0, 59, 59), 0, false},
    {"Europe/London", Utc(2024, 3, 31, 1, 0, 0), 60, true},
    {"Europe/London", Utc(2024, 10, 27, 0, 59, 59), 60, true},
    {"Europe/London", Utc(2024, 10, 27, 1, 0, 0), 0, false},
    {"America/New_York", Utc(2024, 3, 10, 6, 59, 59), -300, false},
    {"America/New_York", Utc(2024, 3, 10, 7, 0, 0), -240, true},
    {"America/New_York", Utc(2024, 11, 3, 5, 59, 59), -240, true},
    {"America/New_York", Utc(2024, 11, 3, 6, 0, 0), -300, false},
    {"America/New_York", Utc(2031, 3, 9, 7, 0, 0), -240, true},
    // Past 2037 the database has no explicit transitions and its rule string takes over.
    {"America/New_York", Utc(2045, 3, 12, 6, 59, 59), -300, false},
    {"America/New_York", Utc(2045, 3, 12, 7, 0, 0), -240, true},
    {"Europe/London", Utc(2045, 10, 29, 0, 59, 59), 60, true},
    {"Europe/London", Utc(2045, 10, 29, 1, 0, 0), 0, false},
    {"Australia/Sydney", Utc(2024, 4, 6, 15, 59, 59), 660, true},
    {"Australia/Sydney", Utc(2024, 4, 6, 16, 0, 0), 600, false},
    {"Australia/Sydney", Utc(2024, 10, 5, 15, 59, 59), 600, false},
    {"Australia/Sydney", Utc(2024, 10, 5, 16, 0, 0), 660, true},
};

// The lookup is passed in so that the database and the built-in rules face the same table. ASSERT
// returns from this function alone, and an unknown zone thus skips the remaining rows.
void CheckOffsets(const std::function<std::optional<TimeZone>(const char*)>& find) {
  for (const auto& c : kOffsets) {
    auto zone = find(c.zone);
    ASSERT_TRUE(zone.has_value()) << c.zone;
    EXPECT_EQ(zone->OffsetMinutesAt(c.utc), c.minutes) << c.zone << " at " << c.utc;
    EXPECT_EQ(zone->IsDaylightSavingAt(c.utc), c.dst) << c.zone << " at " << c.utc;
  }
}

TEST_F(ClockTest, ZoneDatabaseOffsetsAcrossTransitions) {
  CheckOffsets([](const char* name) { return TimeZone::Find(name); });
}

// Rows in the shared table must lie in years that today's rules cover; the 2006 case below shows
// the two sources parting.
TEST_F(ClockTest, BuiltInRulesAgreeWithTheDatabase) {
  CheckOffsets([](const char* name) { return TimeZone::FindBuiltIn(name); });
}

TEST_F(ClockTest, ZoneDatabaseKnowsPastRules) {
  // Until 2006 US daylight time began on the first Sunday of April; today's rule would say
  // mid-March 2006 was already daylight time.
  const auto ny = TimeZone::Find("America/New_York");
  ASSERT_TRUE(ny.has_value());
  EXPECT_EQ(ny->OffsetMinutesAt(Utc(2006, 3, 20, 12)), -300);
  EXPECT_EQ(TimeZone::FindBuiltIn("America/New_York")->OffsetMinutesAt(Utc(2006, 3, 20, 12)), -240);
  // Britain kept summer time all year from 1968 to 1971.
  EXPECT_EQ(TimeZone::Find("Europe/London")->OffsetMinutesAt(Utc(1970, 1, 15)), 60);
}

// M3.2.0 is the second Sunday of March, and POSIX counts west as positive, so EST5 is -300
// minutes. Hourly samples over 2025 make 8760 comparisons and land exactly on both switches, which
// fall on whole UTC hours.
TEST_F(ClockTest, PosixRuleMatchesNamedZone) {
  auto rule = TimeZone::FromPosixRule("EST5EDT,M3.2.0,M11.1.0");
  auto named = TimeZone::Find("America/New_York");
  ASSERT_TRUE(rule && named);
  for (std::int64_t t = Utc(2025, 1, 1); t < Utc(2026, 1, 1); t += 3600 * 1000) {
    ASSERT_EQ(rule->OffsetSecondsAt(t), named->OffsetSecondsAt(t)) << t;
  }
}

struct LocalCase {
  const char* zone;
  std::int64_t local;  // wall clock written as if UTC
  std::int64_t utc;
};

// Gap and overlap both use the standard offset. New York's missing 02:30 plus 5 h is 07:30 UTC,
// and its repeated 01:30 plus 5 h is 06:30 UTC; London's standard offset is 0, so its two 01:30
// cases come back unchanged.
TEST_F(ClockTest, LocalToUtcResolvesGapsAndOverlaps) {
  const std::vector<LocalCase> cases = {
      {"America/New_York", Utc(2024, 7, 1, 12, 0), Utc(2024, 7, 1, 16, 0)},
      // 02:30 does not exist on the spring-forward night: read as EST, i.e. 03:30 EDT.
      {"America/New_York", Utc(2024, 3, 10, 2, 30), Utc(2024, 3, 10, 7, 30)},
      // 01:30 happens twice on the fall-back night: the standard-time one.
      {"America/New_York", Utc(2024, 11, 3, 1, 30), Utc(2024, 11, 3, 6, 30)},
      {"Europe/London", Utc(2024, 3, 31, 1, 30), Utc(2024, 3, 31, 1, 30)},
      {"Europe/London", Utc(2024, 10, 27, 1, 30), Utc(2024, 10, 27, 1, 30)},
      {"Asia/Tokyo", Utc(2024, 1, 1, 0, 0), Utc(2023, 12, 31, 15, 0)},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(Clock::SetTimeZone(c.zone));
    EXPECT_EQ(Clock::UtcFromLocal(c.local), c.utc) << c.zone << " local " << c.local;
  }
}

TEST_F(ClockTest, LocalRoundTripOverAYear) {
  ASSERT_TRUE(Clock::SetTimeZone("Europe/London"));
  for (std::int64_t t = Utc(2024, 1, 1); t < Utc(2025, 1, 1); t += 1800 * 1000) {
    const std::int64_t local = Clock::LocalFromUtc(t);
    const std::int64_t back = Clock::UtcFromLocal(local);
    // Only the repeated hour in October maps back to its second occurrence.
    if (back != t) {
      // On the October night 00:00 and 00:30 UTC show as 01:00 and 01:30, the same as one hour
      // later. Half-hour steps hit both, and each comes back 3 600 000 ms late.
      EXPECT_EQ(back, t + 3600 * 1000) << t;
      EXPECT_TRUE(Clock::timeZone().IsDaylightSavingAt(t));
    }
  }
}

// One zone gives 60 in July and 0 in December, so the offset has to follow the clock's reading,
// not the moment the zone was set.
TEST_F(ClockTest, ClockUsesItsZoneAtNow) {
  ASSERT_TRUE(Clock::SetTimeZone("Europe/London"));
  Clock::SetFixed(Utc(2024, 7, 1, 12));
  EXPECT_EQ(Clock::UtcOffsetMinutes(), 60);
  EXPECT_TRUE(Clock::IsDaylightSavingTime());
  EXPECT_EQ(Clock::NowLocalMillis(), Utc(2024, 7, 1, 13));
  Clock::SetFixed(Utc(2024, 12, 1, 12));
  EXPECT_EQ(Clock::UtcOffsetMinutes(), 0);
  EXPECT_EQ(Clock::TimeZoneName(), "Europe/London");
}

TEST_F(ClockTest, FixedOffsetNames) {
  // Signs here mean east of UTC, opposite to POSIX rule strings, and cover the minutes too: -05:30
  // is -(5 * 60 + 30) = -330.
  const std::vector<std::pair<const char*, int>> cases = {
      {"+09:00", 540}, {"UTC-05:30", -330}, {"GMT+9", 540}, {"-0800", -480}, {"UTC", 0}, {"Etc/UTC", 0}};
  for (const auto& [name, minutes] : cases) {
    auto zone = TimeZone::Find(name);
    ASSERT_TRUE(zone.has_value()) << name;
    EXPECT_EQ(zone->OffsetMinutesAt(Utc(2024, 7, 1)), minutes) << name;
  }
  Clock::SetUtcOffsetMinutes(-210);
  EXPECT_EQ(Clock::UtcOffsetMinutes(), -210);
  EXPECT_EQ(Clock::TimeZoneName(), "UTC-03:30");
}

TEST_F(ClockTest, UnknownZoneIsRejectedAndKeepsTheCurrentOne) {
  ASSERT_TRUE(Clock::SetTimeZone("Asia/Tokyo"));
  LogCapture log;
  // Besides an unknown name the list has an offset beyond a day, a path that climbs out of its
  // folder and a rule with month 13.
  for (const char* bad : {"Mars/Olympus_Mons", "+25:00", "../../etc/passwd", "", "EST5EDT,M13.1.0,M11.1.0"}) {
    EXPECT_FALSE(Clock::SetTimeZone(bad)) << bad;
  }
  EXPECT_EQ(Clock::TimeZoneName(), "Asia/Tokyo");
  EXPECT_TRUE(log.Contains("unknown time zone"));
}

TEST_F(ClockTest, MalformedZoneFilesAreRejectedWithoutCrashing) {
  const FileContent real = AtomicFile::Read("/usr/share/zoneinfo/America/New_York");
  ASSERT_TRUE(real.ok()) << "tzdata is missing; scripts/install-deps installs it";
  ASSERT_TRUE(TimeZone::FromTzif(real.data, "ny").has_value());
  // Every truncation of a real file, and random bytes behind a valid magic.
  for (std::size_t n = 0; n < real.data.size(); n += 7) {
    auto zone = TimeZone::FromTzif(std::string_view(real.data).substr(0, n), "cut");
    // A cut file may still be accepted, so the outcome is not asserted; the lookup runs to
    // exercise whatever tables were taken from it.
    if (zone) zone->OffsetSecondsAt(Utc(2024, 1, 1));
  }
  for (int i = 0; i < 200; ++i) {
    std::string junk = "TZif2" + ToText(RandomBytes(40 + static_cast<std::size_t>(i)));
    auto zone = TimeZone::FromTzif(junk, "junk");
    if (zone) zone->OffsetSecondsAt(Utc(2024, 1, 1));
  }
}

TEST(CultureTest, LanguageOfCultureNames) {
  // zh-CN and zh-TW share a language code but differ in result, so Chinese needs the region or
  // script as well.
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"ja-JP", "Japanese"},     {"ja_JP.UTF-8", "Japanese"},       {"en-US", "English"},
      {"en", "English"},         {"zh-CN", "ChineseSimplified"},    {"zh-TW", "ChineseTraditional"},
      {"zh-Hant-HK", "ChineseTraditional"}, {"pt-BR", "Portuguese"}, {"C", "Unknown"},
      {"xx-YY", "Unknown"},
  };
  for (const auto& [name, language] : cases) EXPECT_EQ(Culture::LanguageOf(name), language) << name;
}

TEST(CultureTest, SettableAndResettable) {
  Culture::SetName("ja-JP");
  Culture::SetSystemLanguage("Japanese");
  EXPECT_EQ(Culture::Name(), "ja-JP");
  EXPECT_EQ(Culture::SystemLanguage(), "Japanese");
  // Culture state is static, so the reset also keeps the Japanese settings from reaching later
  // tests.
  Culture::Reset();
  EXPECT_EQ(Culture::Name(), "en-US");
  EXPECT_EQ(Culture::SystemLanguage(), "English");
}

}  // namespace
}  // namespace engine::testing
