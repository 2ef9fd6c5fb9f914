/*
 * Answers ownership questions about a view by combining its binding with the room state of the
 * client it belongs to. Room queries run inside that client's context, and a view that is set but
 * not bound counts as no view. isMine and isOther are exact opposites, so one of them holds in any
 * state.
 */
#include "game/network/photon_sync_checker.h"

#include "game/network/photon_manager.h"

namespace Project::Networking {

namespace {
template <class F>
auto InClientOf(const NetworkView* view, F&& f) {
  PhotonManager* m = view ? view->manager() : nullptr;
  NetworkClientContext::Scope scope(m ? m->context() : nullptr);
  return f();
}
}  // namespace

NetworkView* PhotonSyncChecker::boundView() const {
  NetworkView* v = photonView_.get();
  return v && v->isBound() ? v : nullptr;
}

bool PhotonSyncChecker::isConnected() const {
  return InClientOf(photonView(), [] { return PhotonManager::isConnected(); });
}
bool PhotonSyncChecker::inRoom() const { return InClientOf(photonView(), [] { return PhotonManager::inRoom(); }); }
bool PhotonSyncChecker::isMaster() const { return InClientOf(photonView(), [] { return PhotonManager::isMaster(); }); }

bool PhotonSyncChecker::isSync() const { return boundView() && inRoom(); }

bool PhotonSyncChecker::isMine() const { return !isSync() || boundView()->isMine(); }

bool PhotonSyncChecker::isOther() const { return isSync() && !boundView()->isMine(); }

bool PhotonSyncChecker::isMasterClient() const {
  if (!isSync()) return false;
  NetworkView* v = boundView();
  const int owner = v->ownerActorNumber();
  return InClientOf(v, [owner] {
    const Player* master = PhotonManager::masterPlayer();
    // An owner of 0 is rejected first, so a view without an owning player never matches the
    // master.
    return owner != 0 && master && master->actorNumber == owner;
  });
}

}  // namespace Project::Networking
