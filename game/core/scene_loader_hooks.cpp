/*
 * Answers two repeated checks before a scene switch: one just reads the character's state, the
 * other also acts on the network manager in the call that lets the switch proceed.
 */
#include "game/core/scene_loader_hooks.h"

#include "engine/core/component_registry.h"
#include "game/actor/actor_controller.h"
#include "game/core/asset_reference_manager.h"
#include "game/network/photon_manager.h"

ENGINE_REGISTER_COMPONENT(SceneLoaderActorWait, "SceneLoaderActorWait");
ENGINE_REGISTER_COMPONENT(SceneLoaderPhotonUnload, "SceneLoaderPhotonUnload");

using Project::Networking::PhotonManager;

bool SceneLoaderActorWait::OnLoadingScenePreload() {
  // Offline the character cannot load its looks, so it is never waited for.
  if (!AssetReferenceManager::isOnline()) return false;
  ActorController* actor = targetActor.get();
  // A missing or inactive actor counts as done, so it cannot hold up the switch.
  return actor && actor->gameObject()->activeInHierarchy() && !actor->isReady();
}

void SceneLoaderActorWait::VisitFields(engine::FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("targetActor", targetActor);
}

bool SceneLoaderPhotonUnload::OnLoadingScenePreload() {
  if (!PhotonManager::hasInstance()) return false;
  // While this holds, neither the clearing nor the pause below runs.
  if (PhotonManager::instance()->isDisconnectDestroy()) return true;  // it is going away by itself
  if (PhotonManager::inRoom()) PhotonManager::DestroyAllObjects();
  PhotonManager::isMessageQueueRunning(false);
  return false;
}
