#pragma once
// PhotonObject: the base of every component on a networked object (actor link, sync connector,
// sync message, transform, animator and dictionary streams). It answers the ownership
// questions, sends the game's remote calls only while the access layer allows them
// (PhotonManager::CanUseRpc), hands ownership on, destroys its object the right way, and
// follows owner changes. While enabled it also receives the room callbacks
// (svc::net::ClientCallbacks) of the client that made its view.
//
// The view is the NetworkView on the component's object (or the nearest parent that has one).
// Derived classes that override a lifecycle step or hook call the base's exactly as the base
// would have run.
#include <optional>
#include <string>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/ref.h"
#include "game/network/network_types.h"
#include "game/network/network_view.h"
#include "services/net/client.h"

namespace Project::Networking {

class PhotonManager;

class PhotonObject : public engine::Behaviour, public svc::net::ClientCallbacks {
 public:
  ~PhotonObject() override;

  // The view's owner as last seen (set on enable and by owner changes, cleared on disable).
  std::optional<Player> currentOwner;
  // Set once this component destroyed its object or was destroyed.
  bool destoryed = false;

  // ---- queries (those of PhotonManager, for the client that made this view) ----
  bool isConnected() const;
  bool isMaster() const;
  bool inRoom() const;
  bool isMessageQueueRunning() const;
  bool CanUseRpc() const;
  // In a room and bound to a view.
  bool isSync() const;
  bool isMine() const;
  // Not networked here, or this client's: true offline and outside rooms.
  bool isSelf() const;
  bool isOther() const;
  // The owner's user id, the master's for a room object, "" without a view.
  std::string ownerUserId() const;
  // The view on this object (bound or not), or nullptr.
  NetworkView* photonView() const;

  // ---- operations ----
  // Sends while CanUseRpc holds and the view is bound; otherwise drops it. True when sent.
  bool RPC(const std::string& methodName, RpcTarget target, std::vector<Value> parameters = {});
  bool RPC(const std::string& methodName, const Player* player, std::vector<Value> parameters = {});
  // Takes the view over when another client controls it.
  void RequestOwnership();
  // Hands the view to that actor unless it already owns it.
  void TransferOwnership(int newOwnerId);
  // Destroys this component's object at most once: locally when the dispatch is paused or the
  // copy is not networked here, else over the network (the copies go with it); never from
  // another client's copy.
  void Destroy();

  // ---- lifecycle and hooks ----
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;
  // Just before the service destroys the view's object (on every client). Nothing by default.
  virtual void OnViewPreDestroy(NetworkView& rootView);
  // The view's controlling player changed; the base records the new one in currentOwner.
  virtual void OnViewOwnerChanged(const Player* newOwner, const Player* previousOwner);
  // The remote calls this component answers; registered when its view is bound.
  virtual void RegisterRpcs(RpcMethods& methods) { (void)methods; }

 protected:
  PhotonObject() = default;
  // The manager whose client made the view, else the current one (may be nullptr).
  PhotonManager* manager() const;
  // Bound view only.
  svc::net::NetView* boundView() const;

 private:
  friend class NetworkView;
  void AttachView();
  void DetachView();

  mutable engine::Ref<NetworkView> viewCache_;
  engine::Ref<NetworkView> attachedView_;
  engine::Ref<PhotonManager> callbackHost_;
};

}  // namespace Project::Networking
