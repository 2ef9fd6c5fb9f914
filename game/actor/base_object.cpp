/*
 * Links a stage object to the network through two helpers: its own checker, which the loader
 * callbacks keep on the current view, and the shared ActorSync facade, found or created on first
 * use. Action requests test ownership with the checker and then go out through the facade. Each
 * bind, unbind or owner switch also allows a new ownership request.
 */
#include "game/actor/base_object.h"

#include "engine/core/scene_object.h"
#include "game/actor/actor_sync.h"
#include "game/network/photon_sync_loader.h"

namespace IngameObject {

using Project::Networking::PhotonSyncLoader;

PhotonSyncLoader* BaseObject::syncLoader() {
  // A separate flag records the search, because null is a valid result and must not start the
  // search again on every call.
  if (!_syncLoaderLoaded) {
    _syncLoaderLoaded = true;
    _syncLoader = GetComponentInParent<PhotonSyncLoader>(true);
  }
  return _syncLoader.get();
}

bool BaseObject::isSyncTransform() {
  // -1 means not looked up yet; afterwards 0 or 1 is kept for good.
  if (_isSyncTransform < 0) _isSyncTransform = GetComponent<PhotonSyncLoader>() ? 1 : 0;
  return _isSyncTransform == 1;
}

ActorSync* BaseObject::sync() {
  if (_sync) return _sync.get();
  if (PhotonSyncLoader* loader = syncLoader()) {
    // The facade lives on the loader's object, so all objects under one loader share it.
    ActorSync* found = loader->GetComponent<ActorSync>();
    if (!found) {
      found = loader->gameObject()->AddComponent<ActorSync>();
      // A facade created here takes the loader's present view at once instead of waiting for the
      // next callback.
      found->ConnectNetwork(loader->photonView());
    }
    _sync = found;
  } else {
    // Never bound: its actions run here only.
    ActorSync* found = GetComponent<ActorSync>();
    _sync = found ? found : gameObject()->AddComponent<ActorSync>();
  }
  return _sync.get();
}

void BaseObject::RequestSyncAction(const SyncActionId& id, std::vector<Value> values) {
  ActorSync* facade = sync();
  if (!facade || !syncChacker.isMine()) return;
  facade->RequestSyncAction(id, std::move(values));
}

void BaseObject::SendSyncAction(const Player* player, const SyncActionId& id, std::vector<Value> values) {
  ActorSync* facade = sync();
  if (!facade || !syncChacker.isMine()) return;
  facade->SendSyncAction(player, id, std::move(values));
}

void BaseObject::RequestResendAction(const SyncActionId& id) {
  ActorSync* facade = sync();
  if (facade && facade->isOther()) facade->RequestResendAction(id);
}

void BaseObject::RequestOwnership() {
  ActorSync* facade = sync();
  // An unbound object counts as owned, so it never asks. The flag stops repeated calls from
  // sending a request each time while the answer is pending.
  if (!facade || facade->isMine() || _isRequestOwnershiped) return;
  facade->RequestOwnership();
  _isRequestOwnershiped = true;
}

void BaseObject::Destroy(bool isForce) {
  engine::SceneObject* obj = gameObject();
  // An inactive object is already out of play, so a second call does not notify again.
  if (!obj->activeSelf()) return;
  if (!syncChacker.isMine() && !isForce) return;
  // Every BaseObject on this object is told, not just this one, and before the switch-off, so
  // handlers still find it active.
  for (BaseObject* c : obj->GetComponents<BaseObject>()) {
    c->OnPreDestroy();
    c->onDestroy.Invoke(c);
  }
  obj->SetActive(false);
}

void BaseObject::OnSyncStart(NetworkView* view) {
  // The view is set first, so ownership tests made from here on use the new binding.
  syncChacker.photonView(view);
  _isRequestOwnershiped = false;
  if (ActorSync* facade = sync())
    facade->syncAction()->onRecvResendAction = [this](SyncActionId& id) { OnRecvResendAction(id); };
}

void BaseObject::OnSyncEnd() {
  syncChacker.photonView(nullptr);
  _isRequestOwnershiped = false;
}

void BaseObject::OnSyncSwitchOwner(NetworkView* view) {
  syncChacker.photonView(view);
  _isRequestOwnershiped = false;
}

}  // namespace IngameObject
