#include "game/backend/services/gs_inventory.h"

#include <limits>

#include <nlohmann/json.hpp>

#include "engine/core/log.h"
#include "game/playerdata/collection_data.h"
#include "game/playerdata/product_item_obj.h"
#include "game/playerdata/user_gs2.h"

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
    auto meta = nlohmann::json::parse(model.Metadata, nullptr, false);
    if (!meta.is_object() || !meta.contains("id") || !meta["id"].is_string()) continue;
    auto* entry = collection->Find<ProductItemObj>(meta["id"].get<std::string>());
    if (!entry) continue;
    entry->product.inventroyName = inventoryName;
    entry->product.itemName = model.Name;
    std::int64_t limit = model.StackingLimit;
    if (limit > std::numeric_limits<int>::max()) limit = std::numeric_limits<int>::max();
    if (limit < 0) limit = 0;
    entry->product.limit = static_cast<int>(limit);
    entry->product.isInventoryItem = true;
  }
}
