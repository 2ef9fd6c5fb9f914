/*
 * Registers the spawn marker; its id passes through a local string, stored back only when fields
 * are being read.
 */
#include "game/room_hub/spawn_point.h"

#include <string>

#include "engine/core/component_registry.h"

ENGINE_REGISTER_COMPONENT(SpawnPoint, "SpawnPoint");

void SpawnPoint::VisitFields(engine::FieldVisitor& v) {
  Behaviour::VisitFields(v);
  std::string id = spawnId.value();
  v("spawnId", id)("drawColor", drawColor)("drawScale", drawScale);
  if (v.reading()) spawnId.Set(id);
}
