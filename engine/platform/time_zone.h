#pragma once
// A time zone: the UTC offset and daylight-saving state at any instant. Zones come from the
// system zone database (TZif files under $TZDIR or /usr/share/zoneinfo), from POSIX TZ rules
// ("EST5EDT,M3.2.0,M11.1.0"), or are fixed offsets. A few common zones also have built-in rules
// so they work where the database is missing. Immutable and cheap to copy; thread-safe.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace engine {

class TimeZone {
 public:
  struct Data;

  static TimeZone Utc();
  // Minutes east of UTC (Tokyo is +540). Named "UTC+09:00" style unless a name is given.
  static TimeZone Fixed(int offsetMinutes, std::string name = "");

  // Accepts "UTC" / "GMT" / "Etc/UTC"; fixed offsets written east-positive: "+09:00", "-0530",
  // "UTC+9", "GMT-05:00"; an IANA name ("Asia/Tokyo"), looked up in the zone database and then
  // in the built-in rules; or a POSIX TZ rule (west-positive, as POSIX writes it). nullopt when
  // none of these fits.
  static std::optional<TimeZone> Find(std::string_view name);
  // Only the built-in rules (no database); for tests and for systems without tzdata.
  static std::optional<TimeZone> FindBuiltIn(std::string_view name);
  static std::optional<TimeZone> FromPosixRule(std::string_view rule, std::string name = "");
  // A TZif file's bytes (RFC 8536, versions 1 to 4). nullopt for malformed data.
  static std::optional<TimeZone> FromTzif(std::string_view bytes, std::string name);
  // The zone of this machine: $TZ, else /etc/localtime, else UTC.
  static TimeZone System();

  const std::string& name() const;
  // Offset from UTC at the instant, in seconds and in whole minutes (east positive).
  int OffsetSecondsAt(std::int64_t utcMillis) const;
  int OffsetMinutesAt(std::int64_t utcMillis) const { return OffsetSecondsAt(utcMillis) / 60; }
  bool IsDaylightSavingAt(std::int64_t utcMillis) const;

  // Wall-clock milliseconds (as if the local time were UTC) for an instant, and back.
  std::int64_t LocalFromUtc(std::int64_t utcMillis) const;
  // A local time that occurs twice (clocks going back) resolves to standard time, the second
  // occurrence; one skipped by clocks going forward is read with the offset before the jump,
  // so it lands after the jump by the skipped amount (02:30 on a spring-forward night at 02:00
  // becomes 03:30).
  std::int64_t UtcFromLocal(std::int64_t localMillis) const;

 private:
  explicit TimeZone(std::shared_ptr<const Data> data) : data_(std::move(data)) {}
  std::shared_ptr<const Data> data_;
};

}  // namespace engine
