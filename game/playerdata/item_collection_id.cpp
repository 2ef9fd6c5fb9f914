/*
 * Resolves a stored id to its live catalogue entry and reads display values from it. The getters
 * go through refObject, which asks the virtual GetCollection where to search, so a derived
 * reference only has to supply the collection.
 */
#include "game/playerdata/item_collection_id.h"

#include "game/playerdata/collection_data.h"
#include "game/playerdata/text_hash.h"

// Only the id is hashed, so equal ids with different collectTarget values share a hash.
int ItemCollectionId::GetHashCode() const { return TextHash::Of(id); }

ItemCollectionObject* ItemCollectionId::refObject() const {
  if (auto cached = std::dynamic_pointer_cast<ItemCollectionObject>(_refObject.lock()); cached && cached->id == id)
    return cached.get();
  ItemCollection* collection = GetCollection();
  ItemCollectionObject* found = collection ? collection->Find(id) : nullptr;
  // Being weak, the cache does not keep a dropped entry alive. A miss clears it, so the next call
  // searches again.
  _refObject = found ? found->weak_from_this() : std::weak_ptr<CatalogueObject>();
  return found;
}

std::string ItemCollectionId::displaySprite() const {
  const ItemCollectionObject* e = refObject();
  return e ? e->displaySprite() : std::string();
}
std::string ItemCollectionId::viewName() const {
  const ItemCollectionObject* e = refObject();
  return e ? e->viewName() : std::string();
}
std::string ItemCollectionId::displayName() const {
  const ItemCollectionObject* e = refObject();
  return e ? e->displayName() : std::string();
}
int ItemCollectionId::listIndex() const {
  const ItemCollectionObject* e = refObject();
  // 0 is a real position, hence -1 for unresolved.
  return e ? e->listIndex : -1;
}

std::optional<std::string> ItemCollectionId::ConvertId(const std::string& value) {
  if (value.empty()) return std::nullopt;
  return value;
}

bool ItemCollectionId::Compare(const std::string& other) const {
  if (id.empty() || other.empty()) return id.empty() && other.empty();
  return id == other;
}

ItemCollection* AllItemCollectionId::GetCollection() const {
  return CollectionData::instance().GetItemCollection(collectTarget);
}
