#pragma once
// PhotonSyncLoader: the local end of a synchronised object (a stage gimmick, a projectile, a
// thrown toy). The object itself is not networked: a connector (PhotonSyncConnector on a network
// template) finds it by its sync id on every client and binds to it. The master client makes
// the connectors for loaders that ask for one (connectRequest, from autoConnect); objects made
// from the catalogue while playing are bound by the connector that made them. The loader tells
// the object's ISyncLoaderCallback components (and those under addSyncTarget) when the binding
// starts, ends or changes hands.
#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/behaviour.h"
#include "engine/core/fields.h"
#include "engine/core/ref.h"
#include "engine/math/quaternion.h"
#include "engine/math/vector3.h"
#include "game/core/pool_depot.h"
#include "game/network/network_types.h"
#include "game/network/photon_sync_checker.h"

namespace Project::Networking {

class NetworkClientContext;
class NetworkView;
class PhotonSyncConnector;
class PhotonSyncId;

class PhotonSyncLoader : public engine::Behaviour, public IPoolDepot {
 public:
  // ---- designer fields ----
  // The connector's name among the catalogue's network templates.
  std::string photonConnectName;
  // Ask for a connector when the object starts and whenever a pool hands it out.
  bool autoConnect = true;
  // Give pooled connectors back on disconnect (else the connector is destroyed with the binding).
  bool pooing = true;
  // A second object whose components (children included) hear of sync start and end too.
  engine::Ref<engine::SceneObject> addSyncTarget;
  // Actor number of the player who shall own the next connector; 0 keeps it the master's.
  // Used once, then reset.
  int32_t ownerId = 0;

  // Holds the bound connector's view.
  PhotonSyncChecker syncChecker;

  NetworkView* photonView() const { return syncChecker.photonView(); }
  // Bound and usable.
  bool isReady() const { return isReady_; }
  // A connector is wanted.
  bool connectRequest() const { return connectRequest_; }
  void connectRequest(bool value) { connectRequest_ = value; }
  // A connector was made for this loader or is bound to it.
  bool isSynced() const { return isSynced_; }
  // The value of the object's PhotonSyncId (added when missing).
  int32_t syncId();
  void syncId(int32_t value);

  // An idle pooled connector of that name moved into place, else a new room object made from
  // the template of that name (master only: room objects are the master's).
  static PhotonSyncConnector* Spawn(const std::string& templateName, engine::Vector3 position,
                                    engine::Quaternion rotation);
  static PhotonSyncLoader* FindLoader(int32_t syncId);

  // Master only: makes (or reuses) a connector for this loader and announces its sync id.
  void Connect();
  // Gives the connector back (pooled) or destroys it, when this client drives the binding.
  void Disconnect();

  // ---- the connector's notices ----
  void OnSyncStart(NetworkView* view);
  void OnSyncEnd();
  void OnSyncSwitchOwner(NetworkView* view);
  void OnSyncPlayerEntered(const Player& player);

  // ---- lifecycle ----
  void OnSpawn() override;
  void Awake() override;
  void Start() override;
  void Update() override;
  void OnDisable() override;
  void OnDestroy() override;
  void VisitFields(engine::FieldVisitor& v) override;

 private:
  PhotonSyncId* SyncIdComponent();
  // The client this loader's object belongs to (the one current when it was made or given its
  // id); the default client in a game process.
  std::shared_ptr<NetworkClientContext> home() const;

  bool isReady_ = false;
  bool connectRequest_ = false;
  bool isSynced_ = false;
  std::weak_ptr<NetworkClientContext> home_;
};

}  // namespace Project::Networking
