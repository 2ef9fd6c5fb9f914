/*
 * Keeps one process-wide list of enabled NamedObjects and searches it by key hash. OnEnable
 * appends and OnDisable removes, so among duplicate keys the object enabled first is found.
 */
#include "game/core/named_object.h"

#include <algorithm>

#include "engine/core/component_registry.h"

ENGINE_REGISTER_COMPONENT(NamedObject, "NamedObject");

std::vector<engine::Ref<NamedObject>>& NamedObject::objects() {
  static std::vector<engine::Ref<NamedObject>> list;
  return list;
}

NamedObject* NamedObject::Find(int hash) {
  // Hash 0 never matches, so an object whose key hashes to 0 cannot be found.
  if (hash == 0) return nullptr;
  for (const auto& n : objects())
    if (NamedObject* o = n.get(); o && o->key.hash() == hash) return o;
  return nullptr;
}

void NamedObject::OnEnable() { objects().emplace_back(this); }

void NamedObject::OnDisable() {
  auto& list = objects();
  auto it = std::find_if(list.begin(), list.end(), [this](const engine::Ref<NamedObject>& r) { return r.get() == this; });
  if (it != list.end()) list.erase(it);
  // Entries of destroyed objects read none; drop them while here.
  std::erase_if(list, [](const engine::Ref<NamedObject>& r) { return !r; });
}

void NamedObject::VisitFields(engine::FieldVisitor& v) {
  Behaviour::VisitFields(v);
  std::string text = key.value();
  v("key", text);
  // The key is replaced only when reading; otherwise the visitor just sees a copy of its text.
  if (v.reading()) key.Set(text);
}
