/*
 * Answers every time question from one process-wide state behind a mutex. NowUnixMillis picks the
 * fixed, followed or real time and adds the shift, while offsets and local conversions go through
 * Zone, which hands out a copy of the time zone. The mutex is not recursive, so nothing that locks
 * it may be called while it is held.
 */
#include "engine/platform/clock.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>

#include "engine/core/log.h"

namespace engine {
namespace {

struct ClockState {
  std::mutex mutex;
  Clock::Mode mode = Clock::Mode::Real;
  std::int64_t fixed = 0;
  std::int64_t shift = 0;
  std::shared_ptr<const std::function<std::int64_t()>> source;
  std::optional<TimeZone> zone;  // resolved on first use, so start-up does not read tzdata
};

ClockState& State() {
  static ClockState state;
  return state;
}

std::int64_t RealNow() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

TimeZone Zone() {
  auto& st = State();
  {
    std::lock_guard lock(st.mutex);
    if (st.zone) return *st.zone;
  }
  // Looked up without the lock, so threads reading the time do not wait for it. Another thread may
  // set a zone meanwhile, hence the second check, which keeps that zone.
  TimeZone system = TimeZone::System();
  std::lock_guard lock(st.mutex);
  if (!st.zone) st.zone = system;
  return *st.zone;
}

}  // namespace

std::int64_t Clock::NowUnixMillis() {
  auto& st = State();
  std::shared_ptr<const std::function<std::int64_t()>> source;
  std::int64_t shift = 0;
  {
    std::lock_guard lock(st.mutex);
    shift = st.shift;
    // Fixed at 1000 and advanced by 500, the clock reads 1500 until it is moved again.
    if (st.mode == Mode::Fixed) return st.fixed + shift;
    // The copied pointer keeps the function alive if another thread changes the mode while it
    // runs.
    if (st.mode == Mode::Follow) source = st.source;
  }
  // An empty function falls through to the real time, as calling it would throw.
  if (source && *source) return (*source)() + shift;
  return RealNow() + shift;
}

void Clock::SetFixed(std::int64_t unixMillis) {
  auto& st = State();
  std::lock_guard lock(st.mutex);
  st.mode = Mode::Fixed;
  st.fixed = unixMillis;
  st.shift = 0;
  st.source.reset();
}

void Clock::Advance(std::int64_t ms) {
  auto& st = State();
  std::lock_guard lock(st.mutex);
  // Calls add up: 200 and then 300 shift the clock by 500.
  st.shift += ms;
}

void Clock::UseReal() {
  auto& st = State();
  std::lock_guard lock(st.mutex);
  st.mode = Mode::Real;
  st.shift = 0;
  st.source.reset();
}

void Clock::Follow(std::function<std::int64_t()> source) {
  auto& st = State();
  std::lock_guard lock(st.mutex);
  st.mode = Mode::Follow;
  st.shift = 0;
  st.source = std::make_shared<const std::function<std::int64_t()>>(std::move(source));
}

Clock::Mode Clock::mode() {
  auto& st = State();
  std::lock_guard lock(st.mutex);
  return st.mode;
}

bool Clock::SetTimeZone(std::string_view name) {
  auto zone = TimeZone::Find(name);
  if (!zone) {
    Log::Warning("Clock.SetTimeZone > unknown time zone \"" + std::string(name) + "\"");
    return false;
  }
  // Passing a TimeZone picks the other overload, which takes the lock.
  SetTimeZone(*zone);
  return true;
}

void Clock::SetTimeZone(const TimeZone& zone) {
  auto& st = State();
  std::lock_guard lock(st.mutex);
  st.zone = zone;
}

void Clock::SetUtcOffsetMinutes(int minutes) { SetTimeZone(TimeZone::Fixed(minutes)); }

void Clock::UseSystemTimeZone() { SetTimeZone(TimeZone::System()); }

TimeZone Clock::timeZone() { return Zone(); }

std::string Clock::TimeZoneName() { return Zone().name(); }

int Clock::UtcOffsetMinutes() { return UtcOffsetMinutesAt(NowUnixMillis()); }

int Clock::UtcOffsetMinutesAt(std::int64_t utcMillis) { return Zone().OffsetMinutesAt(utcMillis); }

bool Clock::IsDaylightSavingTime() { return Zone().IsDaylightSavingAt(NowUnixMillis()); }

std::int64_t Clock::LocalFromUtc(std::int64_t utcMillis) { return Zone().LocalFromUtc(utcMillis); }

std::int64_t Clock::UtcFromLocal(std::int64_t localMillis) { return Zone().UtcFromLocal(localMillis); }

}  // namespace engine
