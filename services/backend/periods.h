#pragma once
// Reset periods of limits and mission counters, and the schedule's period test. A counter
// stored with the start of an older period reads 0; a write in a new period resets it first.
#include <cstdint>
#include <string>
#include <string_view>

namespace svc::backend {

struct ResetRule {
  std::string resetType = "notReset";  // "daily", "weekly", "monthly", anything else: never
  int resetDayOfMonth = 0;
  std::string resetDayOfWeek = "sunday";
  int resetHour = 0;
};

int WeekdayFromName(std::string_view name);  // "sunday" 0 … "saturday" 6, else -1
bool ResetsEver(const ResetRule& rule);

// Start of the period holding `now` (UTC ms): daily at ResetHour:00, weekly 0:00 on
// ResetDayOfWeek, monthly 0:00 on day 1 + ResetDayOfMonth; 0 for rules that never reset.
int64_t PeriodStart(const ResetRule& rule, int64_t now);

// The game's InPeriod: begin != 0, begin < now, and not (end != 0 and end < now).
bool InPeriod(int64_t begin, int64_t end, int64_t now);

}  // namespace svc::backend
