#include "game/actor/actor_sync.h"

#include "engine/core/component_registry.h"
#include "engine/core/scene_object.h"
#include "game/network/network_client_context.h"
#include "game/network/network_view.h"
#include "game/network/photon_manager.h"
#include "game/network/photon_sync_message.h"
#include "game/network/photon_sync_transform.h"

ENGINE_REGISTER_COMPONENT(ActorSync, "ActorSync");

using Project::Networking::NetworkClientContext;
using Project::Networking::PhotonManager;
using Project::Networking::PhotonSyncMessage;

// The connectors of game/network bind this facade: they add it to a local object without one.
namespace {
const bool kFacadeForConnectors = (Project::Networking::ISyncFacade::add = [](engine::SceneObject* localObject)
                                       -> Project::Networking::ISyncFacade* {
  return localObject->AddComponent<ActorSync>();
}, true);
}  // namespace

// ---- ownership and binding ----

void ActorSync::ConnectNetwork(NetworkView* view) {
  // The same view again keeps the messenger (and whatever it is sending) as it is.
  if (syncChecker.photonView() == view) return;
  syncChecker.photonView(view);
  ResetSyncAction();
}

ActorSync::PhotonSyncAction* ActorSync::syncAction() {
  if (!_syncAction) ResetSyncAction();
  return _syncAction.get();
}

void ActorSync::ResetSyncAction() {
  if (!_syncAction) {
    PhotonSyncAction* own = GetComponent<PhotonSyncAction>();
    _syncAction = own ? own : gameObject()->AddComponent<PhotonSyncAction>();
  }
  NetworkView* view = syncChecker.photonView();
  _syncAction->messenger(view ? view->GetComponent<PhotonSyncMessage>() : nullptr);
}

void ActorSync::RequestOwnership() {
  if (!PhotonManager::hasInstance() || !isConnected()) return;
  if (!isSync()) {
    // Not bound yet: ask once the connector has bound us, if another client owns it then.
    if (!ownershipWait_.running()) ownershipWait_ = StartRoutine(WaitAndRequestOwnership(NetworkClientContext::CurrentShared()));
    return;
  }
  if (isOther()) RequestOwnershipOf(photonView(), true);
}

engine::Routine ActorSync::WaitAndRequestOwnership(std::shared_ptr<NetworkClientContext> context) {
  for (;;) {
    co_await engine::NextFrame{};
    bool finished = false;
    {
      // Unbound, the checker answers for the client that asked.
      NetworkClientContext::Scope scope(context);
      if (!isConnected()) {
        finished = true;
      } else if (isSync()) {
        // The deferred request keeps no own motion: the object was never ours to move.
        if (isOther()) RequestOwnershipOf(photonView(), false);
        finished = true;
      }
    }
    if (finished) co_return;
  }
}

void ActorSync::RequestOwnershipOf(NetworkView* view, bool keepOwnMotion) {
  svc::net::NetView* v = view ? view->netView() : nullptr;
  if (!v) return;
  v->client().RequestOwnership(v->id());
  // Our own physics keeps the object until the hand-over arrives, so it does not jump back.
  if (!keepOwnMotion) return;
  if (auto* stream = view->GetComponent<Project::Networking::PhotonSyncTransform>()) stream->SetRequestOwnerTime(1);
}

// ---- named actions ----

void ActorSync::UnregisterSyncAction(SyncActionId& id) {
  if (PhotonSyncAction* a = _syncAction.get()) a->UnregisterAction(id);
}

bool ActorSync::ContainsSyncAction(const SyncActionId& id) const {
  const PhotonSyncAction* a = _syncAction.get();
  return a && a->ContainsAction(id);
}

void ActorSync::RequestSyncAction(const SyncActionId& id, std::vector<Value> values) {
  syncAction()->RequestAction(id, true, std::move(values));
}

void ActorSync::RequestFastSyncAction(const SyncActionId& id, std::vector<Value> values) {
  syncAction()->RequestAction(id, false, std::move(values));
}

void ActorSync::SendSyncAction(const Player* player, const SyncActionId& id, std::vector<Value> values) {
  syncAction()->SendAction(player, id, std::move(values));
}

void ActorSync::RequestResendAction(const SyncActionId& id) {
  if (!isOther()) return;
  syncAction()->RequestResendAction(photonView()->Controller(), id);
}
