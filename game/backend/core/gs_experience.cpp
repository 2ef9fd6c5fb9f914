/*
 * Keeps the experience models and season statuses in the player's UserGs2 record and works out
 * ranks from them. Initalize refreshes the two lists through backend calls, models first; lookups
 * then read the lists without a call and append a status for a season that has none. GetExp
 * derives progress from the model's thresholds and the status's rank cap, and AddExp repeats that
 * step until the rank fits the new total. Refreshes and appends mark the record dirty, while
 * AddExp and SetExp leave that to their caller.
 */
#include "game/backend/core/gs_experience.h"

#include <algorithm>

#include "engine/core/log.h"
#include "game/backend/core/gs_schedule.h"
#include "game/backend/core/gs_setting.h"
#include "game/backend/core/gs_busy_call.h"
#include "game/playerdata/user_gs2.h"

namespace {

using GsBusyCall::Items;

const std::string& SeasonPointName() { return GsSetting::instance().experienceSeasonPointName; }

// Without a schedule the current season has an empty name, which GetSeasonPoint turns into null;
// the last season falls back to the setting's name instead.
std::string SeasonName(bool current) {
  if (GsSchedule* s = GsSchedule::instance()) return current ? s->CurrentSeasonName() : s->LastSeasonName();
  return current ? std::string() : GsSetting::instance().emptySeasonName;
}

// The operation is kept as a bare pointer, so it must outlive the call, as a string literal does;
// the arguments are copied into the closure.
GsBase::Starter ExperienceCall(const char* operation, GsJson args) {
  args["namespaceName"] = GsSetting::commonNamespaceName;
  return [operation, args](svc::backend::CallOptions o) {
    return GsBase::gs2()->experience().Invoke(operation, args, std::move(o));
  };
}

// A missing key or a value that is not an integer reads as 0.
std::int64_t Long(const GsJson& j, const char* key) {
  auto it = j.find(key);
  return it != j.end() && it->is_number_integer() ? it->get<std::int64_t>() : 0;
}

}  // namespace

GsExperience& GsExperience::instance() {
  static GsExperience experience;
  return experience;
}

std::vector<RecordJson::Json>* GsExperience::statusModels() {
  UserGs2* g = UserGs2::instance();
  return g ? &g->statusModels : nullptr;
}

std::vector<GsExperience::EzStatus>* GsExperience::statusList() {
  UserGs2* g = UserGs2::instance();
  return g ? &g->statusList : nullptr;
}

// ---- lookups ----------------------------------------------------------------------------------

GsExperience::EzStatus* GsExperience::GetSeasonPoint(const std::string& seasonName) const {
  if (seasonName.empty()) return nullptr;
  return GetStatus(seasonName, SeasonPointName());
}

// Const although it may append, since the list belongs to the user's record. An append can move
// the elements and UpdateStatus replaces them, so a returned pointer must not be kept past either.
GsExperience::EzStatus* GsExperience::GetStatus(const std::string& seasonName, const std::string& experienceName) const {
  std::vector<EzStatus>* list = statusList();
  if (!list) return nullptr;
  for (auto& s : *list)
    if (s.ExperienceName == SeasonPointName() && s.PropertyId == seasonName) return &s;
  // Every season has a status: one the player never played in starts at rank 1.
  EzStatus status;
  status.ExperienceName = experienceName;
  status.PropertyId = seasonName;
  // With no cached model the cap is 0; GetExp then yields 0 and 0 for this status, so AddExp
  // cannot raise its rank.
  status.RankCapValue = DefaultRankCap(experienceName);
  status.RankValue = 1;
  list->push_back(std::move(status));
  if (UserGs2* g = UserGs2::instance()) g->SetDirty();
  return &list->back();
}

GsExperience::EzStatus* GsExperience::GetCurrentSeasonPoint() const { return GetSeasonPoint(SeasonName(true)); }
GsExperience::EzStatus* GsExperience::GetLastSeasonPoint() const { return GetSeasonPoint(SeasonName(false)); }

const RecordJson::Json* GsExperience::GetModel(const std::string& experienceName) const {
  const std::vector<RecordJson::Json>* models = statusModels();
  if (!models) return nullptr;
  for (const auto& m : *models)
    if (m.is_object() && m.value("Name", std::string()) == experienceName) return &m;
  return nullptr;
}

std::vector<std::int64_t> GsExperience::Thresholds(const std::string& experienceName) const {
  std::vector<std::int64_t> out;
  const RecordJson::Json* model = GetModel(experienceName);
  if (!model) return out;
  auto values = model->find("RankThresholdValues");
  if (values == model->end() || !values->is_array()) return out;
  // An entry that is not an integer becomes 0 rather than being dropped, so later thresholds keep
  // their rank's index; GetExp reports no progress at such an entry.
  for (const auto& v : *values) out.push_back(v.is_number_integer() ? v.get<std::int64_t>() : 0);
  return out;
}

std::int64_t GsExperience::DefaultRankCap(const std::string& experienceName) const {
  const RecordJson::Json* model = GetModel(experienceName);
  return model ? Long(*model, "DefaultRankCap") : 0;
}

// Index i holds the total at which rank i + 1 ends. With {100, 300, 600}, cap 4, rank 2 and total
// 150, i is 1 and base 100, so exp is 50 and span 200. Rank 4 gives i = 3, not below min(3, 3),
// and both stay 0. Rank and total are passed separately so that AddExp can probe ranks before
// storing one.
void GsExperience::GetExp(const EzStatus* status, std::int64_t rank, std::int64_t total, std::int64_t& exp,
                          std::int64_t& span) const {
  exp = 0;
  span = 0;
  if (!status) return;
  const auto t = Thresholds(status->ExperienceName);
  const auto n = static_cast<std::int64_t>(t.size());
  const std::int64_t i = std::max<std::int64_t>(rank - 1, 0);
  const std::int64_t base = i > 0 && i - 1 < n ? t[static_cast<std::size_t>(i - 1)] : 0;
  if (i < std::min(n, status->RankCapValue - 1) && t[static_cast<std::size_t>(i)] >= 1) {
    exp = total - base;
    span = t[static_cast<std::size_t>(i)] - base;
  }
}

// The total at which the cap is reached: with {100, 300, 600}, a cap of 3 reads index 1 and gives
// 300. A cap beyond the table is held to the last entry.
std::int64_t GsExperience::GetMaxExp(const EzStatus* status) const {
  if (!status) return 0;
  const auto t = Thresholds(status->ExperienceName);
  if (t.empty() || status->RankCapValue <= 1) return 0;
  const auto n = static_cast<std::int64_t>(t.size());
  return t[static_cast<std::size_t>(std::min(n - 1, status->RankCapValue - 2))];
}

void GsExperience::AddExp(EzStatus* status, int addExp) const {
  if (!status) return;
  std::int64_t rank = status->RankValue;
  const std::int64_t total = status->ExperienceValue + addExp;
  while (true) {
    std::int64_t exp = 0, span = 0;
    GetExp(status, rank, total, exp, span);
    // With {100, 300, 600}, cap 4 and a total of 350, ranks 1 and 2 are passed and rank 3 stops at
    // 50 of 300. The span test ends the loop at the highest rank, where 0 < 0 would never stop it.
    if (exp < span || span < 1) break;
    ++rank;
  }
  status->RankValue = rank;
  status->ExperienceValue = total;
}

void GsExperience::SetExp(EzStatus* status, std::int64_t exp, std::int64_t rank) {
  if (!status) return;
  status->RankValue = rank;
  status->ExperienceValue = exp;
}

// ---- service calls -----------------------------------------------------------------------------

engine::Routine GsExperience::GetModelList(ResultCallback onResult) {
  co_await Send(ExperienceCall("listExperienceModels", GsJson::object()), true, std::move(onResult));
}

engine::Routine GsExperience::ListStatus(ResultCallback onResult, std::string pageToken, int limit) {
  GsJson args = {{"experienceName", SeasonPointName()}, {"limit", limit}};
  if (!pageToken.empty()) args["pageToken"] = pageToken;
  co_await Send(ExperienceCall("listStatuses", std::move(args)), true, std::move(onResult));
}

engine::Routine GsExperience::GetStatus(ResultCallback onResult, std::string experienceName, std::string propertyId) {
  // The service answers statuses by list: the one of that property, as {"Item": status} (null
  // when the player has none).
  ResultCallback onList = [onResult, propertyId](const GsJson& answer) {
    GsJson item;
    // If several statuses carry the property, the last one in the answer wins.
    for (const auto& s : Items(answer))
      if (s.value("PropertyId", std::string()) == propertyId) item = s;
    if (onResult) onResult(GsJson{{"Item", item}});
  };
  GsJson args = {{"experienceName", experienceName}, {"limit", 1000}};
  co_await Send(ExperienceCall("listStatuses", std::move(args)), true, onList);
}

engine::Routine GsExperience::UpdateStatus() {
  ResultCallback onList = [](const GsJson& answer) {
    std::vector<EzStatus>* list = statusList();
    if (!list) return;
    // Built aside and moved in whole, so a status made locally by GetStatus is gone afterwards
    // unless the answer has it too.
    std::vector<EzStatus> next;
    for (const auto& s : Items(answer)) {
      EzStatus status;
      status.ExperienceName = s.value("ExperienceName", std::string());
      status.PropertyId = s.value("PropertyId", std::string());
      status.RankValue = Long(s, "RankValue");
      status.RankCapValue = Long(s, "RankCapValue");
      status.ExperienceValue = Long(s, "ExperienceValue");
      next.push_back(std::move(status));
    }
    *list = std::move(next);
    if (UserGs2* g = UserGs2::instance()) g->SetDirty();
  };
  co_await ListStatus(onList, {}, 30);
}

engine::Routine GsExperience::Initalize() {
  if (isMasterDirty()) {
    engine::Log::Info("GsExperience 情報取得");
    ResultCallback onModels = [](const GsJson& answer) {
      std::vector<RecordJson::Json>* models = statusModels();
      if (!models) return;
      models->assign(Items(answer).begin(), Items(answer).end());
      if (UserGs2* g = UserGs2::instance()) g->SetDirty();
    };
    co_await GetModelList(onModels);
    if (isError()) co_return;
  }
  // A new user needs no fetch here: GetStatus makes a status when a season is first looked up.
  if (isDataDirty() && !isNewUser()) {
    engine::Log::Info("GsExperience ステータス取得");
    co_await UpdateStatus();
  }
}
