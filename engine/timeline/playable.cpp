/*
 * Keeps the process-wide table of custom track types by name, filled by registration and read
 * through Find, and resolves a binding to its scene object.
 */
#include "engine/timeline/playable.h"

#include <map>

#include "engine/core/log.h"

namespace engine {

namespace {

std::map<std::string, TimelineTrackRegistry::TrackType, std::less<>>& Types() {
  // Built on first use, so registrars running during static initialisation find it ready whatever
  // their order.
  static auto* types = new std::map<std::string, TimelineTrackRegistry::TrackType, std::less<>>();
  return *types;  // outlives static registrars
}

}  // namespace

SceneObject* BindingObject(Object* binding) {
  if (!binding) return nullptr;
  if (auto* so = dynamic_cast<SceneObject*>(binding)) return so;
  if (auto* c = dynamic_cast<Component*>(binding)) return c->gameObject();
  return nullptr;
}

bool TimelineTrackRegistry::Add(TrackType type) {
  if (type.name.empty()) {
    Log::Error("TimelineTrackRegistry.Register > a track type needs a name");
    return false;
  }
  std::string name = type.name;
  // A repeated name replaces the earlier entry in place, so a pointer already returned by Find
  // sees the new factories.
  Types()[name] = std::move(type);
  return true;
}

const TimelineTrackRegistry::TrackType* TimelineTrackRegistry::Find(std::string_view name) {
  auto it = Types().find(name);
  return it == Types().end() ? nullptr : &it->second;
}

std::vector<std::string> TimelineTrackRegistry::Names() {
  std::vector<std::string> out;
  for (auto& [name, t] : Types()) out.push_back(name);
  return out;
}

}  // namespace engine
