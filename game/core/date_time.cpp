/*
 * Does the calendar arithmetic behind DateTime and TimeSpan. A DateTime is one tick count plus a
 * kind; calendar fields are worked out from the ticks on demand, and Make turns checked fields
 * back into ticks. Additions saturate and then pass through the clamping constructor, so results
 * stay inside the calendar. ToString and ParseExact share one tokenizer and so read patterns
 * alike, while Parse takes its day order from the engine culture. Time zone offsets come from
 * engine::Clock.
 */
#include "game/core/date_time.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <limits>
#include <vector>

#include "engine/platform/clock.h"
#include "engine/platform/culture.h"

namespace {

// The largest millisecond count whose ticks still fit in 64 bits; FromMilliseconds compares
// against it before multiplying, so the product cannot overflow.
constexpr std::int64_t kMaxMillis = std::numeric_limits<std::int64_t>::max() / TimeSpan::TicksPerMillisecond;

// Days from 0001-01-01 (proleptic Gregorian) to y-m-d.
std::int64_t DaysFromCivil(int y, int m, int d) {
  // Years are counted from March, which puts the leap day at the very end: January 2024 belongs to
  // year 2023 here.
  y -= m <= 2 ? 1 : 0;
  // Eras are 400-year blocks of 146097 days; subtracting 399 first makes the division round down
  // for negative years.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  // (153 * n + 2) / 5 is the number of days before the nth month after March: 31 for April (n =
  // 1), 61 for May (n = 2).
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  // For 0001-01-01 the March-based year is 0 and the day of the era 306; the two offsets below
  // then bring the result to 0.
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // 719162 days lie between 0001-01-01 and 1970-01-01; 719468 between 0000-03-01 and 1970-01-01.
  return era * 146097 + doe - 719468 + 719162;
}

struct Civil {
  int year, month, day;
};

// The inverse of DaysFromCivil, with the same March-based years and 400-year eras.
Civil CivilFromDays(std::int64_t days) {
  const std::int64_t z = days - 719162 + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  // Takes out the leap days before dividing by 365. The last term matters only on the era's final
  // day: 146096 gives year 399, where without it the result would be 400.
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  // Months 0 to 9 are March to December; 10 and 11 are January and February, which belong to the
  // next civil year, hence the 1 added to the year below.
  const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  const int y = static_cast<int>(yoe + era * 400 + (m <= 2 ? 1 : 0));
  return {y, m, d};
}

// The month must be 1 to 12, as it indexes the table. Century years are leap only when divisible
// by 400: 2000 has a 29 February, 1900 does not.
int DaysInMonth(int y, int m) {
  static constexpr std::array<int, 12> kDays = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return m == 2 && leap ? 29 : kDays[m - 1];
}

std::int64_t ClampTicks(std::int64_t t) { return std::clamp<std::int64_t>(t, 0, DateTime::MaxTicks); }

std::int64_t SaturatingAdd(std::int64_t a, std::int64_t b) {
  std::int64_t r;
  // A sum can overflow only when both operands have the same sign, so the sign of b tells which
  // end was passed.
  if (__builtin_add_overflow(a, b, &r)) return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
  return r;
}

// Pads with zeros on the left but never cuts: 5 at width 2 gives 05.
void AppendNumber(std::string& out, int value, int width) {
  std::string digits = std::to_string(value);
  if (static_cast<int>(digits.size()) < width) out.append(width - digits.size(), '0');
  out += digits;
}

// The pattern's pieces: a field token or a literal character.
struct Token {
  char field = 0;  // 'y', 'M', 'd', 'H', 'm', 's', 'f', or 0 for a literal
  int width = 0;
  char literal = 0;
};

// Fields are matched by exact case and full length, so MM is the month, mm the minute, and a
// single M a literal. There is no escape: a field's letters in a pattern are always read as that
// field.
std::vector<Token> Tokenize(std::string_view pattern) {
  static constexpr std::array<std::pair<std::string_view, char>, 7> kFields = {{
      {"yyyy", 'y'}, {"MM", 'M'}, {"dd", 'd'}, {"HH", 'H'}, {"mm", 'm'}, {"ss", 's'}, {"fff", 'f'}}};
  std::vector<Token> tokens;
  std::size_t i = 0;
  while (i < pattern.size()) {
    bool matched = false;
    for (const auto& [text, field] : kFields) {
      if (pattern.substr(i, text.size()) == text) {
        tokens.push_back({field, static_cast<int>(text.size()), 0});
        i += text.size();
        matched = true;
        break;
      }
    }
    // Literals are taken byte by byte, so a multi-byte UTF-8 character in a localised pattern
    // passes through as several tokens and comes out whole.
    if (!matched) tokens.push_back({0, 0, pattern[i++]});
  }
  return tokens;
}

}  // namespace

TimeSpan TimeSpan::FromMilliseconds(std::int64_t ms) {
  if (ms > kMaxMillis) return TimeSpan(std::numeric_limits<std::int64_t>::max());
  if (ms < -kMaxMillis) return TimeSpan(std::numeric_limits<std::int64_t>::min());
  return TimeSpan(ms * TicksPerMillisecond);
}

TimeSpan TimeSpan::FromSeconds(double seconds) {
  const double t = std::round(seconds * TicksPerSecond);
  // Written as a negation so that NaN lands here too and becomes 0. The limit lies just below
  // 2^63, which keeps the cast at the end in range.
  if (!(t < 9.2e18)) return TimeSpan(std::isnan(t) ? 0 : std::numeric_limits<std::int64_t>::max());
  if (t < -9.2e18) return TimeSpan(std::numeric_limits<std::int64_t>::min());
  return TimeSpan(static_cast<std::int64_t>(t));
}

// The clamp keeps ticks from going negative, which the field getters rely on for their divisions
// and remainders.
DateTime::DateTime(std::int64_t ticks, DateTimeKind kind) : ticks_(ClampTicks(ticks)), kind_(kind) {}

std::optional<DateTime> DateTime::Make(int year, int month, int day, int hour, int minute, int second,
                                       int millisecond, DateTimeKind kind) {
  // The month is checked before DaysInMonth is called, since || stops at the first failure and a
  // bad month would index outside the table.
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) ||
      hour < 0 || hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59 ||
      millisecond < 0 || millisecond > 999) {
    return std::nullopt;
  }
  const std::int64_t ticks = DaysFromCivil(year, month, day) * TimeSpan::TicksPerDay +
                             hour * TimeSpan::TicksPerHour + minute * TimeSpan::TicksPerMinute +
                             second * TimeSpan::TicksPerSecond + millisecond * TimeSpan::TicksPerMillisecond;
  return DateTime(ticks, kind);
}

DateTime DateTime::FromUnixMillis(std::int64_t ms, DateTimeKind kind) {
  return DateTime(UnixEpochTicks, kind).AddMilliseconds(ms);
}

DateTime DateTime::Now() { return FromUnixMillis(engine::Clock::NowLocalMillis(), DateTimeKind::Local); }
DateTime DateTime::UtcNow() { return FromUnixMillis(engine::Clock::NowUnixMillis(), DateTimeKind::Utc); }

int DateTime::Year() const { return CivilFromDays(ticks_ / TimeSpan::TicksPerDay).year; }
int DateTime::Month() const { return CivilFromDays(ticks_ / TimeSpan::TicksPerDay).month; }
int DateTime::Day() const { return CivilFromDays(ticks_ / TimeSpan::TicksPerDay).day; }
int DateTime::Hour() const { return static_cast<int>((ticks_ / TimeSpan::TicksPerHour) % 24); }
int DateTime::Minute() const { return static_cast<int>((ticks_ / TimeSpan::TicksPerMinute) % 60); }
int DateTime::Second() const { return static_cast<int>((ticks_ / TimeSpan::TicksPerSecond) % 60); }
int DateTime::Millisecond() const { return static_cast<int>((ticks_ / TimeSpan::TicksPerMillisecond) % 1000); }
// 0001-01-01 was a Monday.
int DateTime::DayOfWeek() const { return static_cast<int>((ticks_ / TimeSpan::TicksPerDay + 1) % 7); }
DateTime DateTime::Date() const { return DateTime(ticks_ - ticks_ % TimeSpan::TicksPerDay, kind_); }

// Saturating first keeps the sum from wrapping round; the constructor then brings it into the
// calendar's range.
DateTime DateTime::AddTicks(std::int64_t ticks) const { return DateTime(SaturatingAdd(ticks_, ticks), kind_); }

DateTime DateTime::AddMilliseconds(std::int64_t ms) const {
  return AddTicks(TimeSpan::FromMilliseconds(ms).ticks);
}

std::int64_t DateTime::WallUnixMillis() const {
  // Floor division, so instants before 1970 keep their sub-millisecond order.
  const std::int64_t t = ticks_ - UnixEpochTicks;
  // One tick before 1970 gives -1, where plain division would give 0, the same as the epoch
  // itself.
  return t >= 0 ? t / TimeSpan::TicksPerMillisecond : -((-t + TimeSpan::TicksPerMillisecond - 1) / TimeSpan::TicksPerMillisecond);
}

DateTime DateTime::ToUniversalTime() const {
  if (kind_ == DateTimeKind::Utc) return *this;
  const std::int64_t local = WallUnixMillis();
  // Only the offset is taken from the clock and applied to the original ticks, so the part below a
  // millisecond survives. At UTC+9 the offset is +9 hours and is subtracted.
  const std::int64_t offsetMs = local - engine::Clock::UtcFromLocal(local);
  return DateTime(ticks_, DateTimeKind::Utc).AddMilliseconds(-offsetMs);
}

DateTime DateTime::ToLocalTime() const {
  if (kind_ == DateTimeKind::Local) return *this;
  const std::int64_t utc = WallUnixMillis();
  const std::int64_t offsetMs = engine::Clock::LocalFromUtc(utc) - utc;
  return DateTime(ticks_, DateTimeKind::Local).AddMilliseconds(offsetMs);
}

std::string DateTime::ToString(std::string_view pattern) const {
  const Civil c = CivilFromDays(ticks_ / TimeSpan::TicksPerDay);
  std::string out;
  for (const Token& t : Tokenize(pattern)) {
    switch (t.field) {
      case 'y': AppendNumber(out, c.year, 4); break;
      case 'M': AppendNumber(out, c.month, 2); break;
      case 'd': AppendNumber(out, c.day, 2); break;
      case 'H': AppendNumber(out, Hour(), 2); break;
      case 'm': AppendNumber(out, Minute(), 2); break;
      case 's': AppendNumber(out, Second(), 2); break;
      case 'f': AppendNumber(out, Millisecond(), 3); break;
      default: out.push_back(t.literal); break;
    }
  }
  return out;
}

std::optional<DateTime> DateTime::ParseExact(std::string_view text, std::string_view pattern, DateTimeKind kind) {
  // Fields the pattern lacks keep these defaults, so a time-only pattern gives a time on
  // 0001-01-01.
  int v[7] = {1, 1, 1, 0, 0, 0, 0};  // y M d H m s f
  std::size_t pos = 0;
  for (const Token& t : Tokenize(pattern)) {
    if (t.field == 0) {
      if (pos >= text.size() || text[pos] != t.literal) return std::nullopt;
      ++pos;
      continue;
    }
    int value = 0;
    // Takes exactly the field's width in digits: 5 does not fit MM, 05 does.
    for (int k = 0; k < t.width; ++k, ++pos) {
      if (pos >= text.size() || !std::isdigit(static_cast<unsigned char>(text[pos]))) return std::nullopt;
      value = value * 10 + (text[pos] - '0');
    }
    const std::string_view fields = "yMdHmsf";
    v[fields.find(t.field)] = value;
  }
  if (pos != text.size()) return std::nullopt;
  // Only the shape has been checked so far; Make rejects values such as month 13.
  return Make(v[0], v[1], v[2], v[3], v[4], v[5], v[6], kind);
}

namespace {

// A run of digits at pos; advances pos. nullopt when there is none or it is too long.
std::optional<int> ReadNumber(std::string_view s, std::size_t& pos, int maxDigits) {
  int value = 0;
  int n = 0;
  while (pos < s.size() && std::isdigit(static_cast<unsigned char>(s[pos]))) {
    // The digit limit also keeps value within an int. After a failure pos may have moved, so
    // callers give up at once.
    if (++n > maxDigits) return std::nullopt;
    value = value * 10 + (s[pos++] - '0');
  }
  if (n == 0) return std::nullopt;
  return value;
}

enum class DayOrder { YMD, MDY, DMY };

DayOrder OrderOfCulture(const std::string& culture) {
  const std::string lang = culture.substr(0, culture.find('-'));
  // Month-first order goes by the full culture name, so en-GB falls through to day-first;
  // year-first order goes by language alone, whatever the region.
  if (culture == "en-US" || culture == "en-PH" || culture == "es-US") return DayOrder::MDY;
  if (lang == "ja" || lang == "zh" || lang == "ko" || lang == "hu" || lang == "lt") return DayOrder::YMD;
  return DayOrder::DMY;
}

}  // namespace

std::optional<DateTime> DateTime::Parse(std::string_view text) {
  std::size_t b = 0;
  std::size_t e = text.size();
  while (b < e && std::isspace(static_cast<unsigned char>(text[b]))) ++b;
  while (e > b && std::isspace(static_cast<unsigned char>(text[e - 1]))) --e;
  const std::string_view s = text.substr(b, e - b);
  std::size_t pos = 0;

  auto first = ReadNumber(s, pos, 4);
  if (!first || pos >= s.size()) return std::nullopt;
  const char sep = s[pos];
  if (sep != '-' && sep != '/' && sep != '.') return std::nullopt;
  // The text is trimmed, so pos is the number of digits read: four mean a year in front, whatever
  // the culture.
  const bool firstIsYear = pos == 4;
  ++pos;
  auto second = ReadNumber(s, pos, 2);
  // The same separator must appear twice: 2024-05/01 is refused.
  if (!second || pos >= s.size() || s[pos] != sep) return std::nullopt;
  ++pos;
  auto third = ReadNumber(s, pos, 4);
  if (!third) return std::nullopt;
  int y, m, d;
  if (firstIsYear) {
    y = *first; m = *second; d = *third;
  } else {
    switch (OrderOfCulture(engine::Culture::Name())) {
      case DayOrder::MDY: m = *first; d = *second; y = *third; break;
      case DayOrder::DMY: d = *first; m = *second; y = *third; break;
      default: return std::nullopt;  // year-first cultures write the year first
    }
  }

  int hh = 0, mi = 0, ss = 0, ms = 0;
  DateTimeKind kind = DateTimeKind::Unspecified;
  if (pos < s.size()) {
    if (s[pos] != ' ' && s[pos] != 'T') return std::nullopt;
    ++pos;
    while (pos < s.size() && s[pos] == ' ') ++pos;
    auto h = ReadNumber(s, pos, 2);
    if (!h || pos >= s.size() || s[pos] != ':') return std::nullopt;
    ++pos;
    auto mm = ReadNumber(s, pos, 2);
    if (!mm) return std::nullopt;
    hh = *h;
    mi = *mm;
    // Seconds are optional and a fraction needs seconds before it; 13:05 alone is a full time.
    if (pos < s.size() && s[pos] == ':') {
      ++pos;
      auto sec = ReadNumber(s, pos, 2);
      if (!sec) return std::nullopt;
      ss = *sec;
      if (pos < s.size() && s[pos] == '.') {
        ++pos;
        const std::size_t start = pos;
        auto frac = ReadNumber(s, pos, 7);
        if (!frac) return std::nullopt;
        std::string digits(s.substr(start, pos - start));
        // Cuts or pads the fraction to milliseconds: .5 becomes 500 and .1234567 becomes 123.
        digits.resize(3, '0');
        ms = std::stoi(digits);
      }
    }
    while (pos < s.size() && s[pos] == ' ') ++pos;
    const std::string_view rest = s.substr(pos);
    auto is = [&](std::string_view a, std::string_view b2) {
      return rest.size() == a.size() && (rest == a || rest == b2);
    };
    if (rest == "Z") {
      // Only the kind is marked; the hours stay as written and shift when ToLocalTime is called.
      kind = DateTimeKind::Utc;
    } else if (is("AM", "am") || is("PM", "pm")) {
      if (hh < 1 || hh > 12) return std::nullopt;
      const bool pm = rest[0] == 'P' || rest[0] == 'p';
      // 12 AM becomes 0, 12 PM stays 12 and 1 PM becomes 13.
      hh = hh % 12 + (pm ? 12 : 0);
    } else if (!rest.empty()) {
      return std::nullopt;
    }
  }
  // Make makes the range checks, so 30 February or 25:00 gives nullopt.
  return Make(y, m, d, hh, mi, ss, ms, kind);
}
