#pragma once
// DateTime and TimeSpan: calendar values in ticks of 100 ns from 0001-01-01 00:00 with a kind
// (local, UTC or unspecified), and durations in ticks. Local means the engine clock's time zone
// (engine::Clock), so tests pin zones and daylight saving by setting that clock.
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

struct TimeSpan {
  static constexpr std::int64_t TicksPerMillisecond = 10'000;
  static constexpr std::int64_t TicksPerSecond = 10'000'000;
  static constexpr std::int64_t TicksPerMinute = 600'000'000;
  static constexpr std::int64_t TicksPerHour = 36'000'000'000;
  static constexpr std::int64_t TicksPerDay = 864'000'000'000;

  std::int64_t ticks = 0;

  constexpr TimeSpan() = default;
  explicit constexpr TimeSpan(std::int64_t t) : ticks(t) {}
  constexpr TimeSpan(int days, int hours, int minutes, int seconds, int milliseconds = 0)
      : ticks(days * TicksPerDay + hours * TicksPerHour + minutes * TicksPerMinute +
              seconds * TicksPerSecond + milliseconds * TicksPerMillisecond) {}

  // Milliseconds beyond what a TimeSpan can hold saturate at its ends.
  static TimeSpan FromMilliseconds(std::int64_t ms);
  static TimeSpan FromSeconds(double seconds);

  constexpr std::int64_t Ticks() const { return ticks; }
  constexpr int Days() const { return static_cast<int>(ticks / TicksPerDay); }
  constexpr int Hours() const { return static_cast<int>((ticks / TicksPerHour) % 24); }
  constexpr int Minutes() const { return static_cast<int>((ticks / TicksPerMinute) % 60); }
  constexpr int Seconds() const { return static_cast<int>((ticks / TicksPerSecond) % 60); }
  constexpr int Milliseconds() const { return static_cast<int>((ticks / TicksPerMillisecond) % 1000); }
  constexpr double TotalMilliseconds() const { return static_cast<double>(ticks) / TicksPerMillisecond; }
  constexpr double TotalSeconds() const { return static_cast<double>(ticks) / TicksPerSecond; }

  friend constexpr auto operator<=>(TimeSpan, TimeSpan) = default;
  friend constexpr TimeSpan operator+(TimeSpan a, TimeSpan b) { return TimeSpan(a.ticks + b.ticks); }
  friend constexpr TimeSpan operator-(TimeSpan a, TimeSpan b) { return TimeSpan(a.ticks - b.ticks); }
};

enum class DateTimeKind { Unspecified = 0, Utc = 1, Local = 2 };

class DateTime {
 public:
  static constexpr std::int64_t MaxTicks = 3'155'378'975'999'999'999;  // 9999-12-31 23:59:59.9999999
  static constexpr std::int64_t UnixEpochTicks = 621'355'968'000'000'000;

  constexpr DateTime() = default;
  // Out-of-range ticks are clamped into 0001-01-01 .. 9999-12-31.
  explicit DateTime(std::int64_t ticks, DateTimeKind kind = DateTimeKind::Unspecified);
  // Invalid calendar values give nullopt.
  static std::optional<DateTime> Make(int year, int month, int day, int hour = 0, int minute = 0,
                                      int second = 0, int millisecond = 0,
                                      DateTimeKind kind = DateTimeKind::Unspecified);

  static DateTime Now();
  static DateTime UtcNow();
  static DateTime FromUnixMillis(std::int64_t ms, DateTimeKind kind = DateTimeKind::Utc);

  std::int64_t Ticks() const { return ticks_; }
  DateTimeKind Kind() const { return kind_; }
  DateTime SpecifyKind(DateTimeKind kind) const { return DateTime(ticks_, kind); }
  int Year() const;
  int Month() const;
  int Day() const;
  int Hour() const;
  int Minute() const;
  int Second() const;
  int Millisecond() const;
  // Sunday 0 .. Saturday 6.
  int DayOfWeek() const;
  // The same day at 00:00, same kind.
  DateTime Date() const;
  TimeSpan TimeOfDay() const { return TimeSpan(ticks_ % TimeSpan::TicksPerDay); }

  // Clamped to the calendar's range.
  DateTime AddTicks(std::int64_t ticks) const;
  DateTime AddMilliseconds(std::int64_t ms) const;
  DateTime AddDays(int days) const { return AddTicks(static_cast<std::int64_t>(days) * TimeSpan::TicksPerDay); }
  DateTime Add(TimeSpan span) const { return AddTicks(span.ticks); }

  // Local and unspecified values are read in the clock's time zone; UTC ones are unchanged.
  DateTime ToUniversalTime() const;
  // UTC and unspecified values are read as UTC; local ones are unchanged.
  DateTime ToLocalTime() const;
  // Milliseconds since 1970-01-01 of the wall-clock value (the kind is ignored).
  std::int64_t WallUnixMillis() const;

  // yyyy year, MM month, dd day, HH hour (00-23), mm minute, ss second, fff milliseconds; other
  // characters as they stand.
  std::string ToString(std::string_view pattern) const;
  // Exactly the shape of a pattern in the same notation; nullopt when the text does not fit.
  static std::optional<DateTime> ParseExact(std::string_view text, std::string_view pattern,
                                            DateTimeKind kind = DateTimeKind::Unspecified);
  // A date (and optional time) as people of the engine clock's culture write it: ISO forms
  // ("2024-05-01", "2024-05-01 13:05:00", "2024-05-01T13:05:00Z") everywhere, plus the culture's
  // numeric day order ("5/1/2024" in en-US, "01.05.2024" in de-DE, "2024/05/01" in ja-JP) and an
  // AM/PM marker. A trailing Z gives a UTC value; others are unspecified.
  static std::optional<DateTime> Parse(std::string_view text);

  friend auto operator<=>(const DateTime& a, const DateTime& b) { return a.ticks_ <=> b.ticks_; }
  friend bool operator==(const DateTime& a, const DateTime& b) { return a.ticks_ == b.ticks_; }
  friend TimeSpan operator-(const DateTime& a, const DateTime& b) { return TimeSpan(a.ticks_ - b.ticks_); }

 private:
  std::int64_t ticks_ = 0;
  DateTimeKind kind_ = DateTimeKind::Unspecified;
};
