/*
 * Ties a scene object to the network view found on it or above it, and answers ownership
 * questions, sends remote calls and destroys the object through that view's client. Queries run
 * under the context of the manager that made the view, so several clients can share one process.
 * Enabling registers the object for the client's callbacks and attaches it to a bound view as
 * listener; disabling undoes both. Almost everything tolerates a view that is absent or not yet
 * bound.
 */
#include "game/network/photon_object.h"

#include "engine/core/object_api.h"
#include "game/network/network_client_context.h"
#include "game/network/photon_manager.h"

namespace Project::Networking {

namespace {
// Runs `f` with the statics of the client that made `view` (the current ones without a view).
template <class F>
auto InClientOf(const NetworkView* view, F&& f) {
  PhotonManager* m = view ? view->manager() : nullptr;
  // The scope must outlive the call of f, since the manager's statics read whichever context is
  // current.
  NetworkClientContext::Scope scope(m ? m->context() : nullptr);
  return f();
}
}  // namespace

PhotonObject::~PhotonObject() {
  if (PhotonManager* m = callbackHost_.get())
    if (svc::net::Client* c = m->client()) c->RemoveCallbackTarget(this);
}

NetworkView* PhotonObject::photonView() const {
  // Only a successful lookup is kept; while no view is found, each call searches again.
  if (!viewCache_ && gameObject()) viewCache_ = GetComponentInParent<NetworkView>(true);
  return viewCache_.get();
}

svc::net::NetView* PhotonObject::boundView() const {
  NetworkView* nv = photonView();
  return nv ? nv->netView() : nullptr;
}

PhotonManager* PhotonObject::manager() const {
  NetworkView* nv = photonView();
  if (nv && nv->manager()) return nv->manager();
  return PhotonManager::instance();
}

// ---- queries ----

bool PhotonObject::isConnected() const { return InClientOf(photonView(), [] { return PhotonManager::isConnected(); }); }
bool PhotonObject::isMaster() const { return InClientOf(photonView(), [] { return PhotonManager::isMaster(); }); }
bool PhotonObject::inRoom() const { return InClientOf(photonView(), [] { return PhotonManager::inRoom(); }); }
bool PhotonObject::isMessageQueueRunning() const {
  return InClientOf(photonView(), [] { return PhotonManager::isMessageQueueRunning(); });
}
bool PhotonObject::CanUseRpc() const { return InClientOf(photonView(), [] { return PhotonManager::CanUseRpc(); }); }

bool PhotonObject::isSync() const { return inRoom() && boundView() != nullptr; }

bool PhotonObject::isMine() const {
  svc::net::NetView* v = boundView();
  // isSync() is tested first because v is null for an unbound view.
  return isSync() && v->isMine();
}

bool PhotonObject::isSelf() const {
  // Outside a room or without a bound view the object counts as its own: isSelf() is true while
  // isMine() and isOther() are both false.
  if (!isSync()) return true;
  return boundView()->isMine();
}

bool PhotonObject::isOther() const {
  svc::net::NetView* v = boundView();
  return isSync() && !v->isMine();
}

std::string PhotonObject::ownerUserId() const {
  svc::net::NetView* v = boundView();
  if (!v) return "";
  return InClientOf(photonView(), [v] {
    // Owner 0, or an owner the client no longer finds, falls back to the master client.
    const Player* owner = v->ownerActor() != 0 ? v->client().GetPlayer(v->ownerActor()) : nullptr;
    return PhotonManager::GetUserId(owner ? owner : v->client().masterClient());
  });
}

// ---- operations ----

bool PhotonObject::RPC(const std::string& methodName, RpcTarget target, std::vector<Value> parameters) {
  svc::net::NetView* v = boundView();
  // False here means nothing was sent: there is no bound view, or the remote-call gate is closed.
  if (!v || !CanUseRpc()) return false;
  return v->client().Rpc(v->id(), methodName, target, std::move(parameters));
}

bool PhotonObject::RPC(const std::string& methodName, const Player* player, std::vector<Value> parameters) {
  svc::net::NetView* v = boundView();
  if (!v || !player || !CanUseRpc()) return false;
  return v->client().RpcToPlayer(v->id(), methodName, player->actorNumber, std::move(parameters));
}

void PhotonObject::RequestOwnership() {
  // isOther() implies a bound view, so v needs no null check below.
  if (!isOther()) return;
  svc::net::NetView* v = boundView();
  v->client().RequestOwnership(v->id());
}

void PhotonObject::TransferOwnership(int newOwnerId) {
  svc::net::NetView* v = boundView();
  if (!v || v->ownerActor() == newOwnerId) return;
  v->client().TransferOwnership(v->id(), newOwnerId);
}

void PhotonObject::Destroy() {
  if (destoryed || isOther()) return;
  // With another client's objects ruled out above, !isMine() means not synchronised. That case,
  // and a paused queue even for an owned object, removes only the local object.
  if (!isMessageQueueRunning() || !isMine()) {
    destoryed = true;
    engine::Destroy(gameObject());
    return;
  }
  NetworkView* nv = photonView();
  svc::net::NetView* v = boundView();
  // Returns before the flag is set, so a call made once the object is active again can still
  // destroy it.
  if (!nv->gameObject()->activeInHierarchy()) return;
  // Set before the request, so a repeated call stops at the first check.
  destoryed = true;
  v->client().Destroy(v->id());
}

// ---- lifecycle and hooks ----

void PhotonObject::OnEnable() {
  // Before the view is bound this may be the current instance; AttachView() moves the registration
  // if another manager made the view.
  if (PhotonManager* m = manager(); m && m->client()) {
    m->client()->AddCallbackTarget(this);
    callbackHost_ = m;
  }
  if (boundView()) AttachView();
}

void PhotonObject::OnDisable() {
  DetachView();
  currentOwner.reset();
  if (PhotonManager* m = callbackHost_.get())
    if (svc::net::Client* c = m->client()) c->RemoveCallbackTarget(this);
  callbackHost_ = nullptr;
}

void PhotonObject::OnDestroy() { destoryed = true; }

void PhotonObject::OnViewPreDestroy(NetworkView& rootView) { (void)rootView; }

void PhotonObject::OnViewOwnerChanged(const Player* newOwner, const Player* previousOwner) {
  (void)previousOwner;
  if (newOwner) currentOwner = *newOwner;
  else currentOwner.reset();
}

void PhotonObject::AttachView() {
  NetworkView* nv = photonView();
  if (!nv || !nv->isBound()) return;
  // Attaching again to the same view adds no second listener but still refreshes currentOwner
  // below.
  if (attachedView_.get() != nv) {
    DetachView();
    nv->AddListener(this);
    attachedView_ = nv;
  }
  if (const Player* owner = nv->Owner()) currentOwner = *owner;
  else currentOwner.reset();
  // Room callbacks come from the client that made the view.
  PhotonManager* m = nv->manager();
  if (m && m->client() && callbackHost_.get() != m) {
    // Leaves the old client before joining the new one, so callbacks don't arrive from both.
    if (PhotonManager* old = callbackHost_.get())
      if (svc::net::Client* c = old->client()) c->RemoveCallbackTarget(this);
    m->client()->AddCallbackTarget(this);
    callbackHost_ = m;
  }
}

void PhotonObject::DetachView() {
  if (NetworkView* nv = attachedView_.get()) nv->RemoveListener(this);
  attachedView_ = nullptr;
}

}  // namespace Project::Networking
