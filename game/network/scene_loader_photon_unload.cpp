/*
 * Checks that a manager exists before touching it, destroys networked objects only while in a
 * room, and pauses the message queue whether in a room or not.
 */
#include "game/network/scene_loader_photon_unload.h"

#include "engine/core/component_registry.h"
#include "game/network/photon_manager.h"

ENGINE_REGISTER_COMPONENT(SceneLoaderPhotonUnload, "SceneLoaderPhotonUnload");

using Project::Networking::PhotonManager;

bool SceneLoaderPhotonUnload::OnLoadingScenePreload() {
  if (!PhotonManager::hasInstance()) return false;
  if (PhotonManager::instance()->isDisconnectDestroy()) return true;  // it is going away by itself
  if (PhotonManager::inRoom()) PhotonManager::DestroyAllObjects();
  PhotonManager::isMessageQueueRunning(false);
  return false;
}
