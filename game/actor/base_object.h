#pragma once
// IngameObject::BaseObject: the base of every stage gimmick and field item that must behave the
// same on all clients of a room. It answers which client drives the object (the ownership test
// of the view its sync loader is bound to), runs named actions on every copy through the
// object's network facade (ActorSync), and takes the object out of play (owner only, unless
// forced), which frees a pooled object for its pool. An object that is not bound to the network
// counts as owned on every client, so offline every gimmick runs locally.
#include <cstdint>
#include <string_view>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/event.h"
#include "engine/core/ref.h"
#include "game/network/network_types.h"
#include "game/network/photon_sync_checker.h"
#include "game/network/sync_action_id.h"
#include "game/network/sync_loader_callback.h"

class ActorSync;
namespace Project::Networking {
class PhotonSyncLoader;
}

namespace IngameObject {

class BaseObject : public engine::Behaviour, public Project::Networking::ISyncLoaderCallback {
 public:
  using NetworkView = Project::Networking::NetworkView;
  using Player = Project::Networking::Player;
  using SyncActionId = Project::Networking::SyncActionId;
  using Value = Project::Networking::Value;

  engine::Event<BaseObject*> onDestroy;
  Project::Networking::PhotonSyncChecker syncChacker;

  // ---- ownership ----
  NetworkView* photonView() const { return syncChacker.photonView(); }
  bool inRoom() const { return syncChacker.inRoom(); }
  bool isSync() const { return syncChacker.isSync(); }
  virtual bool isMine() const { return syncChacker.isMine(); }
  bool isOhter() const { return syncChacker.isOther(); }
  ActorSync* sync();
  Project::Networking::PhotonSyncLoader* syncLoader();
  // A loader sits on this very object (its transform travels in its own stream).
  bool isSyncTransform();

  // ---- named actions ----
  // The id of `name` for this component (the same number on every client), registered on the
  // facade with `handler`.
  template <class F>
  void RegisterSyncAction(SyncActionId& id, std::string_view name, F&& handler);
  // Owner only: every copy runs it in the server's order.
  void RequestSyncAction(const SyncActionId& id, std::vector<Value> values = {});
  // Owner only: that member's copy runs it.
  void SendSyncAction(const Player* player, const SyncActionId& id, std::vector<Value> values = {});
  // On a copy another client owns: asks the owner to send it again.
  void RequestResendAction(const SyncActionId& id);
  // Asks to become the owner, once per binding or hand-over.
  void RequestOwnership();

  // ---- taking out of play ----
  virtual void Destroy() { Destroy(false); }
  void Destroy(bool isForce);
  virtual void OnPreDestroy() {}

  // ---- ISyncLoaderCallback ----
  void OnSyncStart(NetworkView* view) override;
  void OnSyncEnd() override;
  void OnSyncSwitchOwner(NetworkView* view) override;
  void OnSyncPlayerEntered(const Player& player) override { (void)player; }
  virtual void OnRecvResendAction(SyncActionId& id) { (void)id; }

 protected:
  BaseObject() = default;

 private:
  engine::Ref<ActorSync> _sync;
  engine::Ref<Project::Networking::PhotonSyncLoader> _syncLoader;
  bool _syncLoaderLoaded = false;
  int32_t _isSyncTransform = -1;
  bool _isRequestOwnershiped = false;
};

}  // namespace IngameObject

#include "game/actor/actor_sync.h"

template <class F>
void IngameObject::BaseObject::RegisterSyncAction(SyncActionId& id, std::string_view name, F&& handler) {
  ActorSync* facade = sync();
  id = SyncActionId(transform(), name, facade->transform());
  facade->RegisterSyncAction(std::forward<F>(handler), id);
}
