/*
 * Turns zone names, fixed offsets, POSIX TZ strings and TZif data into a TimeZone that converts
 * between UTC and local milliseconds. Every factory ends in a Data record holding offset types,
 * sorted transitions and perhaps a POSIX rule for the time after them. Find tries the sources in a
 * set order, and System falls back from the TZ variable to /etc/localtime to UTC. Queries floor
 * milliseconds to seconds and ask Data::At, which picks a transition's type or evaluates the rule
 * with the calendar helpers. Parsers report malformed input as nullopt or false.
 */
#include "engine/platform/time_zone.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "engine/platform/atomic_file.h"

namespace engine {

// ---- Calendar arithmetic (proleptic Gregorian, days since 1970-01-01) ----
namespace {

constexpr std::int64_t kDaySeconds = 86400;

// Counts years from 1 March, so the leap day comes last and month lengths follow one formula;
// January and February belong to the year before. For 1970-01-01: y = 1969, era = 4, yoe = 369,
// doy = 306, doe = 135080, and 584388 + 135080 - 719468 = 0.
std::int64_t DaysFromCivil(std::int64_t y, int m, int d) {
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

// Inverse of DaysFromCivil, but only the year is returned. Day 0 gives doe = 135080, yoe = 369 and
// m = 1, so 369 + 1600 + 1 = 1970.
std::int64_t YearOfDays(std::int64_t z) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const std::int64_t m = mp < 10 ? mp + 3 : mp - 9;
  return yoe + era * 400 + (m <= 2);
}

bool IsLeap(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(std::int64_t y, int m) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

// 0 = Sunday.
int WeekDay(std::int64_t days) { return static_cast<int>(((days % 7) + 11) % 7); }

// Rounds toward minus infinity where C++ division truncates: -1 over 1000 gives -1, so instants
// before 1970 land in the right second and day.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// ---- POSIX TZ rules ----

struct DateRule {
  enum Kind { Julian1, Julian0, MonthWeekDay } kind = MonthWeekDay;
  int a = 0, b = 0, c = 0;  // Jn: a=n; n: a=n; Mm.w.d: a=m b=w c=d
  // May be negative or beyond 24 hours, since the parser takes a sign and up to 167 hours.
  int time = 7200;          // seconds after local midnight
};

struct PosixRule {
  std::string stdName, dstName;
  int stdOffset = 0;  // seconds east of UTC
  int dstOffset = 0;
  bool hasDst = false;
  DateRule start, end;
};

// Day number (since the epoch) the rule falls on in `year`.
std::int64_t RuleDay(const DateRule& r, std::int64_t year) {
  const std::int64_t jan1 = DaysFromCivil(year, 1, 1);
  switch (r.kind) {
    // Jn never counts 29 February, so J60 is 1 March in every year; the extra day makes up for it
    // in leap years.
    case DateRule::Julian1: return jan1 + r.a - 1 + (IsLeap(year) && r.a >= 60 ? 1 : 0);
    case DateRule::Julian0: return jan1 + r.a;
    case DateRule::MonthWeekDay: {
      const std::int64_t first = DaysFromCivil(year, r.a, 1);
      // First matching weekday, then whole weeks on. M3.2.0 in 2024: 1 March is a Friday (5), so 1
      // + 2 + 7 = 10 March. Week 5 means the last one, and the loop below steps back when it
      // overshoots: M10.5.0 in 2024 gives 34, then 27.
      int day = 1 + (r.c - WeekDay(first) + 7) % 7 + (r.b - 1) * 7;
      while (day > DaysInMonth(year, r.a)) day -= 7;
      return first + day - 1;
    }
  }
  return jan1;
}

// Cursor over a TZ string. A failed method may leave the cursor and the output partly advanced, so
// callers abandon the whole parse.
struct Parser {
  std::string_view s;
  std::size_t i = 0;
  bool done() const { return i >= s.size(); }
  char peek() const { return done() ? '\0' : s[i]; }
  bool eat(char c) {
    if (peek() != c) return false;
    ++i;
    return true;
  }
  bool number(int& out, int maxDigits = 3) {
    int n = 0, digits = 0;
    while (!done() && std::isdigit(static_cast<unsigned char>(s[i])) && digits < maxDigits) {
      n = n * 10 + (s[i] - '0');
      ++i;
      ++digits;
    }
    out = n;
    return digits > 0;
  }
  bool name(std::string& out) {
    const std::size_t from = i;
    if (eat('<')) {
      while (!done() && s[i] != '>') ++i;
      if (!eat('>')) return false;
      out = std::string(s.substr(from + 1, i - from - 2));
      return out.size() >= 1;
    }
    while (!done() && std::isalpha(static_cast<unsigned char>(s[i]))) ++i;
    out = std::string(s.substr(from, i - from));
    return out.size() >= 3;
  }
  // [+-]hh[:mm[:ss]] as seconds.
  bool duration(int& out, int maxHours) {
    int sign = 1;
    if (eat('-')) sign = -1;
    else eat('+');
    int h = 0, m = 0, sec = 0;
    if (!number(h, 3) || h > maxHours) return false;
    if (eat(':')) {
      if (!number(m, 2) || m > 59) return false;
      if (eat(':') && (!number(sec, 2) || sec > 59)) return false;
    }
    out = sign * (h * 3600 + m * 60 + sec);
    return true;
  }
  bool date(DateRule& r) {
    if (eat('J')) {
      r.kind = DateRule::Julian1;
      if (!number(r.a) || r.a < 1 || r.a > 365) return false;
    } else if (eat('M')) {
      r.kind = DateRule::MonthWeekDay;
      if (!number(r.a, 2) || r.a < 1 || r.a > 12 || !eat('.')) return false;
      if (!number(r.b, 1) || r.b < 1 || r.b > 5 || !eat('.')) return false;
      if (!number(r.c, 1) || r.c > 6) return false;
    } else {
      r.kind = DateRule::Julian0;
      if (!number(r.a) || r.a > 365) return false;
    }
    r.time = 7200;
    if (eat('/') && !duration(r.time, 167)) return false;
    return true;
  }
};

std::optional<PosixRule> ParsePosix(std::string_view text) {
  Parser p{text};
  PosixRule rule;
  int west = 0;
  if (!p.name(rule.stdName) || !p.duration(west, 24)) return std::nullopt;
  // POSIX offsets count west of Greenwich as positive, so the sign flips: "JST-9" parses to -32400
  // and is stored as +32400.
  rule.stdOffset = -west;
  if (p.done()) return rule;
  if (!p.name(rule.dstName)) return std::nullopt;
  rule.hasDst = true;
  rule.dstOffset = rule.stdOffset + 3600;
  if (!p.done() && p.peek() != ',') {
    if (!p.duration(west, 24)) return std::nullopt;
    rule.dstOffset = -west;
  }
  if (p.done()) {
    // No dates given: the rules every C library assumes (second Sunday of March to the first
    // Sunday of November).
    rule.start = {DateRule::MonthWeekDay, 3, 2, 0, 7200};
    rule.end = {DateRule::MonthWeekDay, 11, 1, 0, 7200};
    return rule;
  }
  if (!p.eat(',') || !p.date(rule.start) || !p.eat(',') || !p.date(rule.end) || !p.done()) {
    return std::nullopt;
  }
  return rule;
}

struct RuleState {
  int offset;
  bool dst;
};

RuleState EvalPosix(const PosixRule& r, std::int64_t utcSec) {
  if (!r.hasDst) return {r.stdOffset, false};
  // The rule's year is the local one: at +10 hours, 20:00 UTC on 31 December already belongs to
  // the next year.
  const std::int64_t year = YearOfDays(FloorDiv(utcSec + r.stdOffset, kDaySeconds));
  // Start is written in standard local time, end in daylight local time.
  const std::int64_t start = RuleDay(r.start, year) * kDaySeconds + r.start.time - r.stdOffset;
  // New York in 2024 starts at 07:00 UTC on 10 March and ends at 06:00 UTC on 3 November.
  const std::int64_t end = RuleDay(r.end, year) * kDaySeconds + r.end.time - r.dstOffset;
  // South of the equator start falls after end within the year, so daylight time is everything
  // outside [end, start).
  const bool dst = start < end ? (utcSec >= start && utcSec < end) : !(utcSec >= end && utcSec < start);
  return dst ? RuleState{r.dstOffset, true} : RuleState{r.stdOffset, false};
}

// ---- Built-in rules for common zones (current rules; past changes are not modelled) ----

struct BuiltIn {
  const char* name;
  const char* rule;
};
// Find turns to these when no zone file can be read or parsed. Dates without a /time part change
// at 02:00 local time.
constexpr BuiltIn kBuiltIn[] = {
    {"UTC", "UTC0"},
    {"Etc/UTC", "UTC0"},
    {"GMT", "GMT0"},
    {"Asia/Tokyo", "JST-9"},
    {"Asia/Seoul", "KST-9"},
    {"Asia/Shanghai", "CST-8"},
    {"Europe/London", "GMT0BST,M3.5.0/1,M10.5.0"},
    {"Europe/Paris", "CET-1CEST,M3.5.0,M10.5.0/3"},
    {"Europe/Berlin", "CET-1CEST,M3.5.0,M10.5.0/3"},
    {"America/New_York", "EST5EDT,M3.2.0,M11.1.0"},
    {"America/Chicago", "CST6CDT,M3.2.0,M11.1.0"},
    {"America/Los_Angeles", "PST8PDT,M3.2.0,M11.1.0"},
    {"Australia/Sydney", "AEST-10AEDT,M10.1.0,M4.1.0/3"},
};

// ---- TZif ----

struct Reader {
  std::string_view s;
  std::size_t i = 0;
  // Compares by subtraction so that a huge n cannot wrap around. be() does no check of its own, so
  // callers test the length first.
  bool has(std::size_t n) const { return i <= s.size() && n <= s.size() - i; }
  std::int64_t be(int bytes) {
    std::uint64_t v = 0;
    for (int k = 0; k < bytes; ++k) v = (v << 8) | static_cast<unsigned char>(s[i++]);
    // Sign-extends four-byte values: 0xffffffff reads as -1, as negative offsets and pre-1970
    // times need.
    if (bytes == 4) return static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
    return static_cast<std::int64_t>(v);
  }
};

// The name is appended to the zone folder, and a leading slash or ".." would lead out of it.
// Characters such as a comma are refused too, so POSIX rules with dates skip the file lookup.
bool SafeZoneName(std::string_view name) {
  if (name.empty() || name.front() == '/' || name.find("..") != std::string_view::npos) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '/' || c == '_' || c == '-' || c == '+';
  });
}

std::string FixedName(int minutes) {
  const int a = std::abs(minutes);
  char buf[16];
  std::snprintf(buf, sizeof buf, "UTC%c%02d:%02d", minutes < 0 ? '-' : '+', a / 60, a % 60);
  return buf;
}

// "+09:00", "-0530", "UTC+9", "GMT-05:00" (east positive) as minutes.
std::optional<int> ParseFixedOffset(std::string_view s) {
  if (s.starts_with("UTC") || s.starts_with("GMT")) s.remove_prefix(3);
  if (s.empty() || (s[0] != '+' && s[0] != '-')) return std::nullopt;
  const int sign = s[0] == '-' ? -1 : 1;
  s.remove_prefix(1);
  auto digit = [&](std::size_t k) { return k < s.size() && std::isdigit(static_cast<unsigned char>(s[k])); };
  int h = 0, m = 0;
  std::size_t k = 0;
  while (k < 2 && digit(k)) h = h * 10 + (s[k++] - '0');
  if (k == 0) return std::nullopt;
  if (k < s.size()) {
    if (s[k] == ':') ++k;
    // After two hour digits or a colon come exactly two minute digits: "-0530" gives -(5 · 60 +
    // 30) = -330, while "+930" is refused because 93 is taken as the hours.
    if (k + 2 != s.size() || !digit(k) || !digit(k + 1)) return std::nullopt;
    m = (s[k] - '0') * 10 + (s[k + 1] - '0');
  }
  if (h > 18 || m > 59) return std::nullopt;
  return sign * (h * 60 + m);
}

std::filesystem::path ZoneFolder() {
  if (const char* dir = std::getenv("TZDIR"); dir != nullptr && dir[0] == '/') return dir;
  return "/usr/share/zoneinfo";
}

}  // namespace

struct TimeZone::Data {
  std::string name;
  struct Type {
    int offset;
    bool dst;
  };
  std::vector<std::int64_t> times;       // transition instants, UTC seconds, ascending
  std::vector<std::uint8_t> typeIndex;   // type taking effect at each transition
  std::vector<Type> types;               // at least one; types[0] before the first transition
  std::optional<PosixRule> footer;       // after the last transition (or always, for rules)

  // upper_bound finds the first transition after utcSec, so the one before it is in force, and an
  // instant equal to a transition already has the new type. `types` must not be empty and
  // typeIndex must match times in length.
  RuleState At(std::int64_t utcSec) const {
    if (times.empty() || utcSec >= times.back()) {
      if (footer) return EvalPosix(*footer, utcSec);
      const Type& t = times.empty() ? types.front() : types[typeIndex.back()];
      return {t.offset, t.dst};
    }
    const auto it = std::upper_bound(times.begin(), times.end(), utcSec);
    if (it == times.begin()) return {types.front().offset, types.front().dst};
    const Type& t = types[typeIndex[static_cast<std::size_t>(it - times.begin() - 1)]];
    return {t.offset, t.dst};
  }
};

TimeZone TimeZone::Utc() { return Fixed(0, "UTC"); }

TimeZone TimeZone::Fixed(int offsetMinutes, std::string name) {
  auto data = std::make_shared<Data>();
  data->name = name.empty() ? FixedName(offsetMinutes) : std::move(name);
  data->types.push_back({offsetMinutes * 60, false});
  return TimeZone(std::move(data));
}

std::optional<TimeZone> TimeZone::FromPosixRule(std::string_view rule, std::string name) {
  auto parsed = ParsePosix(rule);
  if (!parsed) return std::nullopt;
  auto data = std::make_shared<Data>();
  data->name = name.empty() ? std::string(rule) : std::move(name);
  // At answers from the footer here because times is empty; this entry only keeps `types`
  // non-empty.
  data->types.push_back({parsed->stdOffset, false});
  data->footer = std::move(parsed);
  return TimeZone(std::move(data));
}

std::optional<TimeZone> TimeZone::FromTzif(std::string_view bytes, std::string name) {
  Reader r{bytes};
  auto header = [&](std::int64_t counts[6], char& version) {
    if (!r.has(44) || bytes.substr(r.i, 4) != "TZif") return false;
    version = bytes[r.i + 4];
    r.i += 20;
    for (int k = 0; k < 6; ++k) {
      counts[k] = r.be(4);
      if (counts[k] < 0 || counts[k] > 1000000) return false;
    }
    return true;
  };
  // Counts: isutcnt, isstdcnt, leapcnt, timecnt, typecnt, charcnt.
  std::int64_t c[6];
  char version = 0;
  if (!header(c, version)) return std::nullopt;
  auto blockSize = [&](int timeBytes) {
    return static_cast<std::size_t>(c[3] * timeBytes + c[3] + c[4] * 6 + c[5] + c[2] * (timeBytes + 4) + c[1] + c[0]);
  };
  int timeBytes = 4;
  // From version 2 on, the data comes twice: the first block, with 32-bit times, is skipped, and
  // the header after it replaces the counts, which blockSize reads by reference.
  if (version >= '2') {
    if (!r.has(blockSize(4))) return std::nullopt;
    r.i += blockSize(4);
    if (!header(c, version)) return std::nullopt;
    timeBytes = 8;
  }
  // This one length check covers all the block reads below, and At relies on at least one type
  // being present.
  if (!r.has(blockSize(timeBytes)) || c[4] < 1) return std::nullopt;
  auto data = std::make_shared<Data>();
  data->name = std::move(name);
  for (std::int64_t k = 0; k < c[3]; ++k) {
    const std::int64_t t = r.be(timeBytes);
    // The binary search in At needs strictly ascending times.
    if (!data->times.empty() && t <= data->times.back()) return std::nullopt;
    data->times.push_back(t);
  }
  for (std::int64_t k = 0; k < c[3]; ++k) {
    const auto idx = static_cast<std::uint8_t>(r.s[r.i++]);
    if (idx >= c[4]) return std::nullopt;
    data->typeIndex.push_back(idx);
  }
  for (std::int64_t k = 0; k < c[4]; ++k) {
    const auto offset = static_cast<int>(r.be(4));
    const bool dst = r.s[r.i++] != 0;
    r.i += 1;  // abbreviation index
    if (offset < -25 * 3600 || offset > 26 * 3600) return std::nullopt;
    data->types.push_back({offset, dst});
  }
  r.i += static_cast<std::size_t>(c[5] + c[2] * (timeBytes + 4) + c[1] + c[0]);
  if (timeBytes == 8 && r.i < bytes.size() && bytes[r.i] == '\n') {
    const std::size_t end = bytes.find('\n', r.i + 1);
    if (end != std::string_view::npos && end > r.i + 1) {
      data->footer = ParsePosix(bytes.substr(r.i + 1, end - r.i - 1));
      // A footer this parser does not understand: the last transition's type stays in force.
    }
  }
  return TimeZone(std::move(data));
}

std::optional<TimeZone> TimeZone::FindBuiltIn(std::string_view name) {
  for (const auto& b : kBuiltIn) {
    if (name == b.name) return FromPosixRule(b.rule, b.name);
  }
  return std::nullopt;
}

// The order matters. "UTC+9" is taken as nine hours east before ParsePosix could read it as west,
// and a zone file with its past transitions wins over the built-in rule. Reading the name as a
// POSIX string is the last resort.
std::optional<TimeZone> TimeZone::Find(std::string_view name) {
  if (name.empty()) return std::nullopt;
  if (name == "UTC" || name == "Etc/UTC" || name == "GMT" || name == "Z" || name == "Etc/GMT") {
    return Fixed(0, std::string(name));
  }
  if (auto minutes = ParseFixedOffset(name)) return Fixed(*minutes);
  if (SafeZoneName(name)) {
    const FileContent file = AtomicFile::Read(ZoneFolder() / std::string(name));
    if (file.ok()) {
      if (auto zone = FromTzif(file.data, std::string(name))) return zone;
    }
    if (auto zone = FindBuiltIn(name)) return zone;
  }
  return FromPosixRule(name);
}

TimeZone TimeZone::System() {
  if (const char* tz = std::getenv("TZ"); tz != nullptr && tz[0] != '\0') {
    std::string_view name(tz);
    if (name.front() == ':') name.remove_prefix(1);
    // A TZ value that Find cannot resolve is passed over, and the system's own zone file decides
    // instead.
    if (auto zone = Find(name)) return *zone;
  }
  const FileContent local = AtomicFile::Read("/etc/localtime");
  if (local.ok()) {
    std::string name = "localtime";
    std::error_code ec;
    const auto target = std::filesystem::read_symlink("/etc/localtime", ec).string();
    // Skips the 9 characters of "zoneinfo/", so a link to /usr/share/zoneinfo/Europe/Paris yields
    // "Europe/Paris"; if it is not a link, the name stays "localtime".
    if (const auto at = target.find("zoneinfo/"); !ec && at != std::string::npos) name = target.substr(at + 9);
    if (auto zone = FromTzif(local.data, name)) return *zone;
  }
  return Utc();
}

const std::string& TimeZone::name() const { return data_->name; }

int TimeZone::OffsetSecondsAt(std::int64_t utcMillis) const {
  return data_->At(FloorDiv(utcMillis, 1000)).offset;
}

bool TimeZone::IsDaylightSavingAt(std::int64_t utcMillis) const {
  return data_->At(FloorDiv(utcMillis, 1000)).dst;
}

std::int64_t TimeZone::LocalFromUtc(std::int64_t utcMillis) const {
  return utcMillis + std::int64_t{OffsetSecondsAt(utcMillis)} * 1000;
}

std::int64_t TimeZone::UtcFromLocal(std::int64_t localMillis) const {
  // Look at the offsets half a day either side of the first guess; every real zone keeps its
  // transitions further apart than that.
  constexpr std::int64_t kHalfDay = 12 * 3600 * 1000LL;
  const std::int64_t guess = localMillis - std::int64_t{OffsetSecondsAt(localMillis)} * 1000;
  const std::int64_t before = std::int64_t{OffsetSecondsAt(guess - kHalfDay)} * 1000;
  const std::int64_t after = std::int64_t{OffsetSecondsAt(guess + kHalfDay)} * 1000;
  const std::int64_t a = localMillis - before;
  const std::int64_t b = localMillis - after;
  // A candidate counts only if the offset used to compute it is really in force at that instant.
  const bool aValid = std::int64_t{OffsetSecondsAt(a)} * 1000 == before;
  const bool bValid = std::int64_t{OffsetSecondsAt(b)} * 1000 == after;
  // Away from transitions a and b are equal. When clocks go back the local time occurs twice and
  // the later instant wins: 01:30 in New York on 3 November 2024 could be 05:30 or 06:30 UTC and
  // gives 06:30.
  if (aValid && bValid) return std::max(a, b);
  if (aValid) return a;
  if (bValid) return b;
  // 02:30 in New York on 10 March 2024 does not exist; the offset of minus five hours gives 07:30
  // UTC, which shows as 03:30 daylight time.
  return a;  // in a gap: read with the offset before the jump
}

}  // namespace engine
