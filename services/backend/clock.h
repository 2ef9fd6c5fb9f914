#pragma once
// The service clock: UTC milliseconds since 1970, read by every period, reset and expiry.
// Embedded, it is the platform's settable clock (injected as a function); a stand-alone server
// uses the system clock plus an offset. Tests drive a ManualClock by hand.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

namespace svc::backend {

class Clock {
 public:
  virtual ~Clock() = default;
  virtual int64_t NowMs() const = 0;
};

class ManualClock final : public Clock {
 public:
  explicit ManualClock(int64_t startMs = 0) : now_(startMs) {}
  int64_t NowMs() const override { return now_.load(); }
  void Set(int64_t ms) { now_.store(ms); }
  void Advance(int64_t ms) { now_.fetch_add(ms); }

 private:
  std::atomic<int64_t> now_;
};

class SystemClock final : public Clock {
 public:
  explicit SystemClock(int64_t offsetMs = 0) : offset_(offsetMs) {}
  int64_t NowMs() const override;
  void SetOffset(int64_t ms) { offset_.store(ms); }
  int64_t offset() const { return offset_.load(); }

 private:
  std::atomic<int64_t> offset_;
};

// Wraps any time source, e.g. the engine's platform clock.
class FunctionClock final : public Clock {
 public:
  explicit FunctionClock(std::function<int64_t()> source) : source_(std::move(source)) {}
  int64_t NowMs() const override { return source_(); }

 private:
  std::function<int64_t()> source_;
};

// UTC calendar helpers.
struct CivilTime {
  int year = 1970, month = 1, day = 1, hour = 0, minute = 0, second = 0;
};
int64_t DaysFromCivil(int year, int month, int day);
CivilTime CivilFromMs(int64_t ms);
int64_t MsFromCivil(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);
int WeekdayFromMs(int64_t ms);  // 0 = Sunday
std::string IsoTime(int64_t ms);  // "2024-01-02T03:04:05.678Z"

constexpr int64_t kMsPerSecond = 1000;
constexpr int64_t kMsPerMinute = 60 * kMsPerSecond;
constexpr int64_t kMsPerHour = 60 * kMsPerMinute;
constexpr int64_t kMsPerDay = 24 * kMsPerHour;

}  // namespace svc::backend
