#pragma once
// The wall clock and time zone the game reads ("now", local time, UTC offsets). Real by default;
// tests fix or advance it, and the runtime can make it follow simulated time, so timers that
// compare dates run deterministically. Thread-safe (push receivers read it too).
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "engine/platform/time_zone.h"

namespace engine {

class Clock {
 public:
  enum class Mode { Real, Fixed, Follow };

  // Milliseconds since 1970-01-01 00:00 UTC.
  static std::int64_t NowUnixMillis();
  // Local wall-clock milliseconds (as if the local time were UTC).
  static std::int64_t NowLocalMillis() { return LocalFromUtc(NowUnixMillis()); }

  static void SetFixed(std::int64_t unixMillis);
  // Moves "now" on by `ms` in every mode (in Real and Follow modes as a lasting shift);
  // SetFixed, UseReal and Follow clear the shift.
  static void Advance(std::int64_t ms);
  static void UseReal();
  // "Now" is whatever `source` returns (for example a start instant plus simulated time). The
  // source is called without any lock held and must not call back into Clock.
  static void Follow(std::function<std::int64_t()> source);
  static Mode mode();

  // Time zone. Default: the machine's zone. SetTimeZone takes any name TimeZone::Find accepts;
  // an unknown name is logged and leaves the zone unchanged (returns false).
  static bool SetTimeZone(std::string_view name);
  static void SetTimeZone(const TimeZone& zone);
  static void SetUtcOffsetMinutes(int minutes);
  static void UseSystemTimeZone();
  static TimeZone timeZone();
  static std::string TimeZoneName();

  // Offset east of UTC now / at an instant.
  static int UtcOffsetMinutes();
  static int UtcOffsetMinutesAt(std::int64_t utcMillis);
  static bool IsDaylightSavingTime();

  static std::int64_t LocalFromUtc(std::int64_t utcMillis);
  static std::int64_t UtcFromLocal(std::int64_t localMillis);
};

}  // namespace engine
