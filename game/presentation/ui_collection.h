#pragma once
// UICollection: a screen's (or row's, or panel's) user-interface pieces reached by name. The
// designer lists the members; code asks for one by its object's name and sets its text, its
// visibility or a component on it. A collection given a key registers itself, while it lives,
// in one list through which any code finds it (FindCollection("systemUI")). It can also carry
// sprites picked by name, a table of run-time values and a free owner object (the data item a
// list row shows).
// UICollectionTest shows or hides one member of a keyed collection from designer-bound events.
#include <any>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/fields.h"
#include "engine/core/log.h"
#include "engine/core/ref.h"
#include "engine/core/scene_object.h"
#include "engine/time/runtime.h"
#include "engine/ui/ui_types.h"
#include "game/core/string_hash.h"

class UICollection : public engine::Behaviour {
 public:
  std::vector<engine::Ref<engine::SceneObject>> objects;
  std::vector<engine::Sprite> sprites;
  std::map<std::string, std::any> values;
  std::any owner;
  StringHash _key;

  // Registered collections with a key, in creation order (destroyed ones drop out).
  static std::vector<engine::Ref<UICollection>>& collectionList();

  const StringHash& key() const { return _key; }

  // The first registered one with that key in the engine's current world (a multi-client test
  // runs each client's screens in a world of their own).
  static UICollection* FindCollection(int hashKey);
  static UICollection* FindCollection(const StringHash& key) { return FindCollection(key.hash()); }
  static UICollection* FindCollection(std::string_view key);
  static UICollection* FindCollection(const char* key) { return FindCollection(std::string_view(key ? key : "")); }

  // ---- members ----
  engine::SceneObject* Find(std::string_view name) const;
  template <class T>
  T* Find(std::string_view name) const {
    engine::SceneObject* o = Find(name);
    return o ? o->GetComponent<T>() : nullptr;
  }
  // The first T on the member or below it, among active objects.
  template <class T>
  T* FindChild(std::string_view name) const {
    engine::SceneObject* o = Find(name);
    return o ? o->GetComponentInChildren<T>(false) : nullptr;
  }
  bool HasKey(std::string_view name) const { return Find(name) != nullptr; }
  const engine::Sprite* FindSprite(std::string_view name) const;
  bool IsActive(std::string_view name) const;

  void SetActive(std::string_view name, bool active);
  void SetActiveObjects(const std::vector<std::string>& actives);
  void SetActiveObjects(bool active);
  void SetText(std::string_view name, std::string_view text);
  void SetText(std::string_view name, int value);
  std::string GetText(std::string_view name) const;
  void SetTextKey(std::string_view name, std::string_view key);
  void SetTextJp(std::string_view name, std::string_view text);
  void ScrollToView(std::string_view scrollName, engine::SceneObject* view);
  void Add(engine::SceneObject* obj, std::string_view newName = {});
  engine::SceneObject* Remove(std::string_view name);
  engine::SceneObject* Destroy(std::string_view name);

  // collection["name"] = "text"; std::string s = collection["name"];
  class Item {
   public:
    Item(UICollection& owner, std::string name) : owner_(owner), name_(std::move(name)) {}
    Item& operator=(std::string_view text) {
      owner_.SetText(name_, text);
      return *this;
    }
    operator std::string() const { return owner_.GetText(name_); }  // NOLINT(google-explicit-constructor)

   private:
    UICollection& owner_;
    std::string name_;
  };
  Item operator[](std::string_view name) { return Item(*this, std::string(name)); }

  // ---- values ----
  void SetValue(const std::string& key, std::any value) { values[key] = std::move(value); }
  // The value under key as a T; T's default when absent (or, logged, when it is not a T).
  template <class T>
  T GetValue(const std::string& key) const {
    auto it = values.find(key);
    if (it == values.end()) return T{};
    if (const T* v = std::any_cast<T>(&it->second)) return *v;
    engine::Log::Error("UICollection.GetValue > '" + key + "' holds another kind of value");
    return T{};
  }

  void Awake() override;
  void OnDestroy() override;
  void VisitFields(engine::FieldVisitor& v) override;

 protected:
  // The live member of that name, first in list order.
  int IndexOf(std::string_view name) const;
  static bool Live(const engine::Ref<engine::SceneObject>& o);

 private:
  // The world it registered in (0 without a Runtime).
  engine::WorldId world_ = 0;
};

class UICollectionTest : public engine::Behaviour {
 public:
  StringHash collectionKey;
  std::string uiName;

  void OnEnableUI();
  void OnDisableUI();
  void VisitFields(engine::FieldVisitor& v) override;
};
