#pragma once
// PhotonSpawnPoint: a named position marker in a scene. Each keeps the engine's name hash of its
// tag, and the live ones are listed so that a spawn can be looked up by name.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/fields.h"
#include "engine/core/ref.h"

namespace Project::Networking {

class PhotonSpawnPoint : public engine::Behaviour {
 public:
  std::string spawnTag;
  // engine::NameHash of spawnTag, taken when the point is created.
  int32_t spawnId = 0;

  // The live spawn points in order of creation.
  static std::vector<engine::Ref<PhotonSpawnPoint>>& spawnPoints();
  // The first live point whose spawnId is the hash of `spawnName`; `idx` is not used.
  static PhotonSpawnPoint* GetSpawnPoint(std::string_view spawnName, int idx = 0);

  void Awake() override;
  void OnDestroy() override;
  void VisitFields(engine::FieldVisitor& v) override;
};

}  // namespace Project::Networking
