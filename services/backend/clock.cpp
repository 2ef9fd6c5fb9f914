/*
 * Reads the system clock and converts between UTC milliseconds and calendar fields. CivilFromMs
 * and MsFromCivil are inverses at whole seconds: both count days from 1970-01-01 through years
 * that start in March, and IsoTime formats what CivilFromMs returns. Milliseconds are divided
 * rounding down, so times before 1970 convert too.
 */
#include "services/backend/clock.h"

#include <chrono>
#include <cstdio>

namespace svc::backend {

int64_t SystemClock::NowMs() const {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count() +
         offset_.load();
}

// Howard Hinnant's days-from-civil algorithm (proleptic Gregorian).
int64_t DaysFromCivil(int y, int m, int d) {
  // Counting January and February to the previous year puts the leap day last. 1970-01-01 becomes
  // day 306 of year 1969, and the result is 0.
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const int64_t yoe = y - era * 400;
  const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

namespace {
// Plain division rounds toward zero, but -1 ms must fall on day -1 at 23:59:59.999, not on day 0.
int64_t FloorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }
}  // namespace

CivilTime CivilFromMs(int64_t ms) {
  int64_t days = FloorDiv(ms, kMsPerDay);
  int64_t rem = ms - days * kMsPerDay;
  int64_t z = days + 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  CivilTime t;
  t.day = int(doy - (153 * mp + 2) / 5 + 1);
  t.month = int(mp < 10 ? mp + 3 : mp - 9);
  t.year = int(yoe + era * 400 + (t.month <= 2));
  t.hour = int(rem / kMsPerHour);
  t.minute = int(rem % kMsPerHour / kMsPerMinute);
  t.second = int(rem % kMsPerMinute / kMsPerSecond);
  return t;
}

int64_t MsFromCivil(int year, int month, int day, int hour, int minute, int second) {
  return DaysFromCivil(year, month, day) * kMsPerDay + hour * kMsPerHour +
         minute * kMsPerMinute + second * kMsPerSecond;
}

int WeekdayFromMs(int64_t ms) {
  int64_t days = FloorDiv(ms, kMsPerDay);
  // 1970-01-01 was a Thursday (4).
  int64_t w = (days + 4) % 7;
  // The remainder takes the dividend's sign: day -5 gives -1, which becomes 6, Saturday.
  return int(w < 0 ? w + 7 : w);
}

std::string IsoTime(int64_t ms) {
  CivilTime t = CivilFromMs(ms);
  int64_t milli = ms - FloorDiv(ms, 1000) * 1000;
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", t.year, t.month, t.day,
                t.hour, t.minute, t.second, int(milli));
  return buf;
}

}  // namespace svc::backend
