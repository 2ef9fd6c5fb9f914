/*
 * Turns the backend's stamp actions into gifts and applies gifts to the player's records. An
 * action name picks the kind of gift and its request JSON supplies the item name and count; the
 * kind then picks a catalogue collection, where the entry that receives the count is looked up.
 * Malformed requests give no gift and unreadable numbers give 0. The looked-up entry is cached
 * inside the gift and is tied to the catalogue's generation.
 */
#include "game/backend/core/gift_model.h"

#include <charconv>
#include <limits>

#include <nlohmann/json.hpp>

#include "game/backend/core/gs_mission.h"
#include "game/core/localization_string.h"
#include "game/playerdata/collection_data.h"
#include "game/playerdata/product_item_obj.h"

namespace Gs2Data {
namespace {

using Json = nlohmann::ordered_json;

// Accepts the number forms a request may use: 12 and "12" give 12, and 2.9 is cut to 2. Text must
// be a whole decimal integer, so "12a" and "" give 0. A caller cannot tell a missing key from a
// real 0.
int ToIntValue(const Json& j, const char* key) {
  auto it = j.find(key);
  if (it == j.end()) return 0;
  long long v = 0;
  if (it->is_number_integer()) {
    v = it->get<long long>();
  } else if (it->is_number_float()) {
    double d = it->get<double>();
    // The range is tested before the cast because converting a double too large for long long is
    // undefined. The negated form also turns away NaN, for which both comparisons are false.
    if (!(d > -2147483648.0 && d < 2147483648.0)) return 0;
    v = static_cast<long long>(d);
  } else if (it->is_string()) {
    const std::string s = it->get<std::string>();
    auto r = std::from_chars(s.data(), s.data() + s.size(), v);
    // from_chars stops at the first character it cannot use, so the end pointer has to be checked
    // too; otherwise "12a" would pass as 12.
    if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return 0;
  } else {
    return 0;
  }
  // A value outside int becomes 0 and is not clamped or wrapped: 2147483648 gives 0, not a
  // negative count.
  if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) return 0;
  return static_cast<int>(v);
}

std::string Text(const Json& j, const char* key) {
  auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::optional<Json> ParseRequest(std::string_view requestJson) {
  // The last argument turns parse exceptions off, so broken text yields a discarded value that is
  // not an object. Valid JSON of another shape, such as [] or 5, is refused too, which lets
  // callers look up keys directly.
  auto j = Json::parse(requestJson, nullptr, false);
  if (!j.is_object()) return std::nullopt;
  return j;
}

// The price decides between the two coin entries: a price of 120 with a count of 10 gives 10 of
// itemName_coinPaid, while a missing, zero or unreadable price gives itemName_coin.
std::optional<GiftModel> Deposit(const Json& r) {
  return GiftModel(GiftType::Coin, ToIntValue(r, "price") > 0 ? GiftModel::itemName_coinPaid : GiftModel::itemName_coin,
                   ToIntValue(r, "count"));
}

}  // namespace

int GiftModel::ToInt(const nlohmann::ordered_json& json, const char* key) { return ToIntValue(json, key); }

// Mixes the same three fields that operator== compares, so equal gifts hash alike. The cached
// lookup must stay out of it, or a gift's hash would change once it was resolved.
std::size_t GiftModel::GetHashCode() const {
  std::size_t h = std::hash<int>()(static_cast<int>(type));
  h = h * 31 + std::hash<std::string>()(itemName);
  return h * 31 + std::hash<int>()(count);
}

ItemCollection* GiftModel::GetCollection(GiftType type) {
  return CollectionData::instance().GetItemCollection(GetCollectType(type));
}

std::string GiftModel::GetRewardTypeName() const {
  switch (type) {
    case GiftType::Coin: return LocalizationString::GetUIText("coin");
    case GiftType::Skin: return LocalizationString::GetUIText("skin");
    case GiftType::Acce: return LocalizationString::GetUIText("accessory");
    case GiftType::Emote: return LocalizationString::GetUIText("emote");
    case GiftType::Toy: return LocalizationString::GetUIText("toy");
    case GiftType::Exp: return "exp";
    default: return {};
  }
}

void GiftModel::AcquireItem(const std::string& transactionContext) const {
  if (ProductItemObj* p = GetProductObj()) p->AddItem(count, transactionContext);
}

// Goes through the same AddItem as acquiring, with the sign turned: a count of 3 adds -3. It
// passes an empty transaction context.
void GiftModel::ConsumeItem() const {
  if (ProductItemObj* p = GetProductObj()) p->AddItem(-count, std::string());
}

engine::Routine GiftModel::AcquireItemUpdate() const {
  // Experience raises the season rank on the backend, which sets the season mission counter
  // there: read the master counters again so the season pass shows the new rank.
  if (type != GiftType::Exp) co_return;
  co_await GsMission::instance().UpdateCounters();
}

// Coins, experience and mission counters share the Item collection with ordinary items, although
// IsProductItem excludes them; GetProductObj relies on that difference to choose how to search.
CollectType GiftModel::GetCollectType(GiftType type) {
  switch (type) {
    case GiftType::Coin:
    case GiftType::Exp:
    case GiftType::Item:
    case GiftType::MissionCounter: return CollectType::Item;
    case GiftType::Skin: return CollectType::Actor;
    case GiftType::Acce: return CollectType::Attachment;
    case GiftType::Emote: return CollectType::Emote;
    case GiftType::Toy: return CollectType::Toy;
    default: return CollectType::Unknown;
  }
}

bool GiftModel::IsProductItem(GiftType type) {
  return type == GiftType::Skin || type == GiftType::Acce || type == GiftType::Emote || type == GiftType::Item ||
         type == GiftType::Toy;
}

// Product kinds are searched by backend item name, the rest by the entry's own name. The cast
// gives null for an entry of another class, so a match by name alone is not enough.
ProductItemObj* GiftModel::GetProductObj(GiftType type, const std::string& itemName) {
  ItemCollection* collection = CollectionData::instance().GetItemCollection(GetCollectType(type));
  if (!collection) return nullptr;
  if (IsProductItem(type)) return collection->FindItemName<ProductItemObj>(itemName);
  // Coins, experience and counters are found by their entry's asset name.
  for (const auto& e : collection->items())
    if (e && e->name == itemName) return dynamic_cast<ProductItemObj*>(e.get());
  return nullptr;
}

ProductItemObj* GiftModel::GetProductObj() const {
  // type and itemName are public and may be changed after a lookup, so the cached entry holds only
  // while both and the catalogue generation match. A null result is cached as well, which spares
  // repeated searches for an unknown item. Being const does not make this free of writes: calls on
  // one gift from several threads need a lock.
  if (!resolved_ || resolvedType_ != type || resolvedName_ != itemName ||
      resolvedGeneration_ != CollectionData::generation()) {
    product_ = GetProductObj(type, itemName);
    resolved_ = true;
    resolvedGeneration_ = CollectionData::generation();
    resolvedType_ = type;
    resolvedName_ = itemName;
  }
  return product_;
}

// One gift may stand for a pack: a Quantity of 5 with a count of 3 gives 15. Without a catalogue
// entry the pack size is taken as 1, giving 3.
int GiftModel::TotalCount() const {
  const ProductItemObj* p = GetProductObj();
  return (p ? p->Quantity() : 1) * count;
}

// Matches the inventory name exactly, including case. The name and count are left blank for the
// caller to fill from the request, whose count key differs between consuming and acquiring.
std::optional<GiftModel> GiftModel::CreateInventoryGift(std::string_view inventoryName) {
  if (inventoryName == "Skin") return GiftModel(GiftType::Skin, {}, 0);
  if (inventoryName == "Acce") return GiftModel(GiftType::Acce, {}, 0);
  if (inventoryName == "Emote") return GiftModel(GiftType::Emote, {}, 0);
  if (inventoryName == "Item") return GiftModel(GiftType::Item, {}, 0);
  if (inventoryName == "Toy") return GiftModel(GiftType::Toy, {}, 0);
  return std::nullopt;
}

std::optional<GiftModel> GiftModel::GetConsumeItem(std::string_view action, std::string_view requestJson) {
  auto r = ParseRequest(requestJson);
  if (!r) return std::nullopt;
  if (action == "Gs2Inventory:ConsumeItemSetByUserId") {
    auto g = CreateInventoryGift(Text(*r, "inventoryName"));
    if (!g) return std::nullopt;
    g->itemName = Text(*r, "itemName");
    g->count = ToIntValue(*r, "consumeCount");
    return g;
  }
  // The price is not looked at here, so a withdrawal is shown as itemName_coin, whereas Deposit
  // can pick the paid entry.
  if (action == "Gs2Money:WithdrawByUserId") return GiftModel(GiftType::Coin, itemName_coin, ToIntValue(*r, "count"));
  if (action == "Gs2Limit:CountUpByUserId")
    return GiftModel(GiftType::CountUp, Text(*r, "counterName"), ToIntValue(*r, "countUpValue"));
  // A receipt and a mission claim carry no amount, so the count is 0 and just the name identifies
  // them.
  if (action == "Gs2Money:RecordReceipt") return GiftModel(GiftType::Cash, Text(*r, "contentsId"), 0);
  if (action == "Gs2Mission:ReceiveByUserId") return GiftModel(GiftType::ReceiveMission, Text(*r, "missionTaskName"), 0);
  return std::nullopt;
}

std::optional<GiftModel> GiftModel::GetAcquireItem(std::string_view action, std::string_view requestJson) {
  auto r = ParseRequest(requestJson);
  if (!r) return std::nullopt;
  if (action == "Gs2Money:DepositByUserId") return Deposit(*r);
  if (action == "Gs2Inventory:AcquireItemSetByUserId") {
    auto g = CreateInventoryGift(Text(*r, "inventoryName"));
    if (!g) return std::nullopt;
    g->itemName = Text(*r, "itemName");
    g->count = ToIntValue(*r, "acquireCount");
    return g;
  }
  if (action == "Gs2Mission:IncreaseCounterByUserId") {
    // Of all mission counters, this one alone counts as a reward; an increase of another counter
    // gives no gift.
    if (Text(*r, "counterName") != "DailyActivityPoint") return std::nullopt;
    return GiftModel(GiftType::MissionCounter, itemName_activityPoint, ToIntValue(*r, "value"));
  }
  if (action == "Gs2JobQueue:PushByUserId") {
    // One push may hold several jobs but yields a single gift, the last one recognised: a deposit
    // followed by an AddExpCounter job returns the experience gift.
    std::optional<GiftModel> last;
    auto jobs = r->find("jobs");
    if (jobs == r->end() || !jobs->is_array()) return std::nullopt;
    for (const auto& job : *jobs) {
      if (!job.is_object()) continue;
      std::string scriptId = Text(job, "scriptId");
      // Keeps what follows the last colon of the script's resource id, so "a:b:AddExpCounter"
      // becomes "AddExpCounter"; an id without a colon is used whole.
      std::string name = scriptId.substr(scriptId.find_last_of(':') == std::string::npos ? 0 : scriptId.find_last_of(':') + 1);
      // The args are JSON text within the job, hence a second parse. A missing args reads as empty
      // text, which does not parse, so that job is skipped.
      auto args = ParseRequest(Text(job, "args"));
      if (!args) continue;
      // A job whose args lack what is read here is passed over.
      if (name == "MoneyDepositByUserId" && args->contains("count")) last = Deposit(*args);
      else if (name == "AddExpCounter" && args->contains("expValue"))
        last = GiftModel(GiftType::Exp, itemName_exp, ToIntValue(*args, "expValue"));
    }
    return last;
  }
  return std::nullopt;
}

}  // namespace Gs2Data
