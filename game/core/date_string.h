#pragma once
// DateString: the game's clock. Server time is milliseconds since 1970-01-01 00:00 UTC (an
// expiry of 0 never expires); this class converts it to and from the device's local time,
// finds the starts of the current UTC day, week and month for backend resets, and writes dates
// and remaining durations with the UI table's patterns. A DateString object holds one
// date-time as ticks (0 = none), for records.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/fields.h"
#include "game/core/date_time.h"

class DateString {
 public:
  // How a duration is written.
  class TimeSpanFormat {
   public:
    bool isShort = true;
    bool isShowDays = true;
    bool isShowSeconds = true;
    std::string day = "time_day";
    std::string hour = "time_hour";
    std::string minutes = "time_minute";
    std::string seconds = "time_seconds";

    static TimeSpanFormat shortFormat();
    static TimeSpanFormat longFormat();
    static TimeSpanFormat hourFormat();
    static TimeSpanFormat hourShortFormat();
  };

  static const DateTime serverBaseTime;
  // Added to the device clock by NowServerTime; the backend manager sets it at login.
  static std::int64_t serverCorrectionTime;

  static constexpr std::string_view Format = "yyyy-MM-dd HH:mm:ss";

  // ---- clock and conversions ----
  static DateTime Now();
  static DateTime UtcNow();
  static DateTime Now0Am();
  static DateTime UtcNow0Am();
  static DateTime UtcNowMonth();
  // The Sunday 00:00 UTC that starts the current UTC week.
  static DateTime UtfNowWeek();
  static std::int64_t LocalToServerTime(const DateTime& t);
  static std::int64_t NowServerTime();
  static DateTime ServerToLocalTime(std::int64_t serverTime);
  static std::int64_t LocalToServerSpan(TimeSpan span);
  static TimeSpan ServerToLocalSpan(std::int64_t severSpan);
  static bool IsExpired(std::int64_t expiresAt);
  // Exactly "yyyy-MM-ddTHH:mm:ss.fffZ", read as a local date-time; false when it does not fit.
  static bool ISOToLocalTime(std::string_view text, DateTime& result);

  // ---- texts ----
  static std::string ToString(const DateTime& t);
  static std::string GetShortDateString(const DateTime& t);
  static std::string GetLongDateString(const DateTime& t);
  static std::string GetFullDateString(const DateTime& t);
  static std::string GetClockString(const DateTime& t);
  // The duration in words; shortFormat when spanFormat is none.
  static std::string GetTimeSpanString(TimeSpan span, const TimeSpanFormat* spanFormat = nullptr);
  static std::string GetTimeSpanString(TimeSpan span, const TimeSpanFormat& spanFormat) {
    return GetTimeSpanString(span, &spanFormat);
  }
  static std::string GetRemainString(std::string_view timeString);

  // ---- a held date-time ----
  std::int64_t _ticks = 0;

  DateString() = default;
  explicit DateString(std::string_view text) { Set(text); }
  DateString(const DateTime& t) : _ticks(t.Ticks()) {}  // NOLINT(google-explicit-constructor)
  explicit DateString(std::int64_t ticks) : _ticks(ticks) {}

  void Set(const DateTime& t) { _ticks = t.Ticks(); }
  void Set(std::int64_t ticks) { _ticks = ticks; }
  // Empty text gives 0; text that parses as a date-time in the current culture gives its
  // ticks; anything else leaves the value unchanged.
  void Set(std::string_view text);

  DateTime Value() const { return DateTime(_ticks, DateTimeKind::Unspecified); }
  std::int64_t Ticks() const { return _ticks; }
  bool HasValue() const { return _ticks != 0; }
  std::string ToString() const { return Value().ToString(Format); }
  operator DateTime() const { return Value(); }  // NOLINT(google-explicit-constructor)
  void VisitFields(engine::FieldVisitor& v) { v("_ticks", _ticks); }
};
