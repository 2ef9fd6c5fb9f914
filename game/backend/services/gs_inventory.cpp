/*
 * Keeps the player's cached item models, the catalogue entries and the item record in step with
 * the inventory service. Initalize drives the load: it refreshes the models when they are stale,
 * binds them to catalogue entries through the id in their metadata, then reads the player's item
 * sets and translates them back to catalogue ids through that binding. The binding therefore has
 * to come before owned or unlocked items are read. Requests are coroutines that hand JSON to
 * callbacks, and a step that leaves isError set ends the load before the next one. Consumption
 * goes out as a direct request or through the manager's job.
 */
#include "game/backend/services/gs_inventory.h"

#include <limits>
#include <memory>

#include <nlohmann/json.hpp>

#include "engine/core/log.h"
#include "game/backend/core/gs_job.h"
#include "game/backend/core/gs_manager.h"
#include "game/backend/core/gs_setting.h"
#include "game/core/date_string.h"
#include "game/playerdata/collection_data.h"
#include "game/playerdata/product_item_obj.h"
#include "game/playerdata/user_gs2.h"
#include "game/playerdata/user_manager.h"

namespace {

// One table of these drives both the model requests and the binding, so an inventory added there
// is loaded and bound together. The owned and unlocked reads in Initalize name their inventories
// separately.
struct InventoryBinding {
  const char* inventoryName;
  CollectType collection;
};
// The order the item models are read in.
constexpr InventoryBinding kModelOrder[] = {{GsInventory::inventoryName_Item, CollectType::Item},
                                            {GsInventory::inventoryName_Skin, CollectType::Actor},
                                            {GsInventory::inventoryName_Emote, CollectType::Emote},
                                            {GsInventory::inventoryName_Acce, CollectType::Attachment},
                                            {GsInventory::inventoryName_Toy, CollectType::Toy}};

GsJson NamespaceBody(const std::string& inventoryName) {
  return {{"namespaceName", GsSetting::commonNamespaceName}, {"inventoryName", inventoryName}};
}

// Reverse lookup of the binding: relies on itemName as InitalizeProductItems fills it and returns
// the first entry that matches. An empty name is refused up front, since it would equal the
// itemName of an entry that has none.
ProductItemObj* FindBound(CollectType target, const std::string& itemName) {
  ItemCollection* collection = CollectionData::instance().GetItemCollection(target);
  if (!collection || itemName.empty()) return nullptr;
  for (const auto& e : collection->items()) {
    auto* p = dynamic_cast<ProductItemObj*>(e.get());
    if (p && p->product.itemName == itemName) return p;
  }
  return nullptr;
}

void SaveUserData() {
  if (UserManager* m = UserManager::instance()) m->Save();
}

}  // namespace

GsInventory& GsInventory::instance() {
  static GsInventory inventory;
  return inventory;
}

std::vector<GsInventory::InventoryData>* GsInventory::inventroyList() {
  UserGs2* gs2 = UserGs2::instance();
  return gs2 ? &gs2->inventoryList : nullptr;
}

// The result points into the cached list, which Initalize replaces as a whole, so it must not be
// kept across a reload. Null means either no player record or an inventory that is not cached.
const GsInventory::InventoryData* GsInventory::GetInventoryData(const std::string& inventoryName) {
  UserGs2* gs2 = UserGs2::instance();
  if (!gs2) return nullptr;
  for (const auto& d : gs2->inventoryList)
    if (d.inventoryName == inventoryName) return &d;
  return nullptr;
}

void GsInventory::InitalizeProductItems(const std::string& inventoryName, CollectType type) {
  const InventoryData* data = GetInventoryData(inventoryName);
  ItemCollection* collection = CollectionData::instance().GetItemCollection(type);
  if (!data || !collection) return;
  for (const auto& model : data->models) {
    // With exceptions turned off, malformed or empty text yields a discarded value; that is not an
    // object, so the check below skips the model instead of aborting the whole binding.
    auto meta = nlohmann::json::parse(model.Metadata, nullptr, false);
    if (!meta.is_object() || !meta.contains("id") || !meta["id"].is_string()) continue;
    auto* entry = collection->Find<ProductItemObj>(meta["id"].get<std::string>());
    if (!entry) continue;
    entry->product.inventroyName = inventoryName;
    entry->product.itemName = model.Name;
    // The service's 64-bit limit is clamped before it is narrowed to int: 3000000000 becomes
    // 2147483647 and -1 becomes 0. Narrowing first could turn a huge limit into a negative one.
    std::int64_t limit = model.StackingLimit;
    if (limit > std::numeric_limits<int>::max()) limit = std::numeric_limits<int>::max();
    if (limit < 0) limit = 0;
    entry->product.limit = static_cast<int>(limit);
    entry->product.isInventoryItem = true;
  }
}

void GsInventory::InitalizeProductItems() {
  for (const auto& b : kModelOrder) InitalizeProductItems(b.inventoryName, b.collection);
}

engine::Routine GsInventory::Initalize() {
  UserGs2* gs2 = UserGs2::instance();
  if (!gs2) co_return;
  if (isMasterDirty() || gs2->isInventoryDirty()) {
    engine::Log::Info("GsInventory 情報取得");
    // Models are gathered aside and moved into the record only after all the inventories have
    // answered. If the third request fails, the first two results are dropped and the earlier
    // cache stays whole.
    std::vector<InventoryData> list;
    for (const auto& b : kModelOrder) {
      const std::string name = b.inventoryName;
      std::function<void(const GsJson&)> onModels = [&list, name](const GsJson& result) {
        InventoryData d;
        d.inventoryName = name;
        auto items = result.find("Items");
        if (items != result.end() && items->is_array())
          for (const auto& m : *items) {
            if (!m.is_object()) continue;
            ItemModel model;
            model.Name = m.value("Name", std::string());
            model.Metadata = m.value("Metadata", std::string());
            model.StackingLimit = m.value("StackingLimit", std::int64_t(0));
            model.AllowMultipleStacks = m.value("AllowMultipleStacks", false);
            model.SortValue = m.value("SortValue", 0);
            d.models.push_back(std::move(model));
          }
        list.push_back(std::move(d));
      };
      co_await ListItemModels(onModels, name);
      if (isError()) co_return;
    }
    gs2->inventoryList = std::move(list);
    gs2->SetDirty();
  }
  // Runs even when the models came from the cache, because the product info lives in the catalogue
  // objects and not in the record. It must stay ahead of the reads below, whose FindBound lookups
  // need itemName.
  InitalizeProductItems();

  if (isDataDirty() && !isNewUser()) {
    engine::Log::Info("GsInventory 所持取得");
    // Both inventories append to this one list, and ImportItems gets it in a single call after
    // both reads succeeded, so a failure in the second imports nothing.
    std::vector<UserItems::ItemData> owned;
    std::function<void(const std::vector<UserItems::ItemData>&)> collect = [&owned](const std::vector<UserItems::ItemData>& l) {
      owned.insert(owned.end(), l.begin(), l.end());
    };
    const std::string item = inventoryName_Item, toy = inventoryName_Toy;
    co_await GetOwnedItems(collect, item, CollectType::Item);
    if (isError()) co_return;
    co_await GetOwnedItems(collect, toy, CollectType::Toy);
    if (isError()) co_return;
    UserItems* items = UserItems::instance();
    if (items) items->ImportItems(owned);

    struct Unlock {
      const char* inventoryName;
      CollectType collection;
      std::vector<UserItems::ItemData> UserItems::*list;
    };
    // The pointer to member lets one loop body fill three different lists. Each list is replaced
    // as soon as its own read ends, so an error on the second inventory leaves the first list
    // already updated.
    for (const Unlock& u : {Unlock{inventoryName_Skin, CollectType::Actor, &UserItems::unlockSkins},
                            Unlock{inventoryName_Emote, CollectType::Emote, &UserItems::unlockEmotes},
                            Unlock{inventoryName_Acce, CollectType::Attachment, &UserItems::unlockAcces}}) {
      auto member = u.list;
      std::function<void(const std::vector<UserItems::ItemData>&)> replace = [member](const std::vector<UserItems::ItemData>& l) {
        if (UserItems* i = UserItems::instance()) i->*member = l;
      };
      const std::string inventory = u.inventoryName;
      co_await GetUnlockItems(replace, inventory, u.collection);
      if (isError()) co_return;
    }
    if ((items = UserItems::instance())) items->SetDirty();
  }
  // Reached also when neither the models nor the player's data needed a refresh, so local use is
  // reported on each load that gets this far.
  co_await SendConsumeItems();
}

engine::Routine GsInventory::ListItemModels(std::function<void(const GsJson&)> onResult, std::string inventoryName) {
  Starter start = [inventoryName](svc::backend::CallOptions o) {
    return gs2()->inventory().listItemModels(NamespaceBody(inventoryName), std::move(o));
  };
  co_await Send(start, true, onResult);
}

engine::Routine GsInventory::ListItems(std::function<void(const GsJson&)> onResult, std::string inventoryName,
                                       std::string pageToken, int limit) {
  // An unknown inventory is turned into a result instead of a failure. ReadItems sees the null
  // JSON, finds no object and no next token, and so finishes with an empty list.
  std::function<bool(const GsError&)> notFound = [onResult](const GsError& e) {
    if (!IsErrorWith(e, "notFound")) return false;
    if (onResult) onResult(GsJson());
    return true;
  };
  Starter start = [inventoryName, pageToken, limit](svc::backend::CallOptions o) {
    GsJson body = NamespaceBody(inventoryName);
    // Left out for the first page, where there is no token to continue from.
    if (!pageToken.empty()) body["pageToken"] = pageToken;
    body["limit"] = limit;
    return gs2()->inventory().listItemSets(body, std::move(o));
  };
  co_await Send(start, true, onResult, notFound);
}

engine::Routine GsInventory::GetOwnedItems(std::function<void(const std::vector<UserItems::ItemData>&)> onResult,
                                           std::string inventoryName, CollectType target) {
  co_await ReadItems(onResult, inventoryName, target, true);
}

engine::Routine GsInventory::GetUnlockItems(std::function<void(const std::vector<UserItems::ItemData>&)> onResult,
                                            std::string inventoryName, CollectType target) {
  co_await ReadItems(onResult, inventoryName, target, false);
}

// Shared by the owned and unlocked reads; the owned flag decides whether expiry is looked at. The
// callback runs once, after the last page, with an empty list if nothing matched. After an error
// it does not run, and the pages read so far are dropped.
engine::Routine GsInventory::ReadItems(std::function<void(const std::vector<UserItems::ItemData>&)> onResult,
                                       std::string inventoryName, CollectType target, bool owned) {
  std::vector<UserItems::ItemData> list;
  std::string pageToken;
  // Every page: an inventory may hold more item sets than one page carries.
  while (true) {
    // Declared inside the loop so it starts empty for each request; a page that brings no token
    // then ends the loop instead of reusing the previous one.
    std::string next;
    std::function<void(const GsJson&)> onPage = [&list, &next, target, owned](const GsJson& page) {
      if (!page.is_object()) return;
      next = page.value("NextPageToken", std::string());
      auto items = page.find("Items");
      if (items == page.end() || !items->is_array()) return;
      for (const auto& set : *items) {
        if (!set.is_object()) continue;
        const std::int64_t count = set.value("Count", std::int64_t(0));
        // Used-up sets are skipped, as are sets whose item has no catalogue entry. Two sets of the
        // same item are not merged: counts 5 and 3 give two records with the same id.
        if (count < 1) continue;
        const ProductItemObj* entry = FindBound(target, set.value("ItemName", std::string()));
        if (!entry) continue;
        UserItems::ItemData d;
        d.id = entry->id;
        d.count(static_cast<int>(std::min<std::int64_t>(count, std::numeric_limits<int>::max())));
        if (owned) {
          // Expiry is stored first because the check reads it back from the record. Unlocked items
          // skip this block, so their expiry is neither kept nor tested.
          d.expiresAt(set.value("ExpiresAt", std::int64_t(0)));
          if (DateString::IsExpired(d.expiresAt())) continue;
        }
        list.push_back(std::move(d));
      }
    };
    co_await ListItems(onPage, inventoryName, pageToken, pageLimit);
    if (isError()) co_return;
    // An empty token marks the last page. A token equal to the one just sent would fetch the same
    // page for ever, so it ends the loop too. With full pages of 100, 250 sets take three
    // requests.
    if (next.empty() || next == pageToken) break;
    pageToken = next;
  }
  if (onResult) onResult(list);
}

engine::Routine GsInventory::Consume(std::function<void(const GsJson&)> onResult, std::string inventoryName,
                                     std::string itemName, int consumeCount) {
  busyCount(busyCount() + 1);
  // The flag is shared because done is copied into a std::function while this coroutine still has
  // to see it change. It stays false unless a result arrives, and the busy count then stays
  // raised.
  auto ok = std::make_shared<bool>(false);
  std::function<void(const GsJson&)> done = [onResult, ok](const GsJson& r) {
    *ok = true;
    if (onResult) onResult(r);
  };
  Starter start = [inventoryName, itemName, consumeCount](svc::backend::CallOptions o) {
    GsJson body = NamespaceBody(inventoryName);
    body["itemName"] = itemName;
    body["consumeCount"] = consumeCount;
    return gs2()->inventory().consumeItemSet(body, std::move(o));
  };
  co_await Send(start, true, done);
  if (*ok) busyCount(busyCount() - 1);
}

engine::Routine GsInventory::Consume(ProductItemObj* item, int consumeCount) {
  if (!item) co_return;
  // The callback keeps copies of the id and name, so it does not depend on the item pointer once
  // the reply arrives.
  const std::string id = item->id;
  const std::string itemName = item->product.itemName;
  std::function<void(const GsJson&)> store = [id, itemName](const GsJson& r) {
    auto items = r.find("Items");
    if (items == r.end() || !items->is_array()) return;
    for (const auto& set : *items) {
      if (!set.is_object() || set.value("ItemName", std::string()) != itemName) continue;
      // The count comes from the reply and is not worked out locally: using 2 of 5 stores the 3
      // the service reports. A reply without a set of this name changes nothing and saves nothing.
      if (UserItems* i = UserItems::instance()) i->SetItem(id, static_cast<int>(set.value("Count", std::int64_t(0))), 0, false);
      SaveUserData();
      return;
    }
  };
  co_await Consume(store, item->product.inventroyName, itemName, consumeCount);
}

engine::Routine GsInventory::SendConsumeItems(CollectType type) {
  GsManager* m = manager();
  if (!m) co_return;
  const std::string inventoryName = ProductItemObj::GetInventoryByType(type);
  co_await m->job.ConsumeItems(inventoryName, CollectionData::instance().GetItemCollection(type));
}

// Covers the same two inventories that Initalize reads as owned; the unlock inventories have
// nothing to use up. An error in the first skips the second.
engine::Routine GsInventory::SendConsumeItems() {
  co_await SendConsumeItems(CollectType::Item);
  if (isError()) co_return;
  co_await SendConsumeItems(CollectType::Toy);
}
