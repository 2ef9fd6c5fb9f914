/*
 * Trades items at rates defined by the server and mirrors the outcome in the local user data.
 * Initalize caches the rate models in UserGs2, and the Find methods return pointers into that
 * cache. A trade by rate name copies its model and runs the model's Exchange, which calls the
 * service overload, replays the returned actions locally through GsUtility, saves and reports the
 * gifts. ExchangeLottery uses the same service overload but replays the actions itself. In both,
 * an error ends the routine before the user data is saved or the gifts are reported.
 */
#include "game/backend/services/gs_exchange.h"

#include <limits>
#include <memory>

#include <nlohmann/json.hpp>

#include "engine/core/log.h"
#include "game/backend/core/gs_manager.h"
#include "game/backend/core/gs_setting.h"
#include "game/playerdata/product_item_obj.h"
#include "game/playerdata/user_gs2.h"
#include "game/playerdata/user_manager.h"

namespace {

constexpr const char* kCountUp = "Gs2Limit:CountUpByUserId";

GsJson ConfigJson(const std::optional<GsExchange::Config>& config) {
  GsJson out = GsJson::array();
  if (config)
    for (const auto& c : *config) out.push_back({{"key", c.Key}, {"value", c.Value}});
  return out;
}

// A limit of 0 means unlimited. With a limit of 99, holding 99 counts as reached and 98 does not;
// an item without a catalogue entry never does.
bool ReachedLimit(const ProductItemObj* p) { return p && p->LimitOfItem() != 0 && p->NbOfItem() >= p->LimitOfItem(); }

void SaveUserData() {
  if (UserManager* m = UserManager::instance()) m->Save();
}

}  // namespace

std::optional<GsJson> GsExchange::EzRateModel::MetaObject() const { return GsUtility::JsonToObject(metadata); }

// The kind comes from the "type" text in the metadata. Parsing does not throw, so empty or broken
// metadata, a type that is no text and an unknown word all give None.
GsExchange::ExchangeType GsExchange::EzRateModel::exchangeType() const {
  auto meta = nlohmann::json::parse(metadata, nullptr, false);
  if (!meta.is_object() || !meta.contains("type") || !meta["type"].is_string()) return ExchangeType::None;
  const std::string t = meta["type"].get<std::string>();
  if (t == "roulette") return ExchangeType::Roulette;
  if (t == "exchangeCoins") return ExchangeType::ExchangeCoins;
  if (t == "exchangeBody") return ExchangeType::ExchangeBody;
  if (t == "park") return ExchangeType::Park;
  return ExchangeType::None;
}

// Placeholders in each request are filled from config first, as the item is read from the finished
// request. Actions that yield no item are left out.
GsExchange::GiftList GsExchange::EzRateModel::GetConsumeItems(const Config* config) const {
  GiftList out;
  for (const auto& a : consumeActions)
    if (auto g = Gs2Data::GiftModel::GetConsumeItem(a.Action, GsUtility::ReplaceConfig(a.Request, config))) out.push_back(*g);
  return out;
}

GsExchange::GiftList GsExchange::EzRateModel::acquireItems() const {
  GiftList out;
  for (const auto& a : acquireActions)
    if (auto g = Gs2Data::GiftModel::GetAcquireItem(a.Action, a.Request)) out.push_back(*g);
  return out;
}

std::optional<GsJson> GsExchange::EzRateModel::GetConsumeAction(const std::string& actionName) const {
  for (const auto& a : consumeActions)
    if (a.Action == actionName) return GsUtility::JsonToObject(a.Request);
  return std::nullopt;
}

// Only the first count-up action is looked at: if its request can't be parsed, later ones are not
// tried.
std::optional<GsLimit::CountUpRequest> GsExchange::EzRateModel::GetExchangeCountUpRequest() const {
  for (const auto& a : consumeActions) {
    if (a.Action != kCountUp) continue;
    GsLimit::CountUpRequest r;
    if (GsLimit::ParseCountUpRequest(a.Request, r)) return r;
    return std::nullopt;
  }
  return std::nullopt;
}

// The order sets which reason wins: an item at its limit or a used-up counter gives CannotMore
// even when the cost can't be paid either. One full item among several acquired ones is enough to
// refuse.
GsExchange::ExchangeState GsExchange::EzRateModel::GetExchangeState(const Config* config) const {
  for (const auto& g : acquireItems())
    if (ReachedLimit(g.GetProductObj())) return ExchangeState::CannotMore;
  if (auto r = GetExchangeCountUpRequest(); r && r->hasMaxValue) {
    const auto* c = GsLimit::instance().GetCounter(r->limitName, r->counterName);
    // A counter that is not found does not block the trade. With maxValue 3, a count of 2 passes
    // and 3 refuses.
    if (c && c->count >= r->maxValue) return ExchangeState::CannotMore;
  }
  for (const auto& g : GetConsumeItems(config)) {
    const ProductItemObj* p = g.GetProductObj();
    if (p && p->NbOfItem() < g.count) return ExchangeState::NotEnoughItem;  // no entry counts as held
  }
  return ExchangeState::Available;
}

// Tells how many trades the held items pay for; the scarcest item decides. Holding 250 at 100 each
// gives 2 and holding 30 at 20 each gives 1, so the result is 1. If no consumed item has a
// catalogue entry the result stays the largest int, and adding to it would overflow.
int GsExchange::EzRateModel::NbExchanged(const Config* config) const {
  int n = std::numeric_limits<int>::max();
  for (const auto& g : GetConsumeItems(config)) {
    // A gift without a catalogue entry (a count-up, cash or mission) does not limit the count.
    const ProductItemObj* p = g.GetProductObj();
    if (!p) continue;
    const int each = g.count == 0 ? 0 : p->NbOfItem() / g.count;
    n = std::min(n, each);
  }
  return n;
}

// Gives 0 when no maximum is set, so callers must not read 0 as no trades left.
int GsExchange::EzRateModel::NbExchangeLimit() const {
  auto r = GetExchangeCountUpRequest();
  return r && r->hasMaxValue ? r->maxValue : 0;
}

engine::Routine GsExchange::EzRateModel::Exchange(std::function<void(const GiftList&)> onResult, int count,
                                                  std::optional<Config> config) const {
  auto gifts = std::make_shared<GiftList>();
  auto item = std::make_shared<GsJson>();
  auto stamps = std::make_shared<std::vector<GsUtility::StampExecuteResult>>();
  ServiceResult done = [item, stamps](const GsJson& result, const std::vector<GsUtility::StampExecuteResult>* s) {
    *item = result.value("Item", GsJson::object());
    // The pointer may be null and is good only during the call, so the results are copied out.
    if (s) *stamps = *s;
  };
  co_await GsExchange::instance().Exchange(done, name, count, config);
  if (isError()) co_return;
  const auto consumes = ActionsOf(*item, "ConsumeActions");
  const auto acquires = ActionsOf(*item, "AcquireActions");
  // The returned actions are replayed once per trade: a count of 3 with one consume and one
  // acquire action makes six calls. Stamp results are replayed once, whatever the count.
  for (int i = 0; i < count; ++i) {
    for (const auto& a : consumes) GsUtility::RunStampActionLocally(a.Action, a.Request, gifts.get(), "");
    for (const auto& a : acquires) GsUtility::RunStampActionLocally(a.Action, a.Request, gifts.get(), "exchange");
  }
  if (!stamps->empty()) GsUtility::RunStampResultsLocally(*stamps, gifts.get(), "exchange");
  SaveUserData();
  if (onResult) onResult(*gifts);
}

GsExchange& GsExchange::instance() {
  static GsExchange exchange;
  return exchange;
}

std::vector<GsExchange::EzRateModel>* GsExchange::exchangeRateModelList() {
  UserGs2* gs2 = UserGs2::instance();
  return gs2 ? &gs2->exchangeRateModelList : nullptr;
}

// An absent key or one that holds no array gives an empty list. A request may arrive as text,
// which is kept, or as JSON, which is turned into text; an absent one becomes the text null.
std::vector<Gs2Data::ActionRecord> GsExchange::ActionsOf(const GsJson& item, const char* key) {
  std::vector<Gs2Data::ActionRecord> out;
  auto list = item.find(key);
  if (list == item.end() || !list->is_array()) return out;
  for (const auto& a : *list) {
    if (!a.is_object()) continue;
    const auto& request = a.contains("Request") ? a["Request"] : GsJson();
    out.push_back({a.value("Action", std::string()), request.is_string() ? request.get<std::string>() : request.dump()});
  }
  return out;
}

GsExchange::EzRateModel GsExchange::FromModel(const GsJson& model) {
  EzRateModel m;
  m.name = model.value("Name", std::string());
  m.metadata = model.value("Metadata", std::string());
  m.consumeActions = ActionsOf(model, "ConsumeActions");
  m.acquireActions = ActionsOf(model, "AcquireActions");
  return m;
}

engine::Routine GsExchange::Initalize() {
  UserGs2* gs2 = UserGs2::instance();
  // Fetches again only while one of the two dirty marks is set.
  if (!gs2 || !(isMasterDirty() || gs2->isExchangeDirty())) co_return;
  std::function<void(const GsJson&)> onModels = [](const GsJson& result) {
    // Looked up again, as the instance may have gone while the call ran.
    UserGs2* g = UserGs2::instance();
    if (!g) return;
    std::vector<EzRateModel> list;
    auto items = result.find("Items");
    if (items != result.end() && items->is_array())
      for (const auto& m : *items)
        if (m.is_object()) list.push_back(FromModel(m));
    // Replaces the whole list, so pointers handed out by the Find methods die here.
    g->exchangeRateModelList = std::move(list);
    g->SetDirty();
  };
  co_await ListRateModels(onModels);
}

engine::Routine GsExchange::ListRateModels(std::function<void(const GsJson&)> onResult) {
  busyCount(busyCount() + 1);
  auto ok = std::make_shared<bool>(false);
  std::function<void(const GsJson&)> done = [onResult, ok](const GsJson& r) {
    *ok = true;
    if (onResult) onResult(r);
  };
  Starter start = [](svc::backend::CallOptions o) {
    return gs2()->exchange().listRateModels({{"namespaceName", GsSetting::commonNamespaceName}}, std::move(o));
  };
  co_await Send(start, true, done);
  if (*ok) busyCount(busyCount() - 1);
}

// The pointer aims into the cached list and lasts only until the next refresh; null means no such
// rate or no user data.
GsExchange::EzRateModel* GsExchange::FindExchangeModel(const std::string& rateName) const {
  UserGs2* gs2 = UserGs2::instance();
  if (!gs2) return nullptr;
  for (auto& m : gs2->exchangeRateModelList)
    if (m.name == rateName) return &m;
  return nullptr;
}

// An empty item name matches nothing, and the first fitting model in list order wins.
GsExchange::EzRateModel* GsExchange::FindExchangeModelByConsumeItemName(ExchangeType type, const std::string& itemName) const {
  UserGs2* gs2 = UserGs2::instance();
  if (!gs2 || itemName.empty()) return nullptr;
  for (auto& m : gs2->exchangeRateModelList) {
    if (m.exchangeType() != type) continue;
    for (const auto& g : m.consumeItems())
      if (g.itemName == itemName) return &m;
  }
  return nullptr;
}

GsExchange::EzRateModel* GsExchange::FindExchangeModelByAcquireItemName(ExchangeType type, const std::string& itemName) const {
  UserGs2* gs2 = UserGs2::instance();
  if (!gs2 || itemName.empty()) return nullptr;
  for (auto& m : gs2->exchangeRateModelList) {
    if (m.exchangeType() != type) continue;
    for (const auto& g : m.acquireItems())
      if (g.itemName == itemName) return &m;
  }
  return nullptr;
}

std::vector<GsExchange::EzRateModel*> GsExchange::FindExchangeModelByExchangeType(ExchangeType type) const {
  std::vector<EzRateModel*> out;
  UserGs2* gs2 = UserGs2::instance();
  if (!gs2) return out;
  for (auto& m : gs2->exchangeRateModelList)
    if (m.exchangeType() == type) out.push_back(&m);
  return out;
}

engine::Routine GsExchange::Exchange(std::function<void(const GiftList&)> onResult, std::string rateName, int count,
                                     std::optional<Config> config) {
  const EzRateModel* model = FindExchangeModel(rateName);
  // An unknown rate only logs a warning: onResult is not called.
  if (!model) {
    engine::Log::Warning("No RateModel > " + rateName);
    co_return;
  }
  // A copy: the cached list may be replaced while the exchange runs.
  const EzRateModel rate = *model;
  co_await rate.Exchange(onResult, count, config);
}

// The service half of a trade: it sends the request, fills in the placeholders in the reply and
// runs the stamp sheet if the server has not done so. Mirroring the items is left to onResult.
engine::Routine GsExchange::Exchange(ServiceResult onResult, std::string rateName, int count, std::optional<Config> config) {
  busyCount(busyCount() + 1);
  engine::Log::Info("GsExchange:Exchange > " + rateName);
  auto result = std::make_shared<GsJson>();
  std::function<void(const GsJson&)> keep = [result](const GsJson& r) { *result = r; };
  const GsJson configJson = ConfigJson(config);
  Starter start = [rateName, count, configJson](svc::backend::CallOptions o) {
    return gs2()->exchange().exchange({{"namespaceName", GsSetting::commonNamespaceName},
                                       {"rateName", rateName},
                                       {"count", count},
                                       {"config", configJson}},
                                      std::move(o));
  };
  co_await Send(start, true, keep);
  if (isError()) co_return;
  // The local mirror reads real values, not the placeholders.
  const Config* cfg = config ? &*config : nullptr;
  if (result->contains("Item") && (*result)["Item"].is_object()) {
    // Rewritten inside the reply, so both callers later read finished requests through ActionsOf.
    GsJson& item = (*result)["Item"];
    for (const char* key : {"ConsumeActions", "AcquireActions"}) {
      auto list = item.find(key);
      if (list == item.end() || !list->is_array()) continue;
      for (auto& a : *list)
        if (a.is_object() && a.contains("Request") && a["Request"].is_string())
          a["Request"] = GsUtility::ReplaceConfig(a["Request"].get<std::string>(), cfg);
    }
  }
  auto stamps = std::make_shared<std::vector<GsUtility::StampExecuteResult>>();
  // A missing flag counts as false, so the sheet is run here; with true the result list stays
  // empty and onResult gets null.
  if (!result->value("AutoRunStampSheet", false)) {
    std::function<void(const std::vector<GsUtility::StampExecuteResult>&)> onStamps =
        [stamps](const std::vector<GsUtility::StampExecuteResult>& r) { *stamps = r; };
    GsManager* m = manager();
    if (!m) co_return;
    const std::string sheet = result->value("StampSheet", std::string());
    co_await m->utility.ExecuteStampSheets(sheet, true, onStamps);
    if (isError()) co_return;
  }
  if (onResult) onResult(*result, stamps->empty() ? nullptr : stamps.get());
  busyCount(busyCount() - 1);
}

engine::Routine GsExchange::ExchangeLottery(std::function<void(const GiftList&)> onResult, std::string rateName) {
  auto gifts = std::make_shared<GiftList>();
  // Tells a real answer from a call that ended without reaching done, for example when there was
  // no manager; then nothing is saved or reported.
  auto ran = std::make_shared<bool>(false);
  ServiceResult done = [gifts, ran, rateName](const GsJson& result, const std::vector<GsUtility::StampExecuteResult>* s) {
    *ran = true;
    const GsJson item = result.value("Item", GsJson::object());
    // No gift list is passed for the costs, so they add nothing to the reported gifts.
    for (const auto& a : ActionsOf(item, "ConsumeActions")) GsUtility::RunStampActionLocally(a.Action, a.Request, nullptr, "");
    for (const auto& a : ActionsOf(item, "AcquireActions"))
      GsUtility::RunStampActionLocally(a.Action, a.Request, gifts.get(), rateName);
    if (s) GsUtility::RunStampResultsLocally(*s, gifts.get(), rateName);
  };
  const std::optional<Config> noConfig;
  co_await Exchange(done, rateName, 1, noConfig);
  if (isError() || !*ran) co_return;
  SaveUserData();
  if (onResult) onResult(*gifts);
}
