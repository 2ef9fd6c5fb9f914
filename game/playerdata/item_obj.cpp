#include "game/playerdata/item_obj.h"

#include <memory>

#include "engine/core/ref.h"
#include "engine/core/scene_object.h"
#include "engine/time/time.h"
#include "game/room_hub/lobby_main_connect.h"
#include "game/network/network_client_context.h"
#include "game/network/photon_manager.h"
#include "game/network/photon_sync_id.h"
#include "game/network/photon_sync_loader.h"

using Project::Networking::LobbyMainConnect;
using Project::Networking::NetworkClientContext;
using Project::Networking::PhotonManager;
using Project::Networking::PhotonSyncId;
using Project::Networking::PhotonSyncLoader;

namespace {
// What the local spawn reports, kept apart from the routine's frame: the model may arrive after
// the routine was stopped.
struct LocalSpawn {
  engine::Ref<engine::SceneObject> object;
};

// The toy under `syncId` once it is ready for the lift: the local spawn offline (nothing will
// ever bind it, this copy is the only one), else the copy whose loader a connector has bound.
engine::SceneObject* ReadyToy(int32_t syncId, const LocalSpawn* local) {
  if (local) return local->object.get();
  PhotonSyncId* id = PhotonSyncId::Find(syncId);
  if (!id || !id->gameObject()) return nullptr;
  PhotonSyncLoader* loader = id->GetComponent<PhotonSyncLoader>();
  return loader && loader->isReady() ? id->gameObject() : nullptr;
}
}  // namespace

engine::Routine ToyObj::ToyThrowItem::Create(CreatedCallback onCreated, int32_t newSyncId, bool isMine,
                                             engine::Vector3 position, engine::Quaternion rotation) {
  // Everything the routine needs is taken now: the item may be gone before the toy arrives.
  const ToyObj* entry = toy;
  const CollectType kind = type;
  if (!entry) {
    if (onCreated) onCreated(nullptr);
    co_return;
  }
  const std::shared_ptr<NetworkClientContext> context = NetworkClientContext::CurrentShared();
  const engine::Vector3 at = position + rotation * entry->appearPosition;
  const engine::Quaternion spawnRotation = rotation * engine::Quaternion::Euler(entry->appearRotation);

  // Outside a room nothing could make the networked copy, so the toy is made here as well.
  LobbyMainConnect* room = LobbyMainConnect::instance();
  std::shared_ptr<LocalSpawn> local;
  if (!room || !PhotonManager::inRoom()) {
    local = std::make_shared<LocalSpawn>();
    entry->Spawn(
        [local, context, newSyncId](engine::SceneObject* object) {
          if (!object) return;
          NetworkClientContext::Scope scope(context);
          if (PhotonSyncLoader* loader = object->GetComponent<PhotonSyncLoader>()) loader->syncId(newSyncId);
          local->object = object;
        },
        at, spawnRotation);
  } else if (isMine) {
    room->CreateNetworkObject(kind, entry->id, newSyncId, at, spawnRotation);
  }
  // Not mine: the owner's client makes it, and it arrives here through its connector.

  // Real time: a paused game (time scale 0) must still give up on a toy that never comes.
  float waited = 0.0f;
  for (;;) {
    engine::SceneObject* ready = nullptr;
    {
      NetworkClientContext::Scope scope(context);
      ready = ReadyToy(newSyncId, local.get());
    }
    if (ready) {
      if (onCreated) onCreated(ready);
      co_return;
    }
    if (waited >= kCreateTimeout) break;
    co_await engine::NextFrame{};
    waited += engine::Time::unscaledDeltaTime();
  }
  if (onCreated) onCreated(nullptr);
}
