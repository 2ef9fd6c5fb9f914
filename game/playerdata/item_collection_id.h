#pragma once
// Saved references to a catalogue entry by id. A plain ItemCollectionId names no collection, so
// it never resolves; AllItemCollectionId resolves in the catalogue's collection of its type. The
// resolved entry is cached and looked up again once the id (or the catalogue) changed.
#include <memory>
#include <optional>
#include <string>

#include "game/playerdata/collect_type.h"
#include "game/playerdata/item_collection.h"

class ItemCollectionId {
 public:
  std::string id;

  ItemCollectionId() = default;
  explicit ItemCollectionId(std::string value) : id(std::move(value)) {}
  virtual ~ItemCollectionId() = default;

  int GetHashCode() const;
  std::string ToString() const { return id; }
  virtual std::string displaySprite() const;
  // The collection to resolve in; none for a plain reference.
  virtual ItemCollection* GetCollection() const { return nullptr; }

  ItemCollectionObject* refObject() const;
  template <class T>
  T* Ref() const {
    return dynamic_cast<T*>(refObject());
  }
  // The resolved entry's values; empty (and -1) when the reference does not resolve.
  std::string viewName() const;
  std::string displayName() const;
  int listIndex() const;
  bool isEmpty() const { return id.empty(); }

  static std::optional<std::string> ConvertId(const std::string& value);
  bool Compare(const std::string& other) const;
  bool Compare(const ItemCollectionId* other) const { return other && Compare(other->id); }

  template <class V> void Fields(V& v) { v("id", id); }

 private:
  mutable std::weak_ptr<CatalogueObject> _refObject;
};

class AllItemCollectionId : public ItemCollectionId {
 public:
  CollectType collectTarget = CollectType::Unknown;

  AllItemCollectionId() = default;
  AllItemCollectionId(CollectType target, std::string value) : ItemCollectionId(std::move(value)), collectTarget(target) {}

  ItemCollection* GetCollection() const override;

  template <class V> void Fields(V& v) {
    ItemCollectionId::Fields(v);
    v("collectTarget", collectTarget);
  }
};
