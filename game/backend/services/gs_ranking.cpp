/*
 * Sends scores to the backend and reads top lists, near lists and single entries, keeping the
 * lists and the player's own entries in two lists inside UserGs2. GetRanking, GetNearRanking and
 * GetSelfScore first look up or create the cache entry and answer from it while it is valid;
 * otherwise they ask the backend through Send, convert the JSON and stamp the entry with the next
 * UTC midnight. A top list also refreshes or expires the player's own entry, and PutSelfScore
 * writes a sent score straight into it. Pointers into the cache lists can dangle once a list
 * grows, so the code finds the entry again after a wait.
 */
#include "game/backend/services/gs_ranking.h"

#include <nlohmann/json.hpp>

#include "engine/core/log.h"
#include "engine/text/format.h"
#include "game/backend/core/gs_setting.h"
#include "game/backend/core/answer_fields.h"
#include "game/core/date_string.h"
#include "game/core/string_helper.h"
#include "game/playerdata/user_gs2.h"
#include "game/playerdata/user_info.h"
#include "game/playerdata/user_items.h"

namespace {

constexpr std::int64_t kMsPerDay = GsRanking::daySecond * 1000;

GsRanking::Ranking ToRanking(const GsJson& j) {
  GsRanking::Ranking r;
  r.Rank = gs_answer::Int64(j, "Rank");
  r.Index = gs_answer::Int64(j, "Index");
  r.UserId = gs_answer::Text(j, "UserId");
  r.Score = gs_answer::Int64(j, "Score");
  r.Metadata = gs_answer::Text(j, "Metadata");
  r.CreatedAt = gs_answer::Int64(j, "CreatedAt");
  return r;
}
std::vector<GsRanking::Ranking> ToRankList(const GsJson& result) {
  std::vector<GsRanking::Ranking> out;
  const GsJson* items = gs_answer::Items(result);
  if (!items) return out;
  for (const auto& e : *items)
    if (e.is_object()) out.push_back(ToRanking(e));
  return out;
}
void MarkGs2() {
  if (UserGs2* gs2 = UserGs2::instance()) gs2->SetDirty();
}

}  // namespace

// ---- metadata ----

std::string GsRanking::RankingScoreMetadata::displayedPlayerName() const {
  return StringHelper::RemoveTagsFromText(playerName);
}

// ordered_json writes the keys in the order they are set here, where nlohmann's plain json would
// sort them by name; the indent of -1 keeps the text on one line.
std::string GsRanking::RankingScoreMetadata::ToJson() const {
  nlohmann::ordered_json j;
  j["playerName"] = playerName;
  j["flag"] = flag;
  j["skinId"] = skinId;
  j["acces"] = acces;
  j["matchCount"] = matchCount;
  j["firstCount"] = firstCount;
  // A name with broken UTF-8 must not throw: the bad bytes are replaced.
  return j.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// Parsing with exceptions off turns broken text into a discarded value, which is not an object, so
// it leaves by the same return as a valid array or number.
std::optional<GsRanking::RankingScoreMetadata> GsRanking::RankingScoreMetadata::FromJson(const std::string& text) {
  auto j = GsJson::parse(text, nullptr, false);
  if (!j.is_object()) return std::nullopt;
  RankingScoreMetadata m;
  m.playerName = gs_answer::Text(j, "playerName");
  m.flag = gs_answer::Text(j, "flag");
  m.skinId = gs_answer::Text(j, "skinId");
  if (auto it = j.find("acces"); it != j.end() && it->is_array())
    for (const auto& a : *it)
      if (a.is_string()) m.acces.push_back(a.get<std::string>());
  m.matchCount = gs_answer::Int(j, "matchCount");
  m.firstCount = gs_answer::Int(j, "firstCount");
  return m;
}

std::optional<GsRanking::RankingScoreMetadata> GsRanking::GetMetadata(const std::string& metadata) {
  if (metadata.empty()) return std::nullopt;
  auto m = RankingScoreMetadata::FromJson(metadata);
  if (!m) engine::Log::Warning("GsRanking.GetMetadata > unreadable score metadata");
  return m;
}

// A missing UserInfo or UserItems leaves its fields empty. matchCount and firstCount are not
// filled here and stay 0, so a caller that wants them stored sets them on the returned value.
GsRanking::RankingScoreMetadata GsRanking::CreateMyMetadata() {
  RankingScoreMetadata m;
  if (UserInfo* info = UserInfo::instance()) {
    m.playerName = info->playerName;
    m.flag = info->nationalFlag;
  }
  if (UserItems* items = UserItems::instance()) {
    m.skinId = items->currentSkinId;
    m.acces = items->equipAccesList();
  }
  return m;
}

// ---- caches ----

bool GsRanking::RankingData::IsExpired() const { return expiresAt == 0 || DateString::IsExpired(expiresAt); }

std::string GsRanking::RankingData::updateDateString() const {
  if (expiresAt == 0) return "---";
  return DateString::GetFullDateString(DateString::ServerToLocalTime(expiresAt - kMsPerDay));
}

bool GsRanking::SelfRankData::IsExpired() const { return expiresAt == 0 || DateString::IsExpired(expiresAt); }

const GsRanking::RankingScoreMetadata* GsRanking::SelfRankData::detail() const {
  if (!rankData) return nullptr;
  // An unreadable or empty metadata text is cached as a default card, so it is parsed once and not
  // at each call. Whoever changes rankData must call ClearCache, or the old card is still
  // returned; the returned pointer is good until then.
  if (!_detail) {
    auto m = GetMetadata(rankData->Metadata);
    _detail = std::make_shared<RankingScoreMetadata>(m ? *m : RankingScoreMetadata{});
  }
  return _detail.get();
}

GsRanking& GsRanking::instance() {
  static GsRanking ranking;
  return ranking;
}

// English ordinals: the last digit decides ("21st", "102nd"), except the teens ("11th",
// "112th"). Negative numbers are never ranks and take "th".
std::string GsRanking::GetOrdinalNumber(std::int64_t rank) {
  // 0 stands for unranked, the Rank that MySyntheticEntry leaves, and gets no suffix.
  if (rank == 0) return "";
  if (rank < 0) return "th";
  if (const std::int64_t tens = rank % 100; tens >= 11 && tens <= 13) return "th";
  switch (rank % 10) {
    case 1: return "st";
    case 2: return "nd";
    case 3: return "rd";
    default: return "th";
  }
}

std::string GsRanking::GetRankString(std::int64_t rank, const std::string& format) {
  return engine::text::Format(format, rank, GetOrdinalNumber(rank));
}

std::int64_t GsRanking::GetExpiresAtDay() {
  const std::int64_t now = DateString::NowServerTime();
  // Integer division drops the part of the day already gone: 129600000, noon of day 1, gives 1,
  // plus 1 is 2, so 172800000. Exactly at midnight the result is a full day ahead, never the
  // present moment.
  return (now / kMsPerDay + 1) * kMsPerDay;
}

std::vector<GsRanking::RankingData>* GsRanking::rankingList() const {
  UserGs2* gs2 = UserGs2::instance();
  return gs2 ? &gs2->rankingCashList : nullptr;
}

std::vector<GsRanking::SelfRankData>* GsRanking::selfRankList() const {
  UserGs2* gs2 = UserGs2::instance();
  return gs2 ? &gs2->selfRankList : nullptr;
}

GsRanking::RankingData* GsRanking::FindAndCreateCash(const std::string& categoryName, const std::string& type) {
  auto* list = rankingList();
  if (!list) return nullptr;
  // The type keeps lists of one category apart, such as "_top" and "_near". Neither limit nor
  // score is part of the name, so until it expires an entry answers calls with other values too.
  const std::string name = categoryName + type;
  for (auto& d : *list)
    if (d.name == name) return &d;
  // A new entry has expiresAt 0, which counts as expired, so its first use goes to the backend.
  // push_back can move the whole list and so invalidate pointers handed out before.
  list->push_back(RankingData{name, {}, 0});
  MarkGs2();
  return &list->back();
}

GsRanking::SelfRankData* GsRanking::FindAndCreateSelfCash(const std::string& categoryName) {
  auto* list = selfRankList();
  if (!list) return nullptr;
  for (auto& d : *list)
    if (d.name == categoryName) return &d;
  list->emplace_back();
  list->back().name = categoryName;
  MarkGs2();
  return &list->back();
}

// Stands in for a player who has no entry: Rank, Index and Score stay 0, with the present user id
// and card.
GsRanking::Ranking GsRanking::MySyntheticEntry() {
  Ranking r;
  r.UserId = userId();
  r.Metadata = CreateMyMetadata().ToJson();
  return r;
}

void GsRanking::UpdateSelfFromList(const std::string& categoryName, const std::vector<Ranking>& list) {
  SelfRankData* self = FindAndCreateSelfCash(categoryName);
  if (!self) return;
  const std::string me = userId();
  for (const auto& r : list) {
    // An empty user id matches nothing, or entries without a UserId would be taken as the player's
    // own.
    if (me.empty() || r.UserId != me) continue;
    self->rankData = r;
    self->ClearCache();
    self->expiresAt = GetExpiresAtDay();
    return;
  }
  // The player is not in this list, so the stored entry may be out of date: 0 expires it and
  // GetSelfScore asks the backend again. rankData itself is kept until then.
  self->expiresAt = 0;
}

// ---- backend calls ----

engine::Routine GsRanking::PutScore(std::string categoryName, std::int64_t score, std::string metadata) {
  engine::Log::Info(engine::text::Format("GsRanking.PutScore > {0}:{1}, {2}", categoryName, score, metadata));
  busyCount(busyCount() + 1);
  // A notFound answer is taken as a season that has changed: it is logged, and true marks it as
  // dealt with. Other failures return false and are left to Send.
  std::function<bool(const GsError&)> onFailure = [](const GsError& e) {
    if (!IsErrorWith(e, "notFound")) return false;
    engine::Log::Warning("The season is different");
    return true;
  };
  Starter start = [categoryName, score, metadata](svc::backend::CallOptions o) {
    return gs2()->ranking().putScore({{"namespaceName", GsSetting::commonNamespaceName},
                                      {"categoryName", categoryName},
                                      {"score", score},
                                      {"metadata", metadata}},
                                     std::move(o));
  };
  co_await Send(start, true, kIgnoreResult, onFailure);
  if (!isError()) busyCount(busyCount() - 1);
}

engine::Routine GsRanking::GetRanking(std::function<void(RankingData*)> onResult, std::string categoryName, int limit) {
  RankingData* cache = FindAndCreateCash(categoryName, "_top");
  if (!cache) co_return;
  if (!cache->IsExpired()) {
    if (onResult) onResult(cache);
    co_return;
  }
  busyCount(busyCount() + 1);
  engine::Log::Info("GsRanking.GetRanking > " + categoryName);
  // The callback captures the category and looks the entry up again instead of keeping the cache
  // pointer, since the list may have grown or been replaced while the answer was on its way.
  std::function<void(const GsJson&)> onList = [this, categoryName, onResult](const GsJson& r) {
    const std::vector<Ranking> list = ToRankList(r);
    UpdateSelfFromList(categoryName, list);
    RankingData* c = FindAndCreateCash(categoryName, "_top");
    if (!c) return;
    c->rankList = list;
    c->expiresAt = GetExpiresAtDay();
    MarkGs2();
    if (onResult) onResult(c);
  };
  Starter start = [categoryName, limit](svc::backend::CallOptions o) {
    return gs2()->ranking().describeRankings(
        {{"namespaceName", GsSetting::commonNamespaceName}, {"categoryName", categoryName}, {"limit", limit}},
        std::move(o));
  };
  co_await Send(start, true, onList);
  if (!isError()) busyCount(busyCount() - 1);
}

engine::Routine GsRanking::GetNearRanking(std::function<void(RankingData*)> onResult, std::string categoryName,
                                          std::int64_t score) {
  RankingData* cache = FindAndCreateCash(categoryName, "_near");
  if (!cache) co_return;
  if (!cache->IsExpired()) {
    if (onResult) onResult(cache);
    co_return;
  }
  busyCount(busyCount() + 1);
  engine::Log::Info("GsRanking.GetNearRanking > " + categoryName);
  std::function<void(const GsJson&)> onList = [categoryName, onResult](const GsJson& r) {
    RankingData* c = instance().FindAndCreateCash(categoryName, "_near");
    if (!c) return;
    c->rankList = ToRankList(r);
    c->expiresAt = GetExpiresAtDay();
    MarkGs2();
    if (onResult) onResult(c);
  };
  // On a require failure the caller gets the entry as it is, empty on a first read. Its expiresAt
  // is left alone, so the next call asks the backend again.
  std::function<bool(const GsError&)> onFailure = [categoryName, onResult](const GsError& e) {
    if (!IsErrorWith(e, "require")) return false;
    if (onResult) onResult(instance().FindAndCreateCash(categoryName, "_near"));
    return true;
  };
  Starter start = [categoryName, score](svc::backend::CallOptions o) {
    return gs2()->ranking().describeNearRankings(
        {{"namespaceName", GsSetting::commonNamespaceName}, {"categoryName", categoryName}, {"score", score}},
        std::move(o));
  };
  co_await Send(start, true, onList, onFailure);
  if (!isError()) busyCount(busyCount() - 1);
}

engine::Routine GsRanking::GetRank(std::function<void(const Ranking*)> onResult, std::string categoryName,
                                   std::string scorer) {
  engine::Log::Info("GsRanking.GetRank > " + categoryName);
  busyCount(busyCount() + 1);
  std::function<void(const GsJson&)> onEntry = [onResult](const GsJson& r) {
    auto item = r.find("Item");
    if (item == r.end() || !item->is_object()) {
      if (onResult) onResult(nullptr);
      return;
    }
    // onResult gets a pointer to this local, valid only during the call; a receiver that keeps the
    // entry must copy it, as GetSelfScore does.
    const Ranking entry = ToRanking(*item);
    if (onResult) onResult(&entry);
  };
  // No score yet in this category: the player simply has no entry.
  std::function<bool(const GsError&)> onFailure = [onResult](const GsError& e) {
    if (!IsErrorWith(e, "notFound")) return false;
    if (onResult) onResult(nullptr);
    return true;
  };
  Starter start = [categoryName, scorer](svc::backend::CallOptions o) {
    return gs2()->ranking().getRanking(
        {{"namespaceName", GsSetting::commonNamespaceName}, {"categoryName", categoryName}, {"scorerUserId", scorer}},
        std::move(o));
  };
  co_await Send(start, true, onEntry, onFailure);
  if (!isError()) busyCount(busyCount() - 1);
}

engine::Routine GsRanking::GetSelfScore(std::function<void(SelfRankData*)> onResult, std::string categoryName) {
  SelfRankData* self = FindAndCreateSelfCash(categoryName);
  if (!self) co_return;
  if (!self->IsExpired()) {
    if (!self->rankData) {
      self->rankData = MySyntheticEntry();
      self->ClearCache();
      MarkGs2();
    }
    if (onResult) onResult(self);
    co_return;
  }
  // Both values are shared with the callback. answered tells a reply of no entry, which becomes
  // the synthetic entry below, from no reply at all, which ends the routine without calling
  // onResult.
  auto read = std::make_shared<std::optional<Ranking>>();
  auto answered = std::make_shared<bool>(false);
  std::function<void(const Ranking*)> onRank = [read, answered](const Ranking* r) {
    *answered = true;
    if (r) *read = *r;
  };
  const std::string me = userId();
  co_await GetRank(onRank, categoryName, me);
  if (isError() || !*answered) co_return;
  self = FindAndCreateSelfCash(categoryName);
  if (!self) co_return;
  self->rankData = read->has_value() ? **read : MySyntheticEntry();
  self->ClearCache();
  self->expiresAt = GetExpiresAtDay();
  MarkGs2();
  if (onResult) onResult(self);
}

engine::Routine GsRanking::PutSelfScore(std::string categoryName, std::int64_t score, RankingScoreMetadata metadata) {
  const std::string text = metadata.ToJson();
  co_await PutScore(categoryName, score, text);
  if (isError()) co_return;
  SelfRankData* self = FindAndCreateSelfCash(categoryName);
  if (!self) co_return;
  // Normally read by GetSelfScore first; without it the entry starts as the player's own.
  if (!self->rankData) self->rankData = MySyntheticEntry();
  // Only Score and Metadata change; Rank and Index keep their last values until the entry is next
  // read from the backend.
  self->rankData->Score = score;
  self->rankData->Metadata = text;
  self->ClearCache();
  self->expiresAt = GetExpiresAtDay();
  MarkGs2();
}
