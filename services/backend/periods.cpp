/*
 * Turns a reset rule and a UTC time in milliseconds into the start of the current period, and
 * tests a time against a schedule. PeriodStart takes a candidate start from the civil date; for
 * daily and monthly rules it steps back one period when that candidate is still ahead of now.
 */
#include "services/backend/periods.h"

#include <array>

#include "services/backend/clock.h"

namespace svc::backend {

int WeekdayFromName(std::string_view name) {
  static constexpr std::array<std::string_view, 7> kDays = {
      "sunday", "monday", "tuesday", "wednesday", "thursday", "friday", "saturday"};
  for (int i = 0; i < 7; ++i)
    if (kDays[std::size_t(i)] == name) return i;
  return -1;
}

bool ResetsEver(const ResetRule& rule) {
  return rule.resetType == "daily" || rule.resetType == "weekly" || rule.resetType == "monthly";
}

int64_t PeriodStart(const ResetRule& rule, int64_t now) {
  CivilTime t = CivilFromMs(now);
  int64_t dayStart = MsFromCivil(t.year, t.month, t.day);
  if (rule.resetType == "daily") {
    int64_t start = dayStart + int64_t(rule.resetHour) * kMsPerHour;
    // With resetHour 5 at 03:00, today's 05:00 is still ahead, so the period began yesterday at
    // 05:00.
    return start <= now ? start : start - kMsPerDay;
  }
  if (rule.resetType == "weekly") {
    int target = WeekdayFromName(rule.resetDayOfWeek);
    // An unknown day name counts as Sunday.
    if (target < 0) target = 0;
    int today = WeekdayFromMs(now);
    // Adding 7 keeps the remainder from going negative: Monday (1) with target Friday (5) gives (1
    // - 5 + 7) % 7 = 3 days back.
    int back = (today - target + 7) % 7;
    return dayStart - int64_t(back) * kMsPerDay;
  }
  if (rule.resetType == "monthly") {
    int64_t start = MsFromCivil(t.year, t.month, 1) + int64_t(rule.resetDayOfMonth) * kMsPerDay;
    if (start <= now) return start;
    int y = t.year, m = t.month - 1;
    if (m == 0) {
      m = 12;
      --y;
    }
    return MsFromCivil(y, m, 1) + int64_t(rule.resetDayOfMonth) * kMsPerDay;
  }
  return 0;
}

bool InPeriod(int64_t begin, int64_t end, int64_t now) {
  // An end of 0 means open-ended; now equal to end is still inside, now equal to begin is not.
  return begin != 0 && begin < now && !(end != 0 && end < now);
}

}  // namespace svc::backend
