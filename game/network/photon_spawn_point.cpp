/*
 * Keeps one shared list of spawn points, which each point joins in Awake and leaves in OnDestroy,
 * and looks them up by comparing name hashes.
 */
#include "game/network/photon_spawn_point.h"

#include <algorithm>

#include "engine/core/component_registry.h"
#include "engine/core/name_hash.h"

ENGINE_REGISTER_COMPONENT(Project::Networking::PhotonSpawnPoint, "PhotonSpawnPoint");

namespace Project::Networking {

std::vector<engine::Ref<PhotonSpawnPoint>>& PhotonSpawnPoint::spawnPoints() {
  static std::vector<engine::Ref<PhotonSpawnPoint>> points;
  return points;
}

PhotonSpawnPoint* PhotonSpawnPoint::GetSpawnPoint(std::string_view spawnName, int idx) {
  (void)idx;
  const int32_t id = engine::NameHash(spawnName);
  // Entries whose object is gone are skipped; among points with equal tags the first created wins.
  for (const auto& ref : spawnPoints())
    if (PhotonSpawnPoint* p = ref.get(); p && p->spawnId == id) return p;
  return nullptr;
}

void PhotonSpawnPoint::Awake() {
  // Hashed once, so a later change of spawnTag does not affect lookups.
  spawnId = engine::NameHash(spawnTag);
  spawnPoints().emplace_back(this);
}

void PhotonSpawnPoint::OnDestroy() {
  std::erase_if(spawnPoints(), [this](const engine::Ref<PhotonSpawnPoint>& r) { return !r || r == this; });
}

void PhotonSpawnPoint::VisitFields(engine::FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("spawnTag", spawnTag);
}

}  // namespace Project::Networking
