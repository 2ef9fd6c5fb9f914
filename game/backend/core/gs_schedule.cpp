/*
 * Fetches the backend's scheduled events and answers which of them are running now. Initalize
 * sends the request through ListEvents, whose result ImportEvents turns into the currentEvents
 * list kept in UserGs2, not in this object. The lookups then scan that list against the server
 * time, so before the first import they find nothing. Season queries build on the lookup by type,
 * while the daily roulette and the named 2023 event go by names held in the settings.
 */
#include "game/backend/core/gs_schedule.h"

#include <charconv>

#include "engine/core/log.h"
#include "game/backend/core/gs_manager.h"
#include "game/backend/core/gs_setting.h"
#include "game/core/date_string.h"
#include "game/core/localization_string.h"
#include "game/playerdata/user_gs2.h"

namespace {
GsSchedule* gInstance = nullptr;
constexpr std::int64_t kMsPerDay = 24LL * 60 * 60 * 1000;

std::int64_t Now() { return DateString::NowServerTime(); }
}  // namespace

// Parsing runs with exceptions off, so empty or malformed text gives a discarded value that fails
// is_object and ends as None. A missing type, a type that is not a string and an unlisted word
// also end as None.
GsSchedule::EventType GsSchedule::GsEventMetadata::ToEventType(const std::string& metadataJson) {
  auto j = GsJson::parse(metadataJson, nullptr, false);
  if (!j.is_object()) return EventType::None;
  auto it = j.find("type");
  if (it == j.end() || !it->is_string()) return EventType::None;
  const std::string type = it->get<std::string>();
  if (type == "season") return EventType::Season;
  if (type == "roulette") return EventType::Roulette;
  if (type == "limited") return EventType::Limited;
  return EventType::None;
}

// The overloads without an argument take the server time at the call. Both bounds are strict
// comparisons: with a begin of 1000 and an end of 2000, the event is in period from 1001 through
// 2000. A begin of 0 counts as not begun, and an end of 0 as no end.
bool GsSchedule::EventData::IsBegun() const { return IsBegun(Now()); }
bool GsSchedule::EventData::IsExpired() const { return IsExpired(Now()); }
bool GsSchedule::EventData::InPeriod() const { return InPeriod(Now()); }
std::int64_t GsSchedule::EventData::ExpiredSpan() const { return absoluteEnd - Now(); }
int GsSchedule::EventData::TotalDays() const {
  const std::int64_t span = ExpiredSpan();
  // An event without an end has absoluteEnd 0, so its span is negative and it also reports 0 days.
  if (span <= 0) return 0;
  // Adding one day less a millisecond before dividing rounds up: 1 ms left gives 1 day, exactly
  // 86400000 ms still gives 1, and 86400001 ms gives 2.
  return static_cast<int>((span + kMsPerDay - 1) / kMsPerDay);
}

GsSchedule* GsSchedule::instance() {
  // An instance given to SetInstance wins over the manager's; setting null restores the manager's.
  // Callers must handle null, which is returned when neither exists.
  if (gInstance) return gInstance;
  GsManager* m = GsManager::hasInstance() ? GsManager::instance() : nullptr;
  return m ? &m->schedule : nullptr;
}
void GsSchedule::SetInstance(GsSchedule* schedule) { gInstance = schedule; }

const std::vector<GsSchedule::EventData>& GsSchedule::currentEvents() const {
  // The return is a reference, so the case without a UserGs2 needs an empty list that outlives the
  // call.
  static const std::vector<EventData> none;
  UserGs2* gs2 = UserGs2::instance();
  return gs2 ? gs2->currentEvents : none;
}

engine::Routine GsSchedule::Initalize() {
  UserGs2* gs2 = UserGs2::instance();
  // Either a changed master or a stale schedule in the player's record is enough to read again;
  // otherwise the cached events stay in use.
  if (!gs2 || !(isMasterDirty() || gs2->isScheduleDirty())) co_return;
  engine::Log::Info("GS2 Schedule取得");
  co_await ListEvents([this](const GsJson& result) { ImportEvents(result); });
}

engine::Routine GsSchedule::ListEvents(std::function<void(const GsJson&)> onResult) {
  co_await Send([](svc::backend::CallOptions o) {
    return gs2()->schedule().describeEvents({{"namespaceName", GsSetting::commonNamespaceName}}, std::move(o));
  }, true, std::move(onResult));
}

void GsSchedule::ImportEvents(const GsJson& result) {
  UserGs2* gs2 = UserGs2::instance();
  if (!gs2) return;
  // The new list is built aside and then replaces the old one whole, so events gone from the
  // backend disappear here too. The replacement invalidates EventData pointers handed out earlier
  // by GetEvent.
  std::vector<EventData> events;
  auto items = result.find("Items");
  if (items != result.end() && items->is_array()) {
    for (const auto& e : *items) {
      if (!e.is_object()) continue;
      EventData d;
      d.name = e.value("Name", std::string());
      d.eventType = GsEventMetadata::ToEventType(e.value("Metadata", std::string()));
      d.absoluteBegin = e.value("AbsoluteBegin", std::int64_t(0));
      d.absoluteEnd = e.value("AbsoluteEnd", std::int64_t(0));
      events.push_back(std::move(d));
    }
  }
  gs2->currentEvents = std::move(events);
  gs2->SetDirty();
}

const GsSchedule::EventData* GsSchedule::GetEvent(const std::string& eventName) const {
  // An event imported without a name has an empty one, so an unset name from the settings must not
  // be allowed to match it.
  if (eventName.empty()) return nullptr;
  const std::int64_t now = Now();
  for (const auto& e : currentEvents())
    if (e.name == eventName && e.InPeriod(now)) return &e;
  return nullptr;
}

// With several running events of one type, the first in list order wins. The pointer refers into
// the cached list, so use it at once rather than keeping it across a new import.
const GsSchedule::EventData* GsSchedule::GetEvent(EventType eventType) const {
  const std::int64_t now = Now();
  for (const auto& e : currentEvents())
    if (e.eventType == eventType && e.InPeriod(now)) return &e;
  return nullptr;
}

const GsSchedule::EventData* GsSchedule::GetDailyRouletteEvent() const {
  return GetEvent(setting().dailyRouletteScheduleName);
}

bool GsSchedule::IsEvent_2023_EndOfWinter() const { return IsEvent(setting().schedule_Event_2023_EndOfWinter); }

std::string GsSchedule::CurrentSeasonName() const {
  const EventData* season = GetSeasonEvent();
  return season ? season->name : std::string();
}

std::string GsSchedule::LastSeasonName() const {
  std::string name = CurrentSeasonName();
  return name.empty() ? setting().emptySeasonName : name;
}

bool GsSchedule::IsSeasonNumberOrLater(int seasonNumber) const {
  const std::string name = LastSeasonName();
  // The number starts after the first six characters: "abcdef12" gives 12. The whole rest must be
  // digits, so "abcdef12b" is logged and answers false, as does a name of six characters or fewer.
  // Between seasons the configured empty-season name goes through the same parse.
  const std::string digits = name.size() > 6 ? name.substr(6) : std::string();
  int number = 0;
  auto r = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  if (digits.empty() || r.ec != std::errc() || r.ptr != digits.data() + digits.size()) {
    engine::Log::Error("Invalid season number format: " + name);
    return false;
  }
  return number >= seasonNumber;
}

// Keeps the given names that exist in the cached list, in the order given and without checking
// their period, so past and future events pass too.
std::vector<std::string> GsSchedule::GetEventFilter(const std::vector<std::string>& eventNames) const {
  std::vector<std::string> out;
  for (const auto& name : eventNames)
    for (const auto& e : currentEvents())
      if (e.name == name) {
        out.push_back(name);
        // Stops at the first match so that several events of one name add it only once.
        break;
      }
  return out;
}

std::string GsSchedule::EventIdToName(const std::string& eventId) {
  // Takes the part after the last colon: "a:b:c" gives "c". Text without a colon gives an empty
  // name.
  auto colon = eventId.find_last_of(':');
  if (eventId.empty() || colon == std::string::npos) return {};
  return eventId.substr(colon + 1);
}

std::string GsSchedule::LocalizedSeasonName(const std::string& seasonName) {
  return LocalizationString::GetUIText(seasonName);
}
