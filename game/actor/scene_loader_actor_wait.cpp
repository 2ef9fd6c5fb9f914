#include "game/actor/scene_loader_actor_wait.h"

#include "engine/core/component_registry.h"
#include "game/actor/actor_controller.h"
#include "game/core/asset_reference_manager.h"

ENGINE_REGISTER_COMPONENT(SceneLoaderActorWait, "SceneLoaderActorWait");

bool SceneLoaderActorWait::OnLoadingScenePreload() {
  // Offline the character cannot load its looks, so it is never waited for.
  if (!AssetReferenceManager::isOnline()) return false;
  ActorController* actor = targetActor.get();
  return actor && actor->gameObject()->activeInHierarchy() && !actor->isReady();
}

void SceneLoaderActorWait::VisitFields(engine::FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("targetActor", targetActor);
}
