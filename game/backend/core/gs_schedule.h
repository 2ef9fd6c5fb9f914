#pragma once
// GsSchedule: the backend's schedule events (the running season, the daily roulette,
// limited-time events). Reads the events of namespace "master" at start-up into the player's
// backend cache and answers the game's questions about them locally, against the current
// server time, so an event begins and ends on the client without a new read.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "game/backend/core/gs_base.h"

class GsSchedule : public GsBase {
 public:
  enum class EventType : int { None = 0, Season = 1, Roulette = 2, Limited = 3 };

  // An event's metadata on the backend: {"type": "season" | "roulette" | "limited"}.
  struct GsEventMetadata {
    std::string type;
    // Empty or unreadable metadata is None.
    static EventType ToEventType(const std::string& metadataJson);
  };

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
    bool IsBegun() const;
    bool IsExpired() const;
    bool InPeriod() const;
    // Milliseconds from now to the end (negative once passed).
    std::int64_t ExpiredSpan() const;
    // ExpiredSpan in days, rounded up (0 once passed).
    int TotalDays() const;
  };

  // The manager's schedule, or the one set for a test.
  static GsSchedule* instance();
  static void SetInstance(GsSchedule* schedule);

  const std::vector<EventData>& currentEvents() const;

  engine::Routine Initalize();
  engine::Routine ListEvents(std::function<void(const GsJson&)> onResult);

  const EventData* GetEvent(const std::string& eventName) const;
  const EventData* GetEvent(EventType eventType) const;
  bool IsEvent(const std::string& eventName) const { return GetEvent(eventName) != nullptr; }
  const EventData* GetSeasonEvent() const { return GetEvent(EventType::Season); }
  const EventData* GetLimitedEvent() const { return GetEvent(EventType::Limited); }
  const EventData* GetDailyRouletteEvent() const;
  bool IsEvent_2023_EndOfWinter() const;
  // The in-period season event's name; the empty text between seasons.
  std::string CurrentSeasonName() const;
  // CurrentSeasonName, or the configured empty-season name between seasons.
  std::string LastSeasonName() const;
  bool IsSeasonNumberOrLater(int seasonNumber) const;
  std::vector<std::string> GetEventFilter(const std::vector<std::string>& eventNames) const;

  static std::string EventIdToName(const std::string& eventId);
  static std::string LocalizedSeasonName(const std::string& seasonName);

 private:
  void ImportEvents(const GsJson& result);
};
