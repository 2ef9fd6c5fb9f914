/*
 * Converts between device time and server milliseconds, and writes dates and durations as display
 * text. Conversions go through DateTime, which asks the engine clock for the time zone, and count
 * from serverBaseTime. The current server time also adds the shared serverCorrectionTime, so
 * expiry checks depend on that static being set first. Localised texts fetch their pattern by key
 * at each call, so no language text is kept here.
 */
#include "game/core/date_string.h"

#include <limits>

#include "engine/platform/clock.h"
#include "engine/text/format.h"
#include "game/core/localization_string.h"

const DateTime DateString::serverBaseTime(DateTime::UnixEpochTicks, DateTimeKind::Utc);
std::int64_t DateString::serverCorrectionTime = 0;

// ---- formats ----

DateString::TimeSpanFormat DateString::TimeSpanFormat::shortFormat() {
  TimeSpanFormat f;
  f.isShort = true;
  f.isShowDays = true;
  f.isShowSeconds = false;
  return f;
}

DateString::TimeSpanFormat DateString::TimeSpanFormat::longFormat() {
  TimeSpanFormat f;
  f.isShort = false;
  f.isShowDays = true;
  f.isShowSeconds = true;
  return f;
}

// With days off, GetTimeSpanString folds them into the hours: 2 days 3 hours is written as 51
// hours.
DateString::TimeSpanFormat DateString::TimeSpanFormat::hourFormat() {
  TimeSpanFormat f;
  f.isShort = false;
  f.isShowDays = false;
  f.isShowSeconds = true;
  return f;
}

DateString::TimeSpanFormat DateString::TimeSpanFormat::hourShortFormat() {
  TimeSpanFormat f;
  f.isShort = true;
  f.isShowDays = false;
  f.isShowSeconds = false;
  return f;
}

// ---- clock and conversions ----

DateTime DateString::Now() { return DateTime::Now(); }
DateTime DateString::UtcNow() { return DateTime::UtcNow(); }
DateTime DateString::Now0Am() { return Now().Date(); }
DateTime DateString::UtcNow0Am() { return UtcNow().Date(); }

DateTime DateString::UtcNowMonth() {
  const DateTime today = UtcNow0Am();
  // Day() counts from 1, so on the 17th this goes back 16 days and on the 1st it stays put.
  return today.AddDays(1 - today.Day());
}

DateTime DateString::UtfNowWeek() {
  const DateTime today = UtcNow0Am();
  // DayOfWeek() is 0 on Sunday, so a Wednesday (3) goes back three days and a Sunday stays.
  return today.AddDays(-today.DayOfWeek());
}

std::int64_t DateString::LocalToServerTime(const DateTime& t) {
  // A UTC value passes through ToUniversalTime unchanged, so both local and UTC inputs give the
  // same count for the same instant.
  return (t.ToUniversalTime().Ticks() - serverBaseTime.Ticks()) / TimeSpan::TicksPerMillisecond;
}

std::int64_t DateString::NowServerTime() { return LocalToServerTime(Now()) + serverCorrectionTime; }

// Server times come from outside: values past the calendar's ends are clamped, not trusted.
DateTime DateString::ServerToLocalTime(std::int64_t serverTime) {
  return serverBaseTime.AddMilliseconds(serverTime).ToLocalTime();
}

std::int64_t DateString::LocalToServerSpan(TimeSpan span) { return span.Ticks() / TimeSpan::TicksPerMillisecond; }

TimeSpan DateString::ServerToLocalSpan(std::int64_t severSpan) { return TimeSpan::FromMilliseconds(severSpan); }

// Zero is tested first because it would otherwise count as long past; an expiry equal to the
// current millisecond has not expired yet.
bool DateString::IsExpired(std::int64_t expiresAt) { return expiresAt != 0 && expiresAt < NowServerTime(); }

bool DateString::ISOToLocalTime(std::string_view text, DateTime& result) {
  const auto parsed = DateTime::ParseExact(text, "yyyy-MM-ddTHH:mm:ss.fffZ", DateTimeKind::Local);
  if (!parsed) return false;
  // Written only on success, so the caller's value survives a text that does not fit.
  result = *parsed;
  return true;
}

// ---- texts ----

std::string DateString::ToString(const DateTime& t) { return t.ToString(Format); }

std::string DateString::GetShortDateString(const DateTime& t) {
  return t.ToString(LocalizationString::GetUIText("time_shortDate"));
}
std::string DateString::GetLongDateString(const DateTime& t) {
  return t.ToString(LocalizationString::GetUIText("time_longDate"));
}
std::string DateString::GetFullDateString(const DateTime& t) {
  return t.ToString(LocalizationString::GetUIText("time_fullDate"));
}
std::string DateString::GetClockString(const DateTime& t) {
  return t.ToString(LocalizationString::GetUIText("time_clock"));
}

namespace {

void AppendPiece(std::string& out, int n, const std::string& key) {
  out += engine::text::Format(LocalizationString::GetUIText(key), n);
}

}  // namespace

// Works from the largest unit down. Short formats return after the first unit written, rounded up
// when a smaller one remains; long formats go on and append each further non-zero unit.
std::string DateString::GetTimeSpanString(TimeSpan span, const TimeSpanFormat* spanFormat) {
  const TimeSpanFormat fallback = TimeSpanFormat::shortFormat();
  const TimeSpanFormat& f = spanFormat ? *spanFormat : fallback;
  const int d = span.Days();
  int h = span.Hours();
  const int m = span.Minutes();
  const int s = span.Seconds();
  std::string out;
  bool wroteLarger = false;

  if (f.isShowDays) {
    if (d >= 1) {
      // In a short format 1 day 3 hours becomes 2 days, so a countdown does not understate what is
      // left; exactly 1 day stays 1.
      const int n = d + ((f.isShort && (h > 0 || m > 0 || s > 0)) ? 1 : 0);
      AppendPiece(out, n, f.day);
      wroteLarger = true;
      if (f.isShort) return out;
    }
  } else {
    // Saturates rather than overflows for absurd spans (hundreds of thousands of years).
    const std::int64_t total = static_cast<std::int64_t>(h) + 24LL * d;
    h = total > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : static_cast<int>(total);
  }
  if (h >= 1) {
    const int n = h + ((f.isShort && (m > 0 || s > 0)) ? 1 : 0);
    AppendPiece(out, n, f.hour);
    wroteLarger = true;
    if (f.isShort) return out;
  }
  // Without seconds in the format, minutes are the last unit and are written even at zero. In
  // shortFormat 30 seconds gives 1 minute and an empty span gives 0 minutes.
  if (m > 0 || !f.isShowSeconds) {
    const int n = m + ((f.isShort && s > 0) ? 1 : 0);
    AppendPiece(out, n, f.minutes);
    if (f.isShort) return out;
    if (s >= 1) AppendPiece(out, s, f.seconds);
    return out;
  }
  // Minutes are zero here: 1 hour 5 seconds writes hours then seconds, exactly 1 hour adds
  // nothing, and an empty span still writes 0 seconds.
  if (!wroteLarger || s >= 1) AppendPiece(out, s, f.seconds);
  return out;
}

std::string DateString::GetRemainString(std::string_view timeString) {
  return engine::text::Format(LocalizationString::GetUIText("timeRemain"), timeString);
}

// ---- a held date-time ----

void DateString::Set(std::string_view text) {
  if (text.empty()) {
    _ticks = 0;
    return;
  }
  if (const auto parsed = DateTime::Parse(text)) _ticks = parsed->Ticks();
}
