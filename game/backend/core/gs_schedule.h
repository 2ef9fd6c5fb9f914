#pragma once
// The backend's schedule events as cached in the player's backend record, and the lookups over
// that cache.
#include <cstdint>
#include <string>

class GsSchedule {
 public:
  enum class EventType : int { None = 0, Season = 1, Roulette = 2, Limited = 3 };

  struct EventData {
    std::string name;
    EventType eventType = EventType::None;
    std::int64_t absoluteBegin = 0;
    std::int64_t absoluteEnd = 0;
    template <class V> void Fields(V& v) {
      v("name", name);
      v("eventType", eventType);
      v("absoluteBegin", absoluteBegin);
      v("absoluteEnd", absoluteEnd);
    }
    bool IsBegun(std::int64_t now) const { return absoluteBegin != 0 && absoluteBegin < now; }
    bool IsExpired(std::int64_t now) const { return absoluteEnd != 0 && absoluteEnd < now; }
    bool InPeriod(std::int64_t now) const { return IsBegun(now) && !IsExpired(now); }
  };

  static GsSchedule* instance();
  static void SetInstance(GsSchedule* schedule);

  // The running event of that name from the cache; none for an empty name or when it is not
  // running now.
  const EventData* GetEvent(const std::string& eventName) const;
  // The running season event's name, or the configured empty-season name.
  std::string CurrentSeasonName() const;
  // The same season name, the last one that ran (outside seasons the empty-season name).
  std::string LastSeasonName() const;
};
