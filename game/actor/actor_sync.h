#pragma once
// ActorSync: the network facade of an actor or a networked stage object, on the object's root.
// It answers who owns the object (isMine / isOther / isSync), asks for ownership, and carries
// the object's named synchronised actions: handlers registered under a SyncActionId on every
// copy, requested by one copy and run on all of them. The sync connector binds it to its view
// (ConnectNetwork) and lets go again; while unbound (offline, menus, not yet bound) the local
// copy counts as the owner and requests run here at once, so game code is the same either way.
#include <memory>
#include <utility>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/ref.h"
#include "engine/time/routine.h"
#include "game/network/network_types.h"
#include "game/network/photon_sync_action.h"
#include "game/network/photon_sync_checker.h"
#include "game/network/sync_action_id.h"
#include "game/network/sync_facade.h"
#include "game/network/sync_loader_callback.h"

namespace Project::Networking {
class NetworkClientContext;
}

class ActorSync : public engine::Behaviour,
                  public Project::Networking::ISyncLoaderCallback,
                  public Project::Networking::ISyncFacade {
 public:
  using NetworkView = Project::Networking::NetworkView;
  using PhotonSyncAction = Project::Networking::PhotonSyncAction;
  using SyncActionId = Project::Networking::SyncActionId;
  using Value = Project::Networking::Value;
  using Player = Project::Networking::Player;

  // Holds the bound view and answers the ownership tests.
  Project::Networking::PhotonSyncChecker syncChecker;

  // ---- ownership and binding ----
  NetworkView* photonView() const { return syncChecker.photonView(); }
  void photonView(NetworkView* view) { syncChecker.photonView(view); }
  bool isConnected() const { return syncChecker.isConnected(); }
  bool isSync() const { return syncChecker.isSync(); }
  bool isMine() const { return syncChecker.isMine(); }
  bool isOther() const { return syncChecker.isOther(); }
  // Binds `view` (or none) when it is not the bound one, and re-points the action messenger.
  void ConnectNetwork(NetworkView* view) override;
  // Created (or found on this object) on first use; registrations survive every rebinding.
  PhotonSyncAction* syncAction() override;
  void ResetSyncAction();
  // Asks for the bound view; before the binding, asks once it is bound (when another client
  // owns it then).
  void RequestOwnership();

  // ---- named actions ----
  // Handlers take nothing, one Value, two Values or the whole value list.
  template <class F>
  void RegisterSyncAction(F&& handler, SyncActionId& id) {
    syncAction()->RegisterAction(std::forward<F>(handler), id);
  }
  void UnregisterSyncAction(SyncActionId& id);
  bool ContainsSyncAction(const SyncActionId& id) const;
  // Every copy runs it in the server's order, this one too (only when the server returns it).
  void RequestSyncAction(const SyncActionId& id, std::vector<Value> values = {});
  // This copy runs it at once, the others when the message arrives.
  void RequestFastSyncAction(const SyncActionId& id, std::vector<Value> values = {});
  // Only that player's copy; nothing when the object is not networked.
  void SendSyncAction(const Player* player, const SyncActionId& id, std::vector<Value> values = {});
  // On a copy another client owns: asks the owner to send the action again.
  void RequestResendAction(const SyncActionId& id);

  // ---- ISyncLoaderCallback ----
  void OnSyncStart(NetworkView* view) override { ConnectNetwork(view); }
  void OnSyncEnd() override { ConnectNetwork(nullptr); }
  void OnSyncSwitchOwner(NetworkView* view) override { ConnectNetwork(view); }
  void OnSyncPlayerEntered(const Player& player) override { (void)player; }

 private:
  engine::Routine WaitAndRequestOwnership(std::shared_ptr<Project::Networking::NetworkClientContext> context);
  static void RequestOwnershipOf(NetworkView* view, bool keepOwnMotion);

  engine::Ref<PhotonSyncAction> _syncAction;
  engine::RoutineHandle ownershipWait_;
};
