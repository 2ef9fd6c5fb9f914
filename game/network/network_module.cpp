/*
 * Puts the networking components into the engine's registry under fixed string names, so that
 * content naming a component by string can have it built. One function does all of it and looks
 * each name up before registering it, so it can run after some of the names are already present,
 * and a repeated call changes nothing.
 */
#include "game/network/network_module.h"

#include "engine/core/component_registry.h"
#include "game/network/lobby_main_connect.h"
#include "game/network/network_view.h"
#include "game/network/photon_manager.h"
#include "game/network/photon_spawn_point.h"
#include "game/network/photon_sync_connector.h"
#include "game/network/photon_sync_loader.h"
#include "game/network/photon_sync_action.h"
#include "game/network/photon_sync_animator.h"
#include "game/network/photon_sync_id.h"
#include "game/network/photon_sync_message.h"
#include "game/network/photon_sync_transform.h"

namespace Project::Networking {

void RegisterNetworkComponents() {
  using engine::ComponentRegistry;
  // The lookup comes first because PhotonManager and NetworkView are also registered by
  // ENGINE_REGISTER_COMPONENT in their own source files under these same names. The string is the
  // key in both places, so a new spelling here would add a second entry instead of finding the
  // first.
  if (!ComponentRegistry::Find("PhotonManager")) ComponentRegistry::Register<PhotonManager>("PhotonManager");
  if (!ComponentRegistry::Find("NetworkView")) ComponentRegistry::Register<NetworkView>("NetworkView");
  if (!ComponentRegistry::Find("PhotonSyncId")) ComponentRegistry::Register<PhotonSyncId>("PhotonSyncId");
  if (!ComponentRegistry::Find("PhotonSyncAction")) ComponentRegistry::Register<PhotonSyncAction>("PhotonSyncAction");
  if (!ComponentRegistry::Find("PhotonSyncMessage")) ComponentRegistry::Register<PhotonSyncMessage>("PhotonSyncMessage");
  if (!ComponentRegistry::Find("PhotonSyncConnector")) ComponentRegistry::Register<PhotonSyncConnector>("PhotonSyncConnector");
  if (!ComponentRegistry::Find("PhotonSyncLoader")) ComponentRegistry::Register<PhotonSyncLoader>("PhotonSyncLoader");
  if (!ComponentRegistry::Find("PhotonSyncAnimator")) ComponentRegistry::Register<PhotonSyncAnimator>("PhotonSyncAnimator");
  if (!ComponentRegistry::Find("PhotonSyncTransform")) ComponentRegistry::Register<PhotonSyncTransform>("PhotonSyncTransform");
  if (!ComponentRegistry::Find("PhotonSpawnPoint")) ComponentRegistry::Register<PhotonSpawnPoint>("PhotonSpawnPoint");
  if (!ComponentRegistry::Find("LobbyMainConnect")) ComponentRegistry::Register<LobbyMainConnect>("LobbyMainConnect");
}

}  // namespace Project::Networking
