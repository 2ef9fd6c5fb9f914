/*
 * Turns the backend's showcase models into price entries, tells whether an item can be bought, and
 * carries a purchase out. Initalize fetches the showcases when the master data or the showcase
 * data is dirty, keeps the enabled ones in UserGs2 and then has MakeShowcase build one PriceObj
 * per display item, its price chosen from the item's consume actions. Callers find entries through
 * GetShowcases and FindPriceObj; Buy sends the purchase, runs the stamp sheet where needed and
 * repeats the actions on the local data. The pointers handed out lead into showcaseList and
 * priceItems, so they end when a load replaces those.
 */
#include "game/backend/services/gs_showcase.h"

#include <algorithm>
#include <memory>

#include "engine/core/log.h"
#include "engine/text/format.h"
#include "game/backend/core/gs_manager.h"
#include "game/backend/core/gs_schedule.h"
#include "game/backend/core/gs_setting.h"
#include "game/backend/services/gs_exchange.h"
#include "game/backend/core/gs_mission.h"
#include "game/core/date_string.h"
#include "game/core/localization_string.h"
#include "game/backend/services/iap_manager.h"
#include "game/playerdata/item_obj.h"
#include "game/playerdata/price_obj.h"
#include "game/playerdata/user_gs2.h"
#include "game/playerdata/user_manager.h"

namespace {

constexpr const char* kWithdraw = "Gs2Money:WithdrawByUserId";
constexpr const char* kReceiveMission = "Gs2Mission:ReceiveByUserId";
constexpr const char* kRecordReceipt = "Gs2Money:RecordReceipt";
constexpr const char* kConsumeItemSet = "Gs2Inventory:ConsumeItemSetByUserId";
constexpr const char* kCountUp = "Gs2Limit:CountUpByUserId";
constexpr const char* kJobPush = "Gs2JobQueue:PushByUserId";

// A withdraw that may only take paid coins.
bool IsPaidOnlyWithdraw(const Gs2Data::ActionRecord& a) {
  if (a.Action != kWithdraw) return false;
  auto r = GsUtility::JsonToObject(a.Request);
  return r && r->is_object() && r->value("paidOnly", false) == true;
}

// Searches the groups of that name one after another; the pointer leads into the mission data and
// is null when that is not loaded or has no such task.
const GsMission::TaskInfo* FindMasterTask(const std::string& groupName, const std::string& taskName) {
  const GsMission::MissionData* data = GsMission::instance().missionData();
  if (!data) return nullptr;
  for (const auto& g : data->missionList) {
    if (g.groupName != groupName) continue;
    for (const auto& t : g.taskList)
      if (t.taskName() == taskName) return &t;
  }
  return nullptr;
}

// A value that is not a string comes back as its JSON text, so a numeric 12 gives "12"; a missing
// key gives an empty text.
std::string TextOf(const GsJson& j, const char* key) {
  auto it = j.find(key);
  if (it == j.end()) return {};
  return it->is_string() ? it->get<std::string>() : it->dump();
}

// Takes a count written as a number or as text: 100 and "100" both give 100. A missing key,
// another kind or text without leading digits gives 0.
int IntOf(const GsJson& j, const char* key) {
  auto it = j.find(key);
  if (it == j.end()) return 0;
  if (it->is_number()) return it->get<int>();
  if (it->is_string()) return std::atoi(it->get<std::string>().c_str());
  return 0;
}

}  // namespace

std::string GsShowcase::ConsumeActionBase::consumeString() const {
  return engine::text::Format("{0}", consumeValue());
}
std::string GsShowcase::ConsumeActionBase::GetConsumeString(float value) const {
  return engine::text::Format("{0}", value);
}

std::string GsShowcase::ConsumeCoinAction::GetConsumeString(float value) const {
  return engine::text::Format("<sprite=\"icons\" name=\"coin\">{0}", value);
}
void GsShowcase::ConsumeCoinAction::Consume(int quantity) {
  // Takes quantity times price: 2 at 150 make a coin gift of 300 to consume.
  Gs2Data::GiftModel(Gs2Data::GiftType::Coin, Gs2Data::GiftModel::itemName_coin, quantity * price).ConsumeItem();
}
float GsShowcase::ConsumeCoinAction::consumeItemRemainingValue() const {
  return static_cast<float>(PayableCoins(paidOnly));
}

// Free coins cannot pay a paid-only price, so that case counts Paid alone: with 300 paid and 120
// free it gives 300, otherwise the total of 420. Without player data nothing can be paid.
int GsShowcase::PayableCoins(bool paidOnly) {
  UserGs2* gs2 = UserGs2::instance();
  if (!gs2) return 0;
  return paidOnly ? gs2->coinBreakdown.Paid : gs2->coin.value();
}

float GsShowcase::ConsumeMissionAction::consumeValue() const {
  const GsMission::TaskInfo* t = FindMasterTask(groupName, taskName);
  return t ? static_cast<float>(t->targetCount()) : 0.0f;
}
std::string GsShowcase::ConsumeMissionAction::consumeString() const {
  return engine::text::Format(LocalizationString::GetUIText("price_levelUnlock"), consumeValue());
}
bool GsShowcase::ConsumeMissionAction::CanPurchased() const {
  // The task's own challenge period is its counter's, not the task model's event.
  const GsMission::TaskInfo* t = FindMasterTask(groupName, taskName);
  return t && t->IsChallengePeriod();
}

std::string GsShowcase::ConsumeCountUpAction::consumeString() const { return LocalizationString::GetUIText("earn_by_watch_ads"); }
bool GsShowcase::ConsumeCountUpAction::CanPurchased() const {
  const auto* c = GsLimit::instance().GetCounter(limitName, counterName);
  return !c || c->count < 1;
}

float GsShowcase::ConsumeCashAction::consumeValue() const {
  // The price is the store's localized one, so it is 0 while the store does not know the product.
  const auto* product = IAPManager::instance().GetProduct(contentsId);
  return product ? static_cast<float>(product->localizedPrice) : 0.0f;
}
std::string GsShowcase::ConsumeCashAction::consumeString() const {
  const auto* product = IAPManager::instance().GetProduct(contentsId);
  if (product) return product->localizedPriceString;
  return engine::text::Format("¥{0}", consumeValue());
}

std::string GsShowcase::ConsumeItemAction::GetConsumeString(float value) const {
  const ItemObj* item = ItemObj::FindByInventoryItemName(itemName);
  return item ? item->GetCountDisplayString(static_cast<int>(value)) : engine::text::Format("{0}", static_cast<int>(value));
}
void GsShowcase::ConsumeItemAction::Consume(int quantity) {
  // The change is negative and covers the whole quantity: 3 at consumeCount 5 adds -15. An unknown
  // item is skipped.
  if (ItemObj* item = ItemObj::FindByInventoryItemName(itemName)) item->AddItem(-(quantity * consumeCount), "");
}
float GsShowcase::ConsumeItemAction::consumeItemRemainingValue() const {
  const ItemObj* item = ItemObj::FindByInventoryItemName(itemName);
  return item ? static_cast<float>(item->NbOfItem()) : 0.0f;
}

GsShowcase::GiftList GsShowcase::DisplayItem::GetConsumeItems(const Config* config) const {
  GiftList out;
  // Actions that GetConsumeItem does not turn into a gift are left out, so the list can be shorter
  // than ConsumeActions and its positions need not match.
  for (const auto& a : salesItem.ConsumeActions)
    if (auto g = Gs2Data::GiftModel::GetConsumeItem(a.Action, GsUtility::ReplaceConfig(a.Request, config))) out.push_back(*g);
  return out;
}

GsShowcase::GiftList GsShowcase::DisplayItem::acquireItems() const {
  GiftList out;
  for (const auto& a : salesItem.AcquireActions)
    if (auto g = Gs2Data::GiftModel::GetAcquireItem(a.Action, a.Request)) out.push_back(*g);
  return out;
}

std::optional<Gs2Data::GiftModel> GsShowcase::DisplayItem::consumeItem() const {
  auto l = consumeItems();
  if (l.empty()) return std::nullopt;
  return l[0];
}

std::optional<Gs2Data::GiftModel> GsShowcase::DisplayItem::acquireItem() const {
  auto l = acquireItems();
  if (l.empty()) return std::nullopt;
  return l[0];
}

std::optional<Gs2Data::GiftModel> GsShowcase::DisplayItem::acquireItemSecond() const {
  auto l = acquireItems();
  if (l.size() < 2) return std::nullopt;
  return l[1];
}

std::int64_t GsShowcase::DisplayItem::expiresAt() const { return EventExpiresAt(salesPeriodEventName); }
bool GsShowcase::DisplayItem::IsExpired() const { return DateString::IsExpired(expiresAt()); }

std::optional<GsJson> GsShowcase::DisplayItem::GetConsumeMissionReceiveRequest() const {
  // The first mission action decides, even if its request cannot be read; GetConsumeCountUpRequest
  // below instead goes on to the next action.
  for (const auto& a : salesItem.ConsumeActions)
    if (a.Action == kReceiveMission) return GsUtility::JsonToObject(a.Request);
  return std::nullopt;
}

// model has to be a JSON object, because nlohmann's value() throws on other kinds;
// Showcase::FromModel checks that before calling. Without a SalesItem the item keeps empty action
// lists, and ListProducts then finds no price for it.
GsShowcase::DisplayItem GsShowcase::DisplayItem::FromModel(const GsJson& model) {
  DisplayItem d;
  d.displayItemId = model.value("DisplayItemId", std::string());
  auto si = model.find("SalesItem");
  if (si != model.end() && si->is_object()) {
    d.salesItem.Name = si->value("Name", std::string());
    d.salesItem.Metadata = si->value("Metadata", std::string());
    d.salesItem.ConsumeActions = GsExchange::ActionsOf(*si, "ConsumeActions");
    d.salesItem.AcquireActions = GsExchange::ActionsOf(*si, "AcquireActions");
  }
  d.salesPeriodEventName = GsSchedule::EventIdToName(model.value("SalesPeriodEventId", std::string()));
  return d;
}

std::optional<GsLimit::CountUpRequest> GsShowcase::DisplayItem::GetConsumeCountUpRequest() const {
  for (const auto& a : salesItem.ConsumeActions) {
    if (a.Action != "Gs2Limit:CountUpByUserId") continue;
    GsLimit::CountUpRequest r;
    if (GsLimit::ParseCountUpRequest(a.Request, r)) return r;
  }
  return std::nullopt;
}

// Tests in a fixed order, and the first that fails decides: a granted item held to its limit, then
// the count-up limit, then the means to pay. An item both owned to its limit and too expensive is
// therefore CannotMore. The test is for one purchase, with no quantity taken into account.
GsShowcase::PurchaseState GsShowcase::DisplayItem::GetPurchaseState(const Config* config) const {
  for (const auto& a : salesItem.AcquireActions) {
    auto g = Gs2Data::GiftModel::GetAcquireItem(a.Action, a.Request);
    if (!g) continue;
    // A limit of 0 means no limit; with a limit of 1, holding 1 closes the offer.
    if (const ProductItemObj* p = g->GetProductObj(); p && p->LimitOfItem() != 0 && p->NbOfItem() >= p->LimitOfItem())
      return PurchaseState::CannotMore;
  }
  if (auto r = GetConsumeCountUpRequest(); r && r->hasMaxValue) {
    const auto* c = GsLimit::instance().GetCounter(r->limitName, r->counterName);
    // The maximum is reached at equality: with maxValue 3 a count of 3 refuses and 2 still passes.
    // No counter means nothing counted yet.
    if (c && c->count >= r->maxValue) return PurchaseState::CannotMore;
  }
  for (const auto& a : salesItem.ConsumeActions) {
    auto g = Gs2Data::GiftModel::GetConsumeItem(a.Action, GsUtility::ReplaceConfig(a.Request, config));
    if (!g) continue;
    // A paid-only price counts the paid coins alone, as the wallet does when it withdraws.
    if (IsPaidOnlyWithdraw(a)) {
      if (PayableCoins(true) < g->count) return PurchaseState::NotEnoughItem;
      continue;
    }
    const ProductItemObj* p = g->GetProductObj();
    if (p && p->NbOfItem() < g->count) return PurchaseState::NotEnoughItem;  // no entry counts as held
  }
  return PurchaseState::Available;
}

const GsShowcase::DisplayItem* GsShowcase::Showcase::GetDisplayItem(const std::string& displayItemId) const {
  for (const auto& d : displayItems)
    if (d.displayItemId == displayItemId) return &d;
  return nullptr;
}

std::int64_t GsShowcase::Showcase::expiresAt() const { return EventExpiresAt(salesPeriodEventName); }
bool GsShowcase::Showcase::IsExpired() const { return DateString::IsExpired(expiresAt()); }

// Matches the product the entry refers to, not the display item id. The raw pointer belongs to
// priceItems and ends with the next MakeShowcase for this showcase.
PriceObj* GsShowcase::Showcase::FindPriceObj(const std::string& collectId) const {
  for (const auto& p : priceItems) {
    if (!p) continue;
    const ProductItemObj* ref = p->GetRefProductItem();
    if (ref && ref->id == collectId) return p.get();
  }
  return nullptr;
}

GsShowcase::Showcase GsShowcase::Showcase::FromModel(const GsJson& model) {
  Showcase s;
  // Metadata is JSON inside a string. Text that cannot be parsed becomes an empty object, so the
  // fields read from it take their defaults; enable is then false and Initalize leaves the
  // showcase out.
  auto meta = GsJson::parse(model.value("Metadata", std::string()), nullptr, false);
  if (!meta.is_object()) meta = GsJson::object();
  s.sale = meta.value("sale", false);
  s.enable = meta.value("enable", false);
  s.name = model.value("Name", std::string());
  s.type = meta.value("type", std::string());
  s.ver = meta.value("ver", 0);
  s.priority = meta.value("priority", 0);
  s.eventName = meta.value("eventName", std::string());
  s.salesPeriodEventName = GsSchedule::EventIdToName(model.value("SalesPeriodEventId", std::string()));
  auto items = model.find("DisplayItems");
  if (items != model.end() && items->is_array())
    for (const auto& d : *items)
      if (d.is_object()) s.displayItems.push_back(DisplayItem::FromModel(d));
  return s;
}

bool GsShowcase::Showcase::IsSale() const { return sale && !IsExpired(); }

GsShowcase& GsShowcase::instance() {
  static GsShowcase showcase;
  return showcase;
}

GsShowcase::Showcase* GsShowcase::GetShowcase(const std::string& showcaseName) const {
  UserGs2* gs2 = UserGs2::instance();
  if (!gs2) return nullptr;
  for (auto& s : gs2->showcaseList)
    if (s.name == showcaseName) return &s;
  return nullptr;
}

std::string GsShowcase::ShowcaseTypeToId(ShowcaseType type) {
  const int t = static_cast<int>(type);
  // Type values outside 0 to 5 have no name to index, so they give an empty text.
  return t < 0 || t > 5 ? std::string() : showcaseTypeNames[t];
}

std::vector<GsShowcase::Showcase*> GsShowcase::GetShowcases(ShowcaseType type, bool sortByPriority) const {
  const std::string id = ShowcaseTypeToId(type);
  // An empty id has to stop here: a showcase whose metadata names no type has an empty type as
  // well and would match.
  if (id.empty()) return {};
  return GetShowcases(id, sortByPriority);
}

std::vector<GsShowcase::Showcase*> GsShowcase::GetShowcases(const std::string& typeId, bool sortByPriority) const {
  std::vector<Showcase*> out;
  UserGs2* gs2 = UserGs2::instance();
  if (!gs2) return out;
  for (auto& s : gs2->showcaseList)
    if (s.type == typeId) out.push_back(&s);
  // The stable sort puts higher priorities first and leaves equals in list order: 5, 9, 5 becomes
  // 9, the first 5, the second 5.
  if (sortByPriority)
    std::stable_sort(out.begin(), out.end(), [](const Showcase* a, const Showcase* b) { return a->priority > b->priority; });
  return out;
}

PriceObj* GsShowcase::FindPriceObj(ShowcaseType type, const std::string& id) const {
  for (Showcase* s : GetShowcases(type, true))
    if (PriceObj* p = s->FindPriceObj(id)) return p;
  return nullptr;
}

// Without an event name the result is 0, for no event end. A name the schedule does not hold, or
// no schedule at all, gives 1 instead, so the two cases stay apart.
std::int64_t GsShowcase::EventExpiresAt(const std::string& eventName) {
  if (eventName.empty()) return 0;
  GsSchedule* schedule = GsSchedule::instance();
  const GsSchedule::EventData* e = schedule ? schedule->GetEvent(eventName) : nullptr;
  if (!e) return 1;
  return e->absoluteEnd;
}

// ---- load, new marks and price entries --------------------------------------------------------

namespace {

CollectType CollectTypeByName(const std::string& name) {
  static const std::pair<const char*, CollectType> kNames[] = {
      {"Action", CollectType::Action}, {"Actor", CollectType::Actor},   {"Attachment", CollectType::Attachment},
      {"Toy", CollectType::Toy},       {"Color", CollectType::Color},   {"Connect", CollectType::Connect},
      {"Item", CollectType::Item},     {"Emote", CollectType::Emote},   {"Stage", CollectType::Stage},
      {"Data", CollectType::Data},     {"FieldItem", CollectType::FieldItem}, {"TresureItem", CollectType::TresureItem},
      {"Tips", CollectType::Tips}};
  for (const auto& [n, t] : kNames)
    if (name == n) return t;
  return CollectType::Unknown;
}

// The price of a display item, from the first stamp action of the first kind found, in this
// order of kinds.
std::shared_ptr<GsShowcase::ConsumeActionBase> MakeConsumeAction(const GsShowcase::SalesItem& item) {
  // The wallet slot is filled into a withdraw request before it is parsed, with the same key and
  // value that Buy sends.
  static const GsShowcase::Config kSlot{GsUtility::EzConfig{"slot", std::to_string(GsShowcase::Slot)}};
  auto find = [&item](const char* action) -> std::optional<GsJson> {
    for (const auto& a : item.ConsumeActions)
      if (a.Action == action) {
        const std::string request = a.Action == kWithdraw ? GsUtility::ReplaceConfig(a.Request, &kSlot) : a.Request;
        auto j = GsUtility::JsonToObject(request);
        // A matching action with an unreadable request still decides the kind of price; its fields
        // are then read from an empty object, so a withdraw gets price 0.
        return j && j->is_object() ? *j : GsJson::object();
      }
    return std::nullopt;
  };
  // The order matters for an item with several actions: with a withdraw and an item cost, the
  // price entry holds the coins alone, while GetPurchaseState goes through both.
  if (auto r = find(kWithdraw)) {
    auto c = std::make_shared<GsShowcase::ConsumeCoinAction>();
    c->price = IntOf(*r, "count");
    c->paidOnly = r->value("paidOnly", false) == true;
    return c;
  }
  if (auto r = find(kReceiveMission)) {
    auto c = std::make_shared<GsShowcase::ConsumeMissionAction>();
    c->groupName = TextOf(*r, "missionGroupName");
    c->taskName = TextOf(*r, "missionTaskName");
    return c;
  }
  if (auto r = find(kRecordReceipt)) {
    auto c = std::make_shared<GsShowcase::ConsumeCashAction>();
    c->contentsId = TextOf(*r, "contentsId");
    return c;
  }
  if (auto r = find(kConsumeItemSet)) {
    auto c = std::make_shared<GsShowcase::ConsumeItemAction>();
    c->itemName = TextOf(*r, "itemName");
    c->consumeCount = IntOf(*r, "consumeCount");
    return c;
  }
  if (auto r = find(kCountUp)) {
    auto c = std::make_shared<GsShowcase::ConsumeCountUpAction>();
    c->limitName = TextOf(*r, "limitName");
    c->counterName = TextOf(*r, "counterName");
    c->countUpValue = IntOf(*r, "countUpValue");
    c->maxValue = IntOf(*r, "maxValue");
    return c;
  }
  return nullptr;
}

}  // namespace

// Looked up by name at each call, because a pointer kept here would dangle once Initalize replaces
// showcaseList.
GsShowcase::Showcase* GsShowcase::DisplayShowcase::showcase() const { return GsShowcase::instance().GetShowcase(showcaseName); }

std::optional<std::string> GsShowcase::DisplayShowcase::type() const {
  const Showcase* s = showcase();
  if (!s) return std::nullopt;
  return s->type;
}

bool GsShowcase::DisplayShowcase::IsNew() const {
  const Showcase* s = showcase();
  // A showcase that is gone counts as version 0. The test is for any difference, so a lower
  // version shows as new too.
  return (s ? s->ver : 0) != displayVer;
}

void GsShowcase::DisplayShowcase::SetDisplayed() {
  const Showcase* s = showcase();
  displayVer = s ? s->ver : 0;
}

engine::Routine GsShowcase::Initalize() {
  UserGs2* gs2 = UserGs2::instance();
  if (!gs2) co_return;
  if (isMasterDirty() || gs2->isShowcaseDirty()) {
    engine::Log::Info("GsShowcase 情報取得");
    std::function<void(const std::vector<GsJson>&)> onShowcases = [](const std::vector<GsJson>& items) {
      UserGs2* g = UserGs2::instance();
      if (!g) return;
      // The new list is built aside and moved in whole, so showcaseList is never seen half filled.
      // The move ends the Showcase pointers handed out before.
      std::vector<Showcase> list;
      for (const auto& i : items) {
        if (!i.is_object()) continue;
        Showcase s = Showcase::FromModel(i);
        if (s.enable) list.push_back(std::move(s));
      }
      g->showcaseList = std::move(list);
      g->SetDirty();
    };
    co_await DescribeShowcases(onShowcases);
  }
  if (isError()) co_return;
  // Price entries are built even when the list was not fetched anew. GsMoney::Initalize collects
  // its store products from them, so it has to run after this.
  for (const char* typeId : showcaseTypeNames) MakeShowcase(GetShowcases(std::string(typeId), true));
}

engine::Routine GsShowcase::DescribeShowcases(std::function<void(const std::vector<GsJson>&)> onResult) {
  std::function<void(const GsJson&)> onList = [onResult](const GsJson& result) {
    if (onResult) onResult(Gs2Showcase::EzDescribeShowcasesResult::FromModel(result).Items);
  };
  Starter start = [](svc::backend::CallOptions o) {
    return gs2Custom()->Showcase.DescribeShowcases(std::move(o), GsSetting::commonNamespaceName);
  };
  co_await Send(start, true, onList);
}

// First records each showcase of the type that has no mark yet, with version 0, then looks for a
// mark that is new. A showcase first seen at version 3 is new until SetDisplayedShowcases stores
// 3; one first seen at version 0 does not start as new.
bool GsShowcase::IsNewShowcases(const std::string& typeId) {
  UserGs2* gs2 = UserGs2::instance();
  if (!gs2) return false;
  for (const Showcase* s : GetShowcases(typeId, true)) {
    const bool known = std::any_of(gs2->displayShowcaseList.begin(), gs2->displayShowcaseList.end(),
                                   [s](const DisplayShowcase& d) { return d.showcaseName == s->name; });
    if (known) continue;
    gs2->displayShowcaseList.push_back({s->name, 0});
    gs2->SetDirty();
  }
  for (const auto& d : gs2->displayShowcaseList)
    if (d.type() == typeId && d.IsNew()) return true;
  return false;
}

void GsShowcase::SetDisplayedShowcases(const std::string& typeId) {
  UserGs2* gs2 = UserGs2::instance();
  if (!gs2) return;
  bool changed = false;
  for (auto& d : gs2->displayShowcaseList) {
    if (d.type() != typeId || !d.IsNew()) continue;
    d.SetDisplayed();
    changed = true;
  }
  if (changed) gs2->SetDirty();
}

void GsShowcase::MakeShowcase(const std::vector<Showcase*>& showcases) {
  for (Showcase* s : showcases) {
    if (!s) continue;
    // ListProducts calls this before it returns, so the captured pointer is still good; clearing
    // first makes a repeated call replace the entries instead of doubling them.
    std::function<void(std::vector<std::shared_ptr<PriceObj>>&)> keep = [s](std::vector<std::shared_ptr<PriceObj>>& list) {
      s->priceItems.clear();
      for (auto& p : list) s->priceItems.push_back(std::move(p));
    };
    ListProducts(keep, *s);
  }
}

void GsShowcase::ListProducts(const std::function<void(std::vector<std::shared_ptr<PriceObj>>&)>& callback,
                              const Showcase& showcase) {
  std::vector<std::shared_ptr<PriceObj>> list;
  for (const auto& d : showcase.displayItems) {
    PriceObj::ProductInfo info;
    // Metadata is optional: without a readable ref the entry simply names no product, and it is
    // listed all the same.
    if (auto meta = d.MetaObject(); meta && meta->is_object()) {
      auto ref = meta->find("ref");
      if (ref != meta->end() && ref->is_object()) {
        info.refCollectId = ref->value("id", std::string());
        info.refCollectType = CollectTypeByName(ref->value("type", std::string()));
      }
      info.isNew = meta->value("isNew", false) == true;
    }
    info.consumeAction = MakeConsumeAction(d.salesItem);
    if (!info.consumeAction) {
      OnError(LocalizationString::GetUIText("networkErrorToTitle"),
              engine::text::Format("Unsupported action: {0}", showcase.name + "/" + d.displayItemId), GsErrorAction::Restart);
    }
    info.showcaseName = showcase.name;
    info.displayItemId = d.displayItemId;
    auto price = std::make_shared<PriceObj>();
    price->SetProduct(std::move(info));
    list.push_back(std::move(price));
  }
  if (callback) callback(list);
}

// ---- purchase ---------------------------------------------------------------------------------

engine::Routine GsShowcase::Buy(std::function<void(const GiftList&)> onResult, PriceObj* priceObj, int quantity,
                                std::optional<Config> config) {
  if (!priceObj) co_return;
  // What is needed from priceObj is copied before the first wait, since a reload may free it while
  // the backend answers. A null priceObj ends above without calling onResult.
  const std::string showcaseName = priceObj->productInfo.showcaseName;
  const std::string displayItemId = priceObj->productInfo.displayItemId;
  const ProductItemObj* granted = priceObj->GetAcquireProductItem();
  const std::int64_t expiresAt = granted ? granted->CreateExpiresAt() : 0;
  Config cfg = config ? *config : Config{};
  // These are added after the caller's own entries, such as the receipt from GsMoney. expiresAt is
  // 0 when there is no granted product.
  cfg.push_back({"slot", std::to_string(Slot)});
  cfg.push_back({"expiresAt", std::to_string(expiresAt)});

  busyCount(busyCount() + 1);
  GsJson configJson = GsJson::array();
  for (const auto& c : cfg) configJson.push_back({{"key", c.Key}, {"value", c.Value}});
  auto result = std::make_shared<GsJson>();
  std::function<void(const GsJson&)> keep = [result](const GsJson& r) { *result = r; };
  Starter start = [showcaseName, displayItemId, quantity, configJson](svc::backend::CallOptions o) {
    return gs2()->showcase().buy({{"namespaceName", GsSetting::commonNamespaceName},
                                  {"showcaseName", showcaseName},
                                  {"displayItemId", displayItemId},
                                  {"quantity", quantity},
                                  {"config", configJson}},
                                 std::move(o));
  };
  co_await Send(start, true, keep);
  if (isError()) co_return;

  const GsJson item = result->value("Item", GsJson::object());
  const auto consumes = GsExchange::ActionsOf(item, "ConsumeActions");
  const auto acquires = GsExchange::ActionsOf(item, "AcquireActions");
  // With AutoRunStampSheet set, the backend runs the sheet itself, so it is run here only without
  // it.
  if (!result->value("AutoRunStampSheet", false)) {
    // Jobs are run as well when either side has more than one action or an acquire action pushes a
    // job: one withdraw and one gift need none, one withdraw and two gifts do.
    const bool runJob = acquires.size() > 1 || consumes.size() > 1 ||
                        std::any_of(acquires.begin(), acquires.end(), [](const auto& a) { return a.Action == kJobPush; });
    GsManager* m = manager();
    if (!m) co_return;
    std::function<void(const GsUtility::StampExecuteResult&)> ignore = [](const GsUtility::StampExecuteResult&) {};
    const std::string sheet = result->value("StampSheet", std::string());
    co_await m->utility.ExecuteStampSheet(sheet, runJob, ignore);
    if (isError()) co_return;
  }
  GiftList gifts;
  // Each unit repeats the actions on the local data: quantity 3 with 1 consume and 2 acquire
  // actions makes 3 + 6 = 9 runs, which share the one gifts list.
  for (int i = 0; i < quantity; ++i) {
    for (const auto& a : consumes) GsUtility::RunStampActionLocally(a.Action, a.Request, &gifts, "");
    for (const auto& a : acquires) GsUtility::RunStampActionLocally(a.Action, a.Request, &gifts, "showcase.buy");
  }
  // The save comes before onResult, so the callback runs after the purchase has been written to
  // the local data and saved.
  if (UserManager* um = UserManager::instance()) um->Save();
  busyCount(busyCount() - 1);
  if (onResult) onResult(gifts);
}
