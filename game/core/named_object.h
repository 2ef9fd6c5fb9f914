#pragma once
// NamedObject: a scene object registered under a string key while it is enabled, and found by
// that key ("player", "selfPlayer", "monster", screen roots). Lookups scan in order of enabling.
#include <string_view>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/fields.h"
#include "engine/core/ref.h"
#include "game/core/string_hash.h"

class NamedObject : public engine::Behaviour {
 public:
  StringHash key;

  static std::vector<engine::Ref<NamedObject>>& objects();
  static NamedObject* Find(int hash);
  static NamedObject* Find(std::string_view key) { return Find(StringHash::GetHash(key)); }
  static NamedObject* Find(const StringHash& key) { return Find(key.hash()); }
  template <class T>
  static T* Find(int hash) {
    NamedObject* n = Find(hash);
    return n ? n->GetComponent<T>() : nullptr;
  }
  template <class T>
  static T* Find(std::string_view key) {
    return Find<T>(StringHash::GetHash(key));
  }

  void OnEnable() override;
  void OnDisable() override;
  void VisitFields(engine::FieldVisitor& v) override;
};
