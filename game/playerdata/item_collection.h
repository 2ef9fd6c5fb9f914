/*
 * Answers id and name lookups by scanning a vector from the front, so the first of several equal
 * ids or names wins. The typed Find calls cast the entry they matched and give null when it is of
 * another kind, without looking further for one that fits. Shared pointers in the vectors hold the
 * entries, while callers get raw pointers that do not extend an entry's life. ItemCollection also
 * numbers its entries, first as AddList appends them and then in BakeIndex.
 */
#pragma once
// The catalogue's collection assets: typed entry lists (ItemCollection), objects by id
// (ObjectCollection), addressable references by id (BundleCollection) and named presets
// (PresetCollection). Empty slots (a missing asset) are kept and skipped by every operation.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "game/playerdata/item_collection_object.h"

class CollectionBase {
 public:
  virtual ~CollectionBase() = default;
  // A kind that does not override these two lists, such as BundleCollection, reads as empty
  // through the base even when it holds entries.
  virtual std::vector<std::string> viewNames() const { return {}; }
  virtual std::vector<std::string> ids() const { return {}; }
};

class ItemCollection : public CollectionBase {
 public:
  std::vector<std::string> groups{"none"};
  std::vector<std::shared_ptr<ItemCollectionObject>> _items;
  bool indexBaked = false;

  const std::vector<std::shared_ptr<ItemCollectionObject>>& items() const { return _items; }
  std::vector<std::string> viewNames() const override {
    std::vector<std::string> out;
    for (const auto& e : _items)
      if (e) out.push_back(e->viewName());
    return out;
  }
  std::vector<std::string> ids() const override {
    std::vector<std::string> out;
    for (const auto& e : _items)
      if (e) out.push_back(e->id);
    return out;
  }
  bool HasId(const std::string& id) const {
    for (const auto& e : _items)
      if (e && e->id == id) return true;
    return false;
  }
  template <class T = ItemCollectionObject>
  T* Find(const std::string& id, bool isNullAssertion = false) const {
    (void)isNullAssertion;
    // Without this guard, an unset reference would match an entry whose own id is empty.
    if (id.empty()) return nullptr;
    for (const auto& e : _items)
      if (e && e->id == id) return dynamic_cast<T*>(e.get());
    return nullptr;
  }
  template <class T = ItemCollectionObject>
  T* FindName(const std::string& viewName, bool isNullAssertion = false) const {
    (void)isNullAssertion;
    if (viewName.empty()) return nullptr;
    for (const auto& e : _items)
      if (e && e->viewName() == viewName) return dynamic_cast<T*>(e.get());
    return nullptr;
  }
  template <class T = ItemCollectionObject>
  T* FindItemName(const std::string& itemName, bool isNullAssertion = false) const {
    (void)isNullAssertion;
    if (itemName.empty()) return nullptr;
    for (const auto& e : _items)
      if (e && e->itemName() == itemName) return dynamic_cast<T*>(e.get());
    return nullptr;
  }
  std::string NameToId(const std::string& name) const {
    for (const auto& e : _items)
      if (e && e->viewName() == name) return e->id;
    return {};
  }
  // The index is taken before the push, so it equals the slot the entry lands in. Empty slots
  // count: adding A, null, C gives A 0 and C 2.
  void AddList(std::shared_ptr<ItemCollectionObject> entry) {
    if (entry) entry->listIndex = static_cast<int>(_items.size());
    _items.push_back(std::move(entry));
  }
  // Renumbers over the present entries only, so A, null, C go from 0 and 2 to 0 and 1. The flag
  // lets this happen once; later calls leave the indexes alone.
  void BakeIndex() {
    if (indexBaked) return;
    indexBaked = true;
    int i = 0;
    for (const auto& e : _items)
      if (e) e->listIndex = i++;
  }
  void IdCheck() { BakeIndex(); }
  // A design-time aid: logs {"items": [{"name", "id"}, ...]} of one group, or of all for "all".
  void OutputJson(const std::string& group) const {
    RecordJson::Json out = RecordJson::Json::object();
    out["items"] = RecordJson::Json::array();
    for (const auto& e : _items)
      if (e && (group == "all" || e->group == group))
        out["items"].push_back({{"name", e->name}, {"id", e->id}});
    // The replace handler substitutes invalid UTF-8 in a name, where the default strict one would
    // throw. An indent of -1 keeps the output on one line.
    engine::Log::Info(out.dump(-1, ' ', false, RecordJson::Json::error_handler_t::replace));
  }
};

class ObjectCollection : public CollectionBase {
 public:
  struct Holder {
    std::string id;
    std::shared_ptr<CatalogueObject> obj;
  };
  std::vector<Holder> objects;

  std::vector<std::string> viewNames() const override { return ids(); }
  std::vector<std::string> ids() const override {
    std::vector<std::string> out;
    for (const auto& h : objects)
      if (h.obj) out.push_back(h.id);
    return out;
  }
  // Looks at the id alone, so it can be true for a holder with a null obj, which ids() leaves out.
  bool HasId(const std::string& id) const {
    for (const auto& h : objects)
      if (h.id == id) return true;
    return false;
  }
  // defaultId is tried only when no holder carries id. A holder that has the id but a null or
  // differently typed obj still ends the search, and the result is null.
  template <class T = CatalogueObject>
  T* Find(const std::string& id, const std::string& defaultId = {}) const {
    if (id.empty() && defaultId.empty()) return nullptr;
    const Holder* found = nullptr;
    for (const auto& h : objects)
      if (h.id == id) { found = &h; break; }
    if (!found)
      for (const auto& h : objects)
        if (h.id == defaultId) { found = &h; break; }
    return found ? dynamic_cast<T*>(found->obj.get()) : nullptr;
  }
  // Keeps one element per holder, so positions match those in objects. Callers must expect null
  // where the obj is missing or not a T.
  template <class T = CatalogueObject>
  std::vector<T*> ToList() const {
    std::vector<T*> out;
    for (const auto& h : objects) out.push_back(dynamic_cast<T*>(h.obj.get()));
    return out;
  }
};

class BundleCollection : public CollectionBase {
 public:
  struct Holder {
    std::string id;
    std::string obj;  // the addressable key
  };
  std::vector<Holder> objects;
  bool HasId(const std::string& id) const {
    for (const auto& h : objects)
      if (h.id == id) return true;
    return false;
  }
  // An empty result can mean an empty id, an unknown one or a holder without a key.
  std::string Find(const std::string& id) const {
    if (id.empty()) return {};
    for (const auto& h : objects)
      if (h.id == id) return h.obj;
    return {};
  }
};

class PresetCollection : public CollectionBase {
 public:
  std::vector<std::shared_ptr<CatalogueObject>> items;
  template <class T = CatalogueObject>
  T* Find(const std::string& name) const {
    for (const auto& i : items)
      if (i && i->name == name) return dynamic_cast<T*>(i.get());
    return nullptr;
  }
  // As in ObjectCollection, null or differently typed presets stay in the list as null.
  template <class T = CatalogueObject>
  std::vector<T*> ToList() const {
    std::vector<T*> out;
    for (const auto& i : items) out.push_back(dynamic_cast<T*>(i.get()));
    return out;
  }
};
