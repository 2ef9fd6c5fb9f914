// The catalogue entry kinds: ownable products, stages and prices.
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

#include "engine/core/log.h"
#include "engine/core/scene_object.h"
#include "engine/text/format.h"
#include "game/backend/core/gs_manager.h"
#include "game/backend/core/gs_schedule.h"
#include "game/backend/core/gs_setting.h"
#include "game/backend/services/firebase_manager.h"
#include "game/backend/core/gs_experience.h"
#include "game/backend/core/gs_mission.h"
#include "game/core/asset_reference_manager.h"
#include "game/core/date_string.h"
#include "game/core/pool_manger.h"
#include "game/playerdata/collection_data.h"
#include "game/playerdata/equipment_objs.h"
#include "game/playerdata/ingame_mode_rules.h"
#include "game/playerdata/item_obj.h"
#include "game/playerdata/stage_obj.h"
#include "game/playerdata/toy_setup_target.h"
#include "game/playerdata/user_gs2.h"
#include "game/playerdata/user_items.h"

namespace {
// The result can be null, so the callers below test it first: without it, adding and consuming
// leave the stock untouched and counts read 0.
UserItems* Items() { return UserItems::instance(); }
using ST = GsShowcase::ShowcaseType;
}  // namespace

// ---- ProductItemObj ----------------------------------------------------------------------------

void ProductItemObj::AddItem(int, std::int64_t, const std::string&) {}

void ProductItemObj::SendAcquired(int count, const std::string& transactionContext) const {
  FirebaseManager::LogItemAcquired(transactionContext, count, name);
}

// The showcase type arrives as a plain int and is cast back here; the price() methods below cast
// from the same enum, so both ends must use ShowcaseType values.
PriceObj* ProductItemObj::FindPrice(int showcaseType) const {
  return GsShowcase::instance().FindPriceObj(static_cast<ST>(showcaseType), id);
}

// Default for products without a model: the callback runs at once with null, so a caller that
// waits for it still goes on.
void ProductItemObj::LoadModel(CreatedCallback onCreated) const {
  if (onCreated) onCreated(nullptr);
}

void ProductItemObj::Spawn(CreatedCallback onCreated, engine::Vector3, engine::Quaternion) const {
  if (onCreated) onCreated(nullptr);
}

// An entry without a model answers null before this returns, while a real model is handed to the
// asset manager's asynchronous call. Callers must cope with the callback running during the call
// itself.
void ProductItemObj::InstantiateModel(const ModelTemplate& model, const std::string& entryId, CreatedCallback onCreated) {
  if (model.empty()) {
    engine::Log::Warning("ProductItemObj.LoadModel > " + entryId + " has no model");
    if (onCreated) onCreated(nullptr);
    return;
  }
  AssetReferenceManager::instance()->InstantiateAsync(model.reference(), std::move(onCreated), 1);
}

// A single piece shows the bare name: "Hat" with 1 stays "Hat", with 3 it becomes "Hat x3". Zero
// and negative counts also give the bare name.
std::string ProductItemObj::GetCountDisplayString(const std::string& n, int count) const {
  if (count < 2) return n;
  return n + " x" + std::to_string(count);
}

// Looks the exchange up by what it takes: this product's inventory item name must be on the
// consumed side. GetAcquireExchangeBodyModel searches the other side, for the exchange that yields
// this product.
GsExchange::EzRateModel* ProductItemObj::GetConsumeExchangeModel(GsExchange::ExchangeType type) const {
  return GsExchange::instance().FindExchangeModelByConsumeItemName(type, itemName());
}
GsExchange::EzRateModel* ProductItemObj::GetConsumeExchangeBodyModel() const {
  return GetConsumeExchangeModel(GsExchange::ExchangeType::ExchangeBody);
}
GsExchange::EzRateModel* ProductItemObj::GetAcquireExchangeBodyModel() const {
  return GsExchange::instance().FindExchangeModelByAcquireItemName(GsExchange::ExchangeType::ExchangeBody, itemName());
}

// Finds the exchange that yields this product and returns the first thing it costs; further cost
// entries are not reported. No exchange, or one with an empty cost list, gives no value.
std::optional<Gs2Data::GiftModel> ProductItemObj::GetExchangeConsumeGift() const {
  GsExchange::EzRateModel* m = GetAcquireExchangeBodyModel();
  if (!m) return std::nullopt;
  auto gifts = m->consumeItems();
  if (gifts.empty()) return std::nullopt;
  return gifts.front();
}

// The part name follows at half size through a rich-text tag, so the result is meant for a text
// widget that reads such tags. Without a part name no tag is added.
std::string ProductItemObj::displayNameAndPartName() const {
  const std::string part = equipmentPartName();
  if (part.empty()) return displayName();
  return displayName() + " <size=50%>" + part + "</size>";
}

// The new mark needs a price entry flagged as new and goes away once the product is unlocked.
bool ProductItemObj::IsDisplayedNew() const {
  PriceObj* p = price();
  return p && !isUnlocked() && p->productInfo.isNew;
}

GsShowcase::Showcase* ProductItemObj::showcase() const {
  PriceObj* p = price();
  return p ? p->productInfo.showcase() : nullptr;
}

// The price must have a payment action that reports it can be purchased before the showcase's own
// sale state counts. A product without a price, an action or a showcase is not on sale.
bool ProductItemObj::IsSale() const {
  PriceObj* p = price();
  if (!p || !p->GetConsumeActonBase() || !p->GetConsumeActonBase()->CanPurchased()) return false;
  GsShowcase::Showcase* s = p->productInfo.showcase();
  return s && s->IsSale();
}

// A null collection is accepted and finds nothing, which lets the overload below pass on the
// result of GetCollectionByInventory without testing it.
ProductItemObj* ProductItemObj::FindByInventoryItemName(const ItemCollection* collection, const std::string& itemName) {
  return collection ? collection->FindItemName<ProductItemObj>(itemName) : nullptr;
}

ProductItemObj* ProductItemObj::FindByInventoryItemName(const std::string& inventoryName, const std::string& itemName) {
  return FindByInventoryItemName(GetCollectionByInventory(inventoryName), itemName);
}

// Maps an inventory name to its collection, matching the exact spelling and case. The pointer
// refers to a member of the CollectionData singleton, so the caller must not delete it; an unknown
// name gives null.
ItemCollection* ProductItemObj::GetCollectionByInventory(const std::string& inventoryName) {
  CollectionData& c = CollectionData::instance();
  if (inventoryName == "Skin") return &c.actorCollection;
  if (inventoryName == "Acce") return &c.attachmentCollection;
  if (inventoryName == "Emote") return &c.emoteCollection;
  if (inventoryName == "Item") return &c.itemCollection;
  if (inventoryName == "Toy") return &c.toyCollection;
  return nullptr;
}

// Covers just the two types whose entries are stocked by id and can be consumed; other types give
// an empty name. The strings must match those that GetCollectionByInventory tests.
std::string ProductItemObj::GetInventoryByType(CollectType type) {
  if (type == CollectType::Toy) return "Toy";
  if (type == CollectType::Item) return "Item";
  return {};
}

// ---- skins, accessories, emotes ----------------------------------------------------------------

// Equipment never expires: the given expiry is not used.
PriceObj* ActorObj::price() const { return FindPrice(static_cast<int>(ST::Skin)); }
// Skins are counted in their own unlockSkins list, which NbOfItem reads back, so both methods must
// name the same list. Accessories and emotes follow the same pattern with theirs.
void ActorObj::AddItem(int count, std::int64_t, const std::string& transactionContext) {
  if (UserItems* u = Items()) u->AddItem(u->unlockSkins, id, count, 0);
  SendAcquired(count, transactionContext);
}
int ActorObj::NbOfItem() const {
  UserItems* u = Items();
  return u ? u->NbOfItem(u->unlockSkins, id) : 0;
}
ActorObj* ActorObj::Find(const std::string& id) { return CollectionData::instance().actorCollection.Find<ActorObj>(id); }
ActorObj* ActorObj::FindByInventoryItemName(const std::string& itemName) {
  return CollectionData::instance().actorCollection.FindItemName<ActorObj>(itemName);
}

PriceObj* AttachmentObj::price() const { return FindPrice(static_cast<int>(ST::Acce)); }
void AttachmentObj::AddItem(int count, std::int64_t, const std::string& transactionContext) {
  if (UserItems* u = Items()) u->AddItem(u->unlockAcces, id, count, 0);
  SendAcquired(count, transactionContext);
}
int AttachmentObj::NbOfItem() const {
  UserItems* u = Items();
  return u ? u->NbOfItem(u->unlockAcces, id) : 0;
}
AttachmentObj* AttachmentObj::Find(const std::string& id) {
  return CollectionData::instance().attachmentCollection.Find<AttachmentObj>(id);
}
AttachmentObj* AttachmentObj::FindByInventoryItemName(const std::string& itemName) {
  return CollectionData::instance().attachmentCollection.FindItemName<AttachmentObj>(itemName);
}

PriceObj* EmoteObj::price() const { return FindPrice(static_cast<int>(ST::Emote)); }
void EmoteObj::AddItem(int count, std::int64_t, const std::string& transactionContext) {
  if (UserItems* u = Items()) u->AddItem(u->unlockEmotes, id, count, 0);
  SendAcquired(count, transactionContext);
}
int EmoteObj::NbOfItem() const {
  UserItems* u = Items();
  return u ? u->NbOfItem(u->unlockEmotes, id) : 0;
}
EmoteObj* EmoteObj::Find(const std::string& id) { return CollectionData::instance().emoteCollection.Find<EmoteObj>(id); }
EmoteObj* EmoteObj::FindByInventoryItemName(const std::string& itemName) {
  return CollectionData::instance().emoteCollection.FindItemName<EmoteObj>(itemName);
}

std::string ActorObj::NameToId(const std::string& n) { return CollectionData::instance().actorCollection.NameToId(n); }
std::string AttachmentObj::NameToId(const std::string& n) { return CollectionData::instance().attachmentCollection.NameToId(n); }
GsExchange::EzRateModel* ActorObj::GetExchangeCoins() const { return GsExchange::instance().FindExchangeModel("exchange_skin"); }

// Scans the emotes in collection order and returns the first with this pose name, so if two share
// a pose the earlier one wins. Entries of another class are skipped by the cast.
EmoteObj* EmoteObj::FindPose(const std::string& pose) {
  for (const auto& e : CollectionData::instance().emoteCollection.items())
    if (auto* m = dynamic_cast<EmoteObj*>(e.get()); m && m->poseName == pose) return m;
  return nullptr;
}
// An unknown emote gives an empty action id rather than an error.
std::string EmoteObj::FindActionId(const std::string& id) {
  const EmoteObj* e = Find(id);
  return e ? e->actionId : std::string();
}
CatalogueObject* EmoteObj::GetActionTemplate() const { return CollectionData::instance().actionCollection.Find(actionId); }

// ---- items -------------------------------------------------------------------------------------

PriceObj* ItemObj::price() const { return FindPrice(static_cast<int>(ST::Coin)); }

// The item type decides which balance changes: a mission counter, season experience, the coin
// wallet, or the stock in UserItems for the rest. The first three mark UserGs2 dirty after the
// change. The expiry is used for stocked items only.
void ItemObj::AddItem(int count, std::int64_t expiresAt, const std::string& transactionContext) {
  switch (itemType) {
    case ItemType::ActivityPoint:
      // A missing counter means the points are not added, and UserGs2 is then not marked dirty
      // either.
      if (auto* c = GsMission::instance().GetCounter(GsSetting::missionCounterName_DailyActivityPoint)) {
        c->AddValue(count);
        if (UserGs2* g = UserGs2::instance()) g->SetDirty();
      }
      break;
    case ItemType::Exp:
      if (auto* s = GsExperience::instance().GetCurrentSeasonPoint()) {
        GsExperience::instance().AddExp(s, count);
        if (UserGs2* g = UserGs2::instance()) g->SetDirty();
      }
      break;
    case ItemType::Coin:
      if (UserGs2* g = UserGs2::instance()) {
        // The total and its free and paid breakdown are kept side by side, so a change to one must
        // be matched in the other.
        g->coin.Add(count);
        auto& wallet = g->coinBreakdown;
        if (count >= 1) {
          // The item's own id decides whether gained coins count as paid; coins under another id
          // are free.
          int& part = id == paidCoinId ? wallet.Paid : wallet.Free;
          part = SaturatingAdd(part, count);
        } else {
          // The free part pays first; the paid part pays the rest.
          const int spend = count == std::numeric_limits<int>::min() ? std::numeric_limits<int>::max() : -count;
          // With 20 free and 50 paid coins, a count of -30 gives spend 30 and m 20: free drops to
          // 0 and the remaining 10 bring paid to 40. The lower bound of 0 keeps a negative free
          // part from being "spent".
          const int m = std::max(0, std::min(wallet.Free, spend));
          wallet.Free -= m;
          wallet.Paid = SaturatingAdd(wallet.Paid, -(spend - m));
        }
        g->SetDirty();
      }
      break;
    default:
      if (UserItems* u = Items()) u->AddItem(id, count, expiresAt);
      break;
  }
  SendAcquired(count, transactionContext);
}

void ItemObj::ConsumeItem(int count) {
  // Coins are not stocked in UserItems; their balance goes down through AddItem with a negative
  // count.
  if (itemType == ItemType::Coin) return;
  if (UserItems* u = Items()) u->ConsumeItem(id, count);
}

// Reads from the same kind of source that AddItem writes to, chosen by the item type. A source
// that is not there counts as 0.
int ItemObj::NbOfItem() const {
  switch (itemType) {
    case ItemType::ActivityPoint: {
      auto* c = GsMission::instance().GetCounter(GsSetting::missionCounterName_DailyActivityPoint);
      return c ? c->value() : 0;
    }
    case ItemType::Exp: {
      // This reads the last season's point, whereas AddItem adds to the current season's.
      auto* s = GsExperience::instance().GetLastSeasonPoint();
      if (!s) return 0;
      // Experience is 64-bit, so it is clamped before the narrowing cast: 3,000,000,000 reads as
      // 2,147,483,647 and a negative value as 0.
      return static_cast<int>(std::clamp<std::int64_t>(s->ExperienceValue, 0, std::numeric_limits<int>::max()));
    }
    case ItemType::Coin: {
      UserGs2* g = UserGs2::instance();
      return g ? g->coin.value() : 0;
    }
    default: {
      UserItems* u = Items();
      return u ? u->NbOfItem(id) : 0;
    }
  }
}

// True when the exchange that consumes this item can no longer be made, so pieces still held have
// no use there. An item without such an exchange has no extra.
bool ItemObj::HaveExtra() const {
  GsExchange::EzRateModel* m = GetConsumeExchangeBodyModel();
  return m && m->GetExchangeState() == GsExchange::ExchangeState::CannotMore;
}

// Returns 0 for items without a time limit. With is24HourUnit the hours count from Now0Am()
// instead of the present moment. The sum is formed in local time and converted to server time
// last, the form in which AddItem passes an expiry on.
std::int64_t ItemObj::CreateExpiresAt() const {
  if (availableHours < 1) return 0;
  DateTime t = is24HourUnit ? DateString::Now0Am() : DateString::Now();
  // The cast widens the hours before they are multiplied, as the tick count would not fit an int.
  return DateString::LocalToServerTime(t.AddTicks(static_cast<std::int64_t>(availableHours) * TimeSpan::TicksPerHour));
}

// An entry's own display text replaces the "name xN" form altogether: the count is its sole
// argument, so `n` does not appear unless the text itself contains it.
std::string ItemObj::GetCountDisplayString(const std::string& n, int count) const {
  if (countDisplayText.empty()) return ProductItemObj::GetCountDisplayString(n, count);
  return engine::text::Format(countDisplayText, count);
}

// Currency shows its count even for one piece, as in "Gold x1". Other items use the base form by
// an explicit call, which bypasses countDisplayText.
std::string ItemObj::GetSimpleCountDisplayString(const std::string& n, int count) const {
  if (IsCurrency()) return n + " x" + std::to_string(count);
  return ProductItemObj::GetCountDisplayString(n, count);
}

// Chooses the coin rate by what this item's exchange yields: a skin or an accessory. If the
// exchange yields both, the later entry in the list decides; if neither, there is no rate and the
// result is null.
GsExchange::EzRateModel* ItemObj::GetExchangeCoins() const {
  GsExchange::EzRateModel* body = GetConsumeExchangeBodyModel();
  if (!body) return nullptr;
  std::string rate;
  for (const auto& g : body->acquireItems()) {
    if (g.type == Gs2Data::GiftType::Skin) rate = "exchange_skin_piece";
    else if (g.type == Gs2Data::GiftType::Acce) rate = "exchange_acce_piece";
  }
  return rate.empty() ? nullptr : GsExchange::instance().FindExchangeModel(rate);
}

UserItems::ItemData* ItemObj::itemData() const {
  UserItems* u = Items();
  return u ? u->FindItem(id) : nullptr;
}
ItemObj* ItemObj::Find(const std::string& id) { return CollectionData::instance().itemCollection.Find<ItemObj>(id); }
ItemObj* ItemObj::FindByInventoryItemName(const std::string& n) {
  return CollectionData::instance().itemCollection.FindItemName<ItemObj>(n);
}

// ---- toys --------------------------------------------------------------------------------------

PriceObj* ToyObj::price() const { return FindPrice(static_cast<int>(ST::Toy)); }
void ToyObj::AddItem(int count, std::int64_t expiresAt, const std::string& transactionContext) {
  if (UserItems* u = Items()) u->AddItem(id, count, expiresAt);
  SendAcquired(count, transactionContext);
}
void ToyObj::ConsumeItem(int count) {
  if (UserItems* u = Items()) u->ConsumeItem(id, count);
}
int ToyObj::NbOfItem() const {
  UserItems* u = Items();
  return u ? u->NbOfItem(id) : 0;
}
UserItems::ItemData* ToyObj::itemData() const {
  UserItems* u = Items();
  return u ? u->FindItem(id) : nullptr;
}
ToyObj* ToyObj::Find(const std::string& id) { return CollectionData::instance().toyCollection.Find<ToyObj>(id); }
// Searches the collection of the given type instead of the toy collection, and gives null when
// that type has no collection.
ToyObj* ToyObj::Find(CollectType type, const std::string& id) {
  ItemCollection* c = CollectionData::instance().GetItemCollection(type);
  return c ? c->Find<ToyObj>(id) : nullptr;
}
ToyObj* ToyObj::FindByInventoryItemName(const std::string& n) {
  return CollectionData::instance().toyCollection.FindItemName<ToyObj>(n);
}
void ToyObj::Spawn(CreatedCallback onCreated, engine::Vector3 position, engine::Quaternion rotation) const {
  // The pool is looked up only when there is a model; a missing pool is then handled like a
  // missing model, with a warning and a null callback.
  PoolPrefabDepot* pool = modelTemplate.empty() ? nullptr : PoolManger::instance()->GetPool(poolName);
  if (!pool) {
    engine::Log::Warning("ToyObj.Spawn > " + id + " has no model");
    if (onCreated) onCreated(nullptr);
    return;
  }
  // Entries live as long as the catalogue; a copy that arrives after a reload is left as it is.
  std::weak_ptr<const CatalogueObject> self = weak_from_this();
  pool->Spawn(
      modelTemplate.reference(), position, rotation, pool->transform(),
      [self](engine::SceneObject* obj) {
        auto entry = std::dynamic_pointer_cast<const ToyObj>(self.lock());
        if (!obj || !entry) return;
        // Setup needs the entry as a ToyObj, hence the cast above; an object without the target
        // component is left as spawned.
        if (IToySetupTarget* target = obj->GetComponent<IToySetupTarget>()) target->Setup(*entry);
      },
      std::move(onCreated));
}

void ToyObj::Preload(std::function<void()> onDone, int count) const {
  // Nothing to load counts as done, so a caller waiting for several entries is not held up by this
  // one.
  if (modelTemplate.empty()) {
    if (onDone) onDone();
    return;
  }
  PoolPrefabDepot* pool = PoolManger::instance()->GetPool(poolName);
  pool->Preload(modelTemplate.reference(), count, pool->transform(), std::move(onDone));
}

// The id is resolved once, here, and the item is built from the catalogue's own pointer rather
// than a copy of the toy. An unknown id gives no item, whatever the stock count.
std::optional<ToyObj::ToyThrowItem> ToyObj::CreateThrowItem(CollectType type, const std::string& id, int stockCount) {
  ToyObj* toy = Find(type, id);
  if (!toy) return std::nullopt;
  return ToyThrowItem{type, toy, stockCount};
}

// ---- stages ------------------------------------------------------------------------------------

std::string StageObj::displayName() const {
  return engine::text::Format(Localized(LocalizeKey::Stage, stageName), subName);
}
// Depends on the global game mode alone, so the value can change when the mode does and should not
// be kept across a change.
int StageObj::stageTime() const { return IngameModeRules::gameMode == IngameMode::Single ? 120 : 90; }
float StageObj::GetWeight(bool useEvent) const {
  // The order matters: GsManager is tested before the schedule is asked for, and the schedule
  // before its event is looked up. If any test fails, the ordinary weight applies.
  if (useEvent && GsManager::hasInstance() && !eventName.empty() && GsSchedule::instance() &&
      GsSchedule::instance()->GetEvent(eventName))
    return eventWeight;
  return weight;
}
StageObj* StageObj::Find(const std::string& id) { return CollectionData::instance().stageCollection.Find<StageObj>(id); }

// ---- prices ------------------------------------------------------------------------------------

GsShowcase::Showcase* PriceObj::ProductInfo::showcase() const { return GsShowcase::instance().GetShowcase(showcaseName); }
// Resolved anew on each call from the stored showcase name and item id, so a changed showcase is
// picked up; null when either is not found.
const GsShowcase::DisplayItem* PriceObj::ProductInfo::displayItem() const {
  GsShowcase::Showcase* s = showcase();
  return s ? s->GetDisplayItem(displayItemId) : nullptr;
}

std::int64_t PriceObj::ProductInfo::expiresAt() const {
  GsShowcase::Showcase* s = showcase();
  const GsShowcase::DisplayItem* d = s ? s->GetDisplayItem(displayItemId) : nullptr;
  // Without a display item the result is 1 rather than 0, and so stays within the lower bound in
  // IsDisplayedExpiresAt.
  if (!d) return 1;
  const std::int64_t a = s->expiresAt(), b = d->expiresAt();
  auto counted = [](std::int64_t v) { return v == 0 ? std::int64_t{2147483647} : v; };
  return counted(a) < counted(b) ? b : a;
}

std::string PriceObj::ProductInfo::expiresAtString() const {
  // The expiry is converted to local time first, so that both sides of the subtraction are on the
  // same clock.
  const TimeSpan left = DateString::ServerToLocalTime(expiresAt()) - DateString::Now();
  return DateString::GetRemainString(DateString::GetTimeSpanString(left));
}

bool PriceObj::ProductInfo::IsDisplayedExpiresAt() const {
  const std::int64_t e = expiresAt();
  // An expiry of 0 fails the lower bound and is not shown; one too far ahead fails the upper
  // bound.
  return e >= 1 && e <= DateString::NowServerTime() + 8'640'000'000LL;
}
bool PriceObj::ProductInfo::IsExpired() const { return DateString::IsExpired(expiresAt()); }

std::optional<Gs2Data::GiftModel> PriceObj::consumeItem() const {
  const auto* d = displayItem();
  return d ? d->consumeItem() : std::nullopt;
}
std::optional<Gs2Data::GiftModel> PriceObj::acquireItem() const {
  const auto* d = displayItem();
  return d ? d->acquireItem() : std::nullopt;
}
// An offer whose display item cannot be found is not reported as sold out.
bool PriceObj::IsSoldout() const {
  const auto* d = displayItem();
  return d && d->GetPurchaseState() == GsShowcase::PurchaseState::CannotMore;
}

int PriceObj::NbOfPurchasesCount() const {
  // How many times the player can pay, cut toward zero. A cost of 0 makes it unbounded, which
  // counts as the smallest integer: by itself it never allows more than one.
  const auto* action = GetConsumeActonBase();
  bool unbounded = false;
  int affordable = 0;
  if (action) {
    // Divides as double, so a cost of 0 gives infinity or NaN instead of a crash, and isfinite
    // catches both.
    const double q = static_cast<double>(action->consumeItemRemainingValue()) / action->consumeValue();
    if (!std::isfinite(q)) {
      unbounded = true;
    } else {
      // Clamped before the cast, since converting a double beyond the int range is undefined. With
      // 250 left and a cost of 100, 2.5 becomes 2.
      affordable = static_cast<int>(std::clamp(std::trunc(q), 0.0, static_cast<double>(std::numeric_limits<int>::max())));
    }
  }
  int result = 0;
  if (const ProductItemObj* p = GetAcquireProductItem()) {
    // The room left in the stock caps what can be paid for: limit 5, 3 held and money for 4 gives
    // 2. The next line raises the result to at least 1, even when the stock is full or the money
    // is short.
    const int n = unbounded ? std::numeric_limits<int>::min() : std::min(p->LimitOfItem() - p->NbOfItem(), affordable);
    result = n > 1 ? n : 1;
  } else {
    // With no catalogue entry to limit it, a free offer is still bought one at a time.
    result = unbounded ? 1 : affordable;
  }
  if (const auto* d = displayItem())
    if (auto r = d->GetConsumeCountUpRequest(); r && r->hasMaxValue) {
      // The purchase limit is applied last and can bring the result down to 0: a maximum of 3 with
      // 2 counted leaves 1, with 3 counted none. A counter that does not exist yet counts as 0.
      const auto* c = GsLimit::instance().GetCounter(r->limitName, r->counterName);
      result = std::min(result, std::max(0, r->maxValue - (c ? c->count : 0)));
    }
  return result;
}

// 0 stands for no limit as well as for a missing display item, so callers must not read it as
// "none may be bought".
int PriceObj::NbOfPurchasesLimit() const {
  const auto* d = displayItem();
  if (!d) return 0;
  auto r = d->GetConsumeCountUpRequest();
  return r && r->hasMaxValue ? r->maxValue : 0;
}

// Filled only when the price is paid through a cash action; GetPurchaseProduct uses it to look up
// the store product.
std::string PriceObj::contentsId() const {
  auto* cash = GetConsumeActon<GsShowcase::ConsumeCashAction>();
  return cash ? cash->contentsId : std::string();
}
const IAPManager::Product* PriceObj::GetPurchaseProduct() const { return IAPManager::instance().GetProduct(contentsId()); }

ProductItemObj* PriceObj::GetAcquireProductItem() const {
  auto g = acquireItem();
  return g ? g->GetProductObj() : nullptr;
}

// An explicit reference comes first. Once its collection is found, that lookup is final: an id
// missing there gives null, not the acquired item. The fallback serves prices without a reference
// or whose type has no collection.
ProductItemObj* PriceObj::GetRefProductItem() const {
  if (!productInfo.refCollectId.empty())
    if (ItemCollection* c = CollectionData::instance().GetItemCollection(productInfo.refCollectType))
      return c->Find<ProductItemObj>(productInfo.refCollectId);
  return GetAcquireProductItem();
}

PriceObj* PriceObj::Find(const std::string& id, CollectType type) {
  ItemCollection* c = CollectionData::instance().GetItemCollection(type);
  return c ? c->Find<PriceObj>(id) : nullptr;
}
// Searches by the product a price refers to, not by the price's own id as Find does. It is a
// linear scan that returns the first match, and it compares refCollectId without looking at
// refCollectType.
PriceObj* PriceObj::FindByItemId(const std::string& itemId, CollectType type) {
  ItemCollection* c = CollectionData::instance().GetItemCollection(type);
  if (!c) return nullptr;
  for (const auto& e : c->items())
    if (auto* p = dynamic_cast<PriceObj*>(e.get()); p && p->productInfo.refCollectId == itemId) return p;
  return nullptr;
}
