/*
 * Keeps one process-wide table of component types, read by name or by C++ type. Add stores each
 * entry in types, which owns it, and points both maps at it; the lookups read those maps, and
 * NameOf falls back to the demangled C++ name. Nothing here locks, and entries are never removed,
 * so returned pointers and references stay valid.
 */
#include "engine/core/component_registry.h"

#include <cxxabi.h>

#include <cstdlib>
#include <map>
#include <memory>

#include "engine/core/log.h"

namespace engine {
namespace {

struct RegistryData {
  // Held by unique_ptr so that an entry keeps its address when the vector grows; the raw pointers
  // in both maps rely on that.
  std::vector<std::unique_ptr<ComponentType>> types;
  std::map<std::string, ComponentType*, std::less<>> byName;
  std::map<std::type_index, ComponentType*> byType;
};

RegistryData& Data() {
  static RegistryData* data = new RegistryData();  // outlives static registrars and Refs
  return *data;
}

}  // namespace

const ComponentType& ComponentRegistry::Add(std::string name, std::type_index type,
                                            std::function<std::unique_ptr<Component>()> create,
                                            bool isTransform) {
  auto& d = Data();
  auto byType = d.byType.find(type);
  auto byName = d.byName.find(name);
  // The name is checked before the type: the first registration of a name wins, and a later one
  // gets that entry back, with an error logged if its type differs.
  if (byName != d.byName.end()) {
    if (byName->second->type != type)
      Log::Error("ComponentRegistry.Register > the name '" + name + "' is already taken by another type");
    return *byName->second;
  }
  if (byType != d.byType.end()) {
    // Registered before under its C++ name (by AddComponent); the explicit name becomes primary.
    d.byName[name] = byType->second;
    // The old key stays in byName, so both names find this entry, while Names and NameOf give the
    // new one. The factory stored first is kept.
    byType->second->name = name;
    return *byType->second;
  }
  auto entry = std::make_unique<ComponentType>();
  entry->name = name;
  entry->type = type;
  entry->create = std::move(create);
  entry->isTransform = isTransform;
  ComponentType* raw = entry.get();
  d.types.push_back(std::move(entry));
  d.byName[name] = raw;
  d.byType[type] = raw;
  return *raw;
}

const ComponentType* ComponentRegistry::Find(std::string_view name) {
  auto& d = Data();
  auto it = d.byName.find(name);
  return it == d.byName.end() ? nullptr : it->second;
}

const ComponentType* ComponentRegistry::Find(std::type_index type) {
  auto& d = Data();
  auto it = d.byType.find(type);
  return it == d.byType.end() ? nullptr : it->second;
}

std::vector<std::string> ComponentRegistry::Names() {
  std::vector<std::string> out;
  for (auto& t : Data().types) out.push_back(t->name);
  return out;
}

std::string ComponentRegistry::Demangle(const char* mangled) {
  int status = 0;
  char* out = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
  // If demangling fails, the mangled name is the result. The buffer comes from malloc, hence free,
  // which accepts null.
  std::string result = (status == 0 && out) ? out : mangled;
  std::free(out);
  return result;
}

std::string ComponentRegistry::NameOf(const std::type_info& type) {
  if (const ComponentType* t = Find(std::type_index(type))) return t->name;
  return Demangle(type.name());
}

}  // namespace engine

#include "engine/core/transform.h"
ENGINE_REGISTER_COMPONENT(engine::Transform, "Transform")
