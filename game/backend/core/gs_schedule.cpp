#include "game/backend/core/gs_schedule.h"

#include "game/backend/core/gs_setting.h"
#include "game/core/date_string.h"
#include "game/playerdata/user_gs2.h"

namespace {
GsSchedule* gInstance = nullptr;
}

GsSchedule* GsSchedule::instance() { return gInstance; }
void GsSchedule::SetInstance(GsSchedule* schedule) { gInstance = schedule; }

const GsSchedule::EventData* GsSchedule::GetEvent(const std::string& eventName) const {
  if (eventName.empty() || !UserGs2::instance()) return nullptr;
  const std::int64_t now = DateString::NowServerTime();
  for (const auto& e : UserGs2::instance()->currentEvents)
    if (e.name == eventName && e.InPeriod(now)) return &e;
  return nullptr;
}

std::string GsSchedule::CurrentSeasonName() const {
  if (UserGs2::instance()) {
    const std::int64_t now = DateString::NowServerTime();
    for (const auto& e : UserGs2::instance()->currentEvents)
      if (e.eventType == EventType::Season && e.InPeriod(now)) return e.name;
  }
  return GsSetting::instance().emptySeasonName;
}

std::string GsSchedule::LastSeasonName() const {
  if (UserGs2::instance()) {
    const std::int64_t now = DateString::NowServerTime();
    const EventData* last = nullptr;
    for (const auto& e : UserGs2::instance()->currentEvents) {
      if (e.eventType != EventType::Season || !e.IsBegun(now)) continue;
      if (!last || e.absoluteBegin > last->absoluteBegin) last = &e;
    }
    if (last) return last->name;
  }
  return GsSetting::instance().emptySeasonName;
}
