#pragma once
// GsInventory: the inventory service's item models of the game's five inventories, their binding
// to the catalogue entries that can be owned, the player's owned and unlocked items handed to
// the item record, and the locally used units reported back as a job.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "game/backend/core/gs_base.h"
#include "game/playerdata/collect_type.h"
#include "game/playerdata/user_items.h"

class ProductItemObj;

class GsInventory : public GsBase {
 public:
  struct ItemModel {
    std::string Name;
    std::string Metadata;  // {"id": catalogue id}
    std::int64_t StackingLimit = 0;
    bool AllowMultipleStacks = false;
    int SortValue = 0;
    template <class V> void Fields(V& v) {
      v("Name", Name);
      v("Metadata", Metadata);
      v("StackingLimit", StackingLimit);
      v("AllowMultipleStacks", AllowMultipleStacks);
      v("SortValue", SortValue);
    }
  };

  struct InventoryData {
    std::string inventoryName;
    std::vector<ItemModel> models;
    template <class V> void Fields(V& v) {
      v("inventoryName", inventoryName);
      v("models", models);
    }
  };

  // The item model metadata.
  struct ItemIdMetadata {
    std::string id;
  };

  // The five inventories, with their catalogue collections, in the order the load reads them.
  static constexpr const char* inventoryName_Item = "Item";
  static constexpr const char* inventoryName_Skin = "Skin";
  static constexpr const char* inventoryName_Emote = "Emote";
  static constexpr const char* inventoryName_Acce = "Acce";
  static constexpr const char* inventoryName_Toy = "Toy";

  // Item sets asked for per page; every page is read.
  int pageLimit = 100;

  // The one wrapper, made with the backend manager (GsManager::inventory).
  static GsInventory& instance();
  static std::vector<InventoryData>* inventroyList();
  static const InventoryData* GetInventoryData(const std::string& inventoryName);
  // Binds every cached item model of the inventory whose metadata names an entry of the
  // collection to that entry (its product info). Metadata that does not parse binds nothing.
  static void InitalizeProductItems(const std::string& inventoryName, CollectType type);
  static void InitalizeProductItems();

  engine::Routine Initalize();
  engine::Routine ListItemModels(std::function<void(const GsJson&)> onResult, std::string inventoryName);
  // One page of the player's item sets; null (a null JSON) when the inventory is unknown.
  engine::Routine ListItems(std::function<void(const GsJson&)> onResult, std::string inventoryName,
                            std::string pageToken, int limit);
  engine::Routine GetOwnedItems(std::function<void(const std::vector<UserItems::ItemData>&)> onResult,
                                std::string inventoryName, CollectType target);
  engine::Routine GetUnlockItems(std::function<void(const std::vector<UserItems::ItemData>&)> onResult,
                                 std::string inventoryName, CollectType target);
  engine::Routine Consume(std::function<void(const GsJson&)> onResult, std::string inventoryName, std::string itemName,
                          int consumeCount);
  engine::Routine Consume(ProductItemObj* item, int consumeCount);
  engine::Routine SendConsumeItems(CollectType type);
  engine::Routine SendConsumeItems();

 private:
  // Every item set of the inventory, page after page, mapped to catalogue ids.
  engine::Routine ReadItems(std::function<void(const std::vector<UserItems::ItemData>&)> onResult,
                            std::string inventoryName, CollectType target, bool owned);
};
