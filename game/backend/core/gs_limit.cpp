/*
 * Keeps the player's limit counters in step with the server and answers lookups on them. Initalize
 * is the load step: it re-reads the models when the master data changed, then the counters when
 * they are stale, and the two import functions write the answers into the list held by UserGs2.
 * Lookups work on that same list, so without a player record they give null and the imports do
 * nothing. Each limit carries the end of its reset period, worked out from server time, and a
 * passed end makes the next load read the counters again.
 */
#include "game/backend/core/gs_limit.h"

#include <charconv>
#include <limits>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/core/log.h"
#include "game/backend/core/gs_setting.h"
#include "game/backend/core/answer_fields.h"
#include "game/core/date_string.h"
#include "game/core/date_time.h"
#include "game/playerdata/user_gs2.h"

// Searches by name; a miss adds the counter, so the result is never null. Adding may move the
// vector's elements, so a pointer from an earlier call must not be kept across a call that can add
// one, nor across ImportCounters, which clears the vector.
GsLimit::EzCounter* GsLimit::CounterData::GetCounter(const std::string& counterName) {
  for (auto& c : counters)
    if (c.name == counterName) return &c;
  counters.emplace_back();
  counters.back().name = counterName;
  return &counters.back();
}

// -1 is tested first because it is a marker, not a time to compare.
bool GsLimit::CounterData::IsExpired() const { return _expiresAt == -1 || DateString::IsExpired(_expiresAt); }

void GsLimit::CounterData::UpdateDate() {
  _expiresAt = ResetExpiresAt(limitModel.ResetType, limitModel.ResetDayOfMonth, limitModel.ResetDayOfWeek,
                              limitModel.ResetHour, DateString::NowServerTime());
}

int GsLimit::WeekToInt(std::string_view weekday) {
  static constexpr std::string_view names[] = {"sunday",   "monday", "tuesday", "wednesday",
                                               "thursday", "friday", "saturday"};
  for (int i = 0; i < 7; ++i)
    if (weekday == names[i]) return i;
  return 0;
}

std::int64_t GsLimit::ResetExpiresAt(std::string_view resetType, int resetDayOfMonth, std::string_view resetDayOfWeek,
                                     int resetHour, std::int64_t nowMs) {
  const DateTime now = DateTime::FromUnixMillis(nowMs, DateTimeKind::Utc);
  const DateTime today = now.Date();
  DateTime end;
  if (resetType == "daily") {
    end = today.Add(TimeSpan(static_cast<std::int64_t>(resetHour) * TimeSpan::TicksPerHour));
    // With resetHour 5, a call at 03:00 gives 05:00 today, while one at 05:00 sharp gives 05:00
    // tomorrow: the <= keeps the end in the future.
    if (end <= now) end = end.AddDays(1);
  } else if (resetType == "monthly") {
    // December needs both steps: the month goes from 12 to 1 and the year goes up by one.
    const int year = today.Year() + (today.Month() == 12 ? 1 : 0);
    const int month = today.Month() == 12 ? 1 : today.Month() + 1;
    end = DateTime::Make(year, month, 1, 0, 0, 0, 0, DateTimeKind::Utc).value_or(today).AddDays(resetDayOfMonth);
  } else if (resetType == "weekly") {
    // On a Wednesday (3) with "monday" (1) this adds -3 + 7 + 1 = 5 days, the Monday of next week.
    // The time part is already cut off, so resetHour plays no part here.
    end = today.AddDays(-today.DayOfWeek() + 7 + WeekToInt(resetDayOfWeek));
  } else {
    return 0;
  }
  return end.WallUnixMillis();
}

GsLimit& GsLimit::instance() {
  static GsLimit limit;
  return limit;
}

std::vector<GsLimit::CounterData>* GsLimit::counterDataList() const {
  UserGs2* gs2 = UserGs2::instance();
  return gs2 ? &gs2->counterDataList : nullptr;
}

GsLimit::CounterData* GsLimit::GetCounterData(const std::string& limitName) {
  auto* list = counterDataList();
  if (!list) return nullptr;
  for (auto& d : *list)
    if (d.limitName() == limitName) return &d;
  return nullptr;
}

GsLimit::EzCounter* GsLimit::GetCounter(const std::string& limitName, const std::string& counterName) {
  CounterData* d = GetCounterData(limitName);
  return d ? d->GetCounter(counterName) : nullptr;
}

GsLimit::EzCounter* GsLimit::GetCounter(const CountUpRequest* request) {
  return request ? GetCounter(request->limitName, request->counterName) : nullptr;
}

GsLimit::EzCounter* GsLimit::GetDailyCounter(const std::string& counterName) {
  return GetCounter(LimitName_dailyReset, counterName);
}

std::optional<GsLimit::CountUpRequest> GsLimit::GetCountUpRequest(std::string_view action,
                                                                  const std::string& requestJson) {
  if (action != "Gs2Limit:CountUpByUserId" || requestJson.empty()) return std::nullopt;
  CountUpRequest r;
  // Only text that is not a JSON object gives no request; missing fields do not count as a
  // failure.
  if (!ParseCountUpRequest(requestJson, r)) return std::nullopt;
  return r;
}

engine::Routine GsLimit::ListCounterModels(std::function<void(const GsJson&)> onResult) {
  Starter start = [](svc::backend::CallOptions o) {
    return gs2()->limit().listLimitModels({{"namespaceName", GsSetting::commonNamespaceName}}, std::move(o));
  };
  co_await Send(start, true, std::move(onResult));
}

engine::Routine GsLimit::ListCounters(std::function<void(const GsJson&)> onResult, std::string limitName, int limit) {
  Starter start = [limitName, limit](svc::backend::CallOptions o) {
    GsJson body = {{"namespaceName", GsSetting::commonNamespaceName}, {"limit", limit}};
    if (!limitName.empty()) body["limitName"] = limitName;
    return gs2()->limit().listCounters(std::move(body), std::move(o));
  };
  co_await Send(start, true, std::move(onResult));
}

using gs_answer::Int;
using gs_answer::Items;
using gs_answer::Text;

void GsLimit::ImportModels(const GsJson& result) {
  auto* list = counterDataList();
  if (!list) return;
  // The new list is built apart and replaces the old one whole. Its entries have no counters and
  // an _expiresAt of -1, so Initalize finds them expired and reads the counters in the same run.
  std::vector<CounterData> models;
  if (const GsJson* items = Items(result)) {
    for (const auto& m : *items) {
      if (!m.is_object()) continue;
      CounterData d;
      d.limitModel.LimitModelId = Text(m, "LimitModelId");
      d.limitModel.Name = Text(m, "Name");
      d.limitModel.Metadata = Text(m, "Metadata");
      d.limitModel.ResetType = Text(m, "ResetType");
      d.limitModel.ResetDayOfMonth = Int(m, "ResetDayOfMonth");
      d.limitModel.ResetDayOfWeek = Text(m, "ResetDayOfWeek");
      d.limitModel.ResetHour = Int(m, "ResetHour");
      models.push_back(std::move(d));
    }
  }
  *list = std::move(models);
  if (UserGs2* gs2 = UserGs2::instance()) gs2->SetDirty();
}

void GsLimit::ImportCounters(const GsJson& result) {
  auto* list = counterDataList();
  if (!list) return;
  const GsJson* items = Items(result);
  for (auto& d : *list) {
    // Clearing first drops counters the server no longer lists. Counters are filed by limit name,
    // so one whose limit is not in the list is left out.
    d.counters.clear();
    if (items) {
      for (const auto& c : *items) {
        if (!c.is_object() || Text(c, "LimitName") != d.limitName()) continue;
        EzCounter counter;
        counter.name = Text(c, "Name");
        counter.count = Int(c, "Count");
        d.counters.push_back(std::move(counter));
      }
    }
    // Done also for a limit without counters, which would otherwise stay at -1 and force a read on
    // each load.
    d.UpdateDate();
  }
  if (UserGs2* gs2 = UserGs2::instance()) gs2->SetDirty();
}

engine::Routine GsLimit::Initalize(std::function<void()> onNextDay) {
  if (isMasterDirty()) {
    std::function<void(const GsJson&)> onModels = [this](const GsJson& r) { ImportModels(r); };
    co_await ListCounterModels(onModels);
  }
  auto* list = counterDataList();
  if (!list) co_return;
  bool anyExpired = false;
  for (const auto& d : *list) anyExpired = anyExpired || d.IsExpired();
  if (!isDataDirty() && !anyExpired) co_return;
  engine::Log::Info("GsLimit カウンターを更新");
  // A new user's counters are not requested; setting the end dates is enough to take the limits
  // out of the -1 state.
  if (isNewUser()) {
    for (auto& d : *list) d.UpdateDate();
    if (UserGs2* gs2 = UserGs2::instance()) gs2->SetDirty();
    if (onNextDay) onNextDay();
    co_return;
  }
  std::function<void(const GsJson&)> onCounters = [this](const GsJson& r) { ImportCounters(r); };
  const std::string allLimits;
  co_await ListCounters(onCounters, allLimits, 100);
  // After an error onNextDay is held back, so it does not run on counters that were not read.
  if (isError()) co_return;
  if (onNextDay) onNextDay();
}

namespace {
// On false, out keeps its old value, so the caller's default stands.
bool ReadInt(const nlohmann::json& j, const char* key, int& out) {
  auto it = j.find(key);
  if (it == j.end()) return false;
  long long v = 0;
  if (it->is_number_integer()) {
    v = it->get<long long>();
  } else if (it->is_string()) {
    // The whole text must be a decimal integer.
    const std::string& text = it->get_ref<const std::string&>();
    auto r = std::from_chars(text.data(), text.data() + text.size(), v);
    // from_chars stops at the first character that does not fit: "12a" reads as 12, and only the
    // end pointer shows the rest.
    if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return false;
  } else {
    return false;
  }
  // Reading into long long first lets a value such as 3000000000 be refused here instead of being
  // cut to int.
  if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) return false;
  out = static_cast<int>(v);
  return true;
}
}  // namespace

bool GsLimit::ParseCountUpRequest(const std::string& requestJson, CountUpRequest& out) {
  // The last argument turns exceptions off: broken text yields a discarded value, which is not an
  // object and fails the next test.
  auto j = nlohmann::json::parse(requestJson, nullptr, false);
  if (!j.is_object()) return false;
  auto text = [&](const char* key) {
    auto it = j.find(key);
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  out.limitName = text("limitName");
  out.counterName = text("counterName");
  ReadInt(j, "countUpValue", out.countUpValue);
  // The flag tells a request without a readable maximum from one whose maximum is 0.
  out.hasMaxValue = ReadInt(j, "maxValue", out.maxValue);
  return true;
}
