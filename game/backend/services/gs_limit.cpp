/*
 * Looks up the player's cached limit counters and decodes count-up requests from JSON text.
 * Lookups go from the player record to a limit by name, then to its counter. Limits are never
 * created here, while counters are.
 */
#include "game/backend/services/gs_limit.h"

#include <charconv>
#include <limits>
#include <string>

#include <nlohmann/json.hpp>

#include "game/playerdata/user_gs2.h"

// Adding a counter may move the others in the vector, so pointers returned earlier for the same
// limit must not be kept across this call.
GsLimit::EzCounter* GsLimit::CounterData::GetCounter(const std::string& counterName) {
  for (auto& c : counters)
    if (c.name == counterName) return &c;
  counters.emplace_back();
  counters.back().name = counterName;
  return &counters.back();
}

GsLimit& GsLimit::instance() {
  static GsLimit limit;
  return limit;
}

GsLimit::CounterData* GsLimit::GetCounterData(const std::string& limitName) {
  UserGs2* gs2 = UserGs2::instance();
  if (!gs2) return nullptr;
  for (auto& d : gs2->counterDataList)
    if (d.limitName() == limitName) return &d;
  return nullptr;
}

GsLimit::EzCounter* GsLimit::GetCounter(const std::string& limitName, const std::string& counterName) {
  CounterData* d = GetCounterData(limitName);
  return d ? d->GetCounter(counterName) : nullptr;
}

namespace {
// Leaves out untouched on failure. Values beyond int are refused, not clamped: 3000000000 returns
// false.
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
    // The end check rejects trailing text: "12" gives 12, "12a" stops early and fails.
    if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return false;
  } else {
    return false;
  }
  if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) return false;
  out = static_cast<int>(v);
  return true;
}
}  // namespace

bool GsLimit::ParseCountUpRequest(const std::string& requestJson, CountUpRequest& out) {
  auto j = nlohmann::json::parse(requestJson, nullptr, false);
  if (!j.is_object()) return false;
  auto text = [&](const char* key) {
    auto it = j.find(key);
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  out.limitName = text("limitName");
  out.counterName = text("counterName");
  ReadInt(j, "countUpValue", out.countUpValue);
  // A missing or unreadable maximum counts as no maximum. True from this method only means the
  // text was an object; absent names come back empty.
  out.hasMaxValue = ReadInt(j, "maxValue", out.maxValue);
  return true;
}
