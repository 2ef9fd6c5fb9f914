#pragma once
// PhotonSyncConnector: the networked end of a synchronised object, on a network template with
// the streams the object needs (the named-action transport PhotonSyncMessage, and later the
// transform and animator streams). Every client has a copy; each copy finds its local object by
// sync id (PhotonSyncLoader) and binds the facade (ISyncFacade), the transport and the ISyncConnector
// components to it.
//
// States: empty (currentSyncId 0) -> pending (an id is set, its loader not found yet; retried
// once per frame for `timeout` seconds) -> bound (isSynced) -> empty again after
// "OnRpcSyncEnd", the time-out or the view's destruction. Empty connectors with a pool key wait
// in the pool "sync" for the master to reuse them.
//
// Objects made from the catalogue while playing (a thrown toy) travel as "OnRpcSpawnObject":
// every client makes the object itself and the connector binds it.
#include <cstdint>
#include <optional>
#include <string>

#include "engine/core/fields.h"
#include "engine/core/ref.h"
#include "game/network/photon_object.h"
#include "game/playerdata/collect_type.h"

class PoolPrefabDepot;

namespace Project::Networking {

class PhotonSyncLoader;

class PhotonSyncConnector : public PhotonObject {
 public:
  static constexpr const char* kSpawnObject = "OnRpcSpawnObject";
  static constexpr const char* kSyncStart = "OnRpcSyncStart";
  static constexpr const char* kSyncEnd = "OnRpcSyncEnd";
  static constexpr const char* kPoolName = "sync";
  static constexpr float kTimeout = 10.0f;

  // ---- designer fields ----
  // The catalogue name under which idle connectors of this template wait in the pool; empty:
  // never pooled.
  std::string poolKey;
  // Destroy the connector when its recorded owner leaves the room.
  bool isDeleteWhenOwnerLeaves = false;

  // ---- state ----
  // The sync id of the local object served or waited for; 0 when empty.
  int32_t currentSyncId = 0;
  engine::Ref<PhotonSyncLoader> currentSyncLoader;
  // Seconds spent waiting for the loader since the last start.
  float syncTime = 0.0f;
  std::string defaultName;
  // The catalogue entry this connector made its object from, and whether it did.
  CollectType collectType = CollectType::Unknown;
  std::string collectId;
  bool isSpaned = false;
  bool isPooled = false;

  bool isSynced() const { return isSynced_; }
  static float timeout() { return kTimeout; }
  bool IsEmpty() const { return currentSyncId == 0; }
  const std::string& DefaultName() const;

  // The content path of a network template by its catalogue name; none when the catalogue has
  // no such template.
  static std::optional<std::string> TemplatePath(const std::string& templateName);
  // In the pool "sync": the first connector of that template, of this client, that is empty.
  static PhotonSyncConnector* GetCashedEmptyConnector(const std::string& templateName);

  // ---- calls ----
  void RpcSpawnObject(CollectType kind, const std::string& itemId, int32_t newSyncId);
  void RpcSyncStart(int32_t syncId);
  void RpcSyncEnd();
  void RpcSyncRemove() { RpcSyncEnd(); }

  // ---- PhotonObject ----
  void RegisterRpcs(RpcMethods& methods) override;
  void OnViewPreDestroy(NetworkView& rootView) override;
  void OnViewOwnerChanged(const Player* newOwner, const Player* previousOwner) override;
  void OnPlayerEntered(const Player& player) override;
  void OnPlayerLeft(const Player& player) override;

  // ---- lifecycle ----
  void Awake() override;
  void Update() override;
  void OnDestroy() override;
  void VisitFields(engine::FieldVisitor& v) override;

  // ---- handlers (public for the room's own calls and for tests) ----
  void OnRpcSpawnObject(CollectType kind, const std::string& itemId, int32_t newSyncId);
  void OnRpcSyncStart(int32_t syncId);
  void OnRpcSyncEnd();

 private:
  void TryBind();
  void Bind(PhotonSyncLoader& loader);
  void Unbind();
  // Starts waiting for the loader of `syncId` (letting go of a bound object first).
  void BeginWait(int32_t syncId);
  // Calls about this connector's binding come from whoever drives the view: its controller, its
  // owner or the master client; anything else is a peer out of turn.
  bool IsTrustedSender(int32_t sender) const;
  void AddPool();
  void RemovePool();

  bool isSynced_ = false;
  engine::Ref<PoolPrefabDepot> pool_;
  engine::Ref<engine::SceneObject> poolTemplate_;
};

}  // namespace Project::Networking
