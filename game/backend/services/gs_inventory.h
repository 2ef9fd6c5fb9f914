#pragma once
// The inventory service's cached item models and their binding to catalogue entries.
#include <cstdint>
#include <string>
#include <vector>

#include "game/playerdata/collect_type.h"

class GsInventory {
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

  static const InventoryData* GetInventoryData(const std::string& inventoryName);
  // Binds every cached item model of the inventory whose metadata names an entry of the
  // collection to that entry (its product info). Metadata that does not parse binds nothing.
  static void InitalizeProductItems(const std::string& inventoryName, CollectType type);
};
