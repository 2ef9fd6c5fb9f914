#pragma once
// PhotonSyncChecker: the ownership test every networked thing asks before it acts. It wraps the
// view the tested object is bound to (or none). Without a network, a room or a bound view the
// local client drives the object (isMine, never isOther), so single play, offline rooms and
// objects not yet bound behave as owned; in a room with a bound view exactly one client has
// isMine and the others follow.
#include "engine/core/ref.h"
#include "game/network/network_view.h"

namespace Project::Networking {

class PhotonSyncChecker {
 public:
  PhotonSyncChecker() = default;
  explicit PhotonSyncChecker(NetworkView* view) : photonView_(view) {}

  NetworkView* photonView() const { return photonView_.get(); }
  void photonView(NetworkView* view) { photonView_ = view; }

  bool isConnected() const;
  bool inRoom() const;
  // This client is the room's master client.
  bool isMaster() const;
  // In a room with a bound view.
  bool isSync() const;
  bool isMine() const;
  bool isOther() const;
  // Bound, and the view's owner is the master client (false for a room object).
  bool isMasterClient() const;

  PhotonSyncChecker Clone() const { return PhotonSyncChecker(photonView()); }
  void Clone(const PhotonSyncChecker& other) { photonView_ = other.photonView_; }

 private:
  NetworkView* boundView() const;
  engine::Ref<NetworkView> photonView_;
};

}  // namespace Project::Networking
