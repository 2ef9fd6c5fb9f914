/*
 * Queues parent changes and applies them in request order at LateUpdate.
 */
#include "game/presentation/object_manager.h"

#include "engine/core/component_registry.h"

ENGINE_REGISTER_COMPONENT(ObjectManager, "ObjectManager");

void ObjectManager::SetParent(engine::Transform* target, engine::Transform* parent, bool worldPositionStays) {
  parentorList.push_back({target, parent, worldPositionStays});
}

void ObjectManager::LateUpdate() {
  if (parentorList.empty()) return;
  // The list is taken out first, so a request made while these are applied waits for the next
  // LateUpdate.
  auto requests = std::move(parentorList);
  parentorList.clear();
  for (auto& r : requests) {
    engine::Transform* target = r.target.get();
    engine::Transform* parent = r.parent.get();
    if (!target || !parent) continue;
    // The local scale is put back afterwards, even when the world position is kept.
    engine::Vector3 scale = target->localScale();
    target->SetParent(parent, r.worldPositionStays);
    target->localScale(scale);
  }
}
