#pragma once
// ActorNetConnector: the networked end of one participant's actor (human or computer), on the
// network template the room hub makes for each. On every client it finds or makes the local
// actor, dresses it from the participant's room entry, binds its body and animator to the state
// streams and its named actions to the view's transport, and turns a fixed set of the actor's
// own events into remote calls so that the other copies show the same landings, dives, climbs,
// finishes, failures, sit modes and faces. Only the view's controller sends; a copy applies a
// call only from that sender, and only once its actor is ready.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/event.h"
#include "engine/core/fields.h"
#include "engine/core/ref.h"
#include "engine/math/vector3.h"
#include "engine/time/routine.h"
#include "game/actor/actor_mover.h"
#include "game/network/photon_object.h"
#include "game/network/sync_connector.h"

class ActorController;

namespace Project::Networking {

class PhotonSyncTransform;

class ActorNetConnector : public PhotonObject, public ISyncConnector {
 public:
  static constexpr const char* kInitalize = "OnRpcActorInitalize";
  static constexpr const char* kInitalizeLobby = "OnRpcActorInitalizeLobby";
  static constexpr const char* kTestNpc = "OnRpcTestNpc";
  static constexpr const char* kMoverLanding = "OnRpcMoverLanding";
  static constexpr const char* kMoverDiveState = "OnRpcMoverDiveState";
  static constexpr const char* kMoverClimbState = "OnRpcMoverClimbState";
  static constexpr const char* kChangeRunning = "OnRpcActorChangeRunning";
  static constexpr const char* kChangeThinking = "OnRpcActorChangeThinking";
  static constexpr const char* kFinished = "OnRpcActorFinished";
  static constexpr const char* kFailure = "OnRpcActorFailure";
  static constexpr const char* kMoverRampage = "OnRpcMoverRampage";
  static constexpr const char* kMoverParalysis = "OnRpcMoverParalysis";
  static constexpr const char* kAnimSitMode = "OnRpcAnimSitMode";
  static constexpr const char* kFaceChangeIndex = "OnRpcFaceChangeIndex";

  // ---- designer fields ----
  // The actor template made when no actor of the user exists yet ("actors/Player").
  std::string actorTemplate;

  // ---- state ----
  engine::Ref<ActorController> instanceTarget;
  std::string currentUserId;
  bool autoDelete = true;
  engine::Ref<PhotonSyncTransform> syncTransform;

  // Every enabled connector, in order of enabling.
  static std::vector<engine::Ref<ActorNetConnector>>& instancedList();
  static ActorNetConnector* Find(const std::string& userId);

  // ---- creation calls (the owner, right after network instantiation; buffered) ----
  void RpcInitalize(const std::string& photonUserId);
  void RpcInitalizeLobby(const std::string& photonUserId);
  void RpcTestNpc(const std::string& skinId, int cpuLevel, int32_t syncId);

  // ---- ISyncConnector ----
  void OnSyncStart(engine::SceneObject* syncTarget) override;
  void OnSyncEnd(engine::SceneObject* syncTarget) override;

  // ---- PhotonObject ----
  void RegisterRpcs(RpcMethods& methods) override;
  void OnViewPreDestroy(NetworkView& rootView) override;
  void OnViewOwnerChanged(const Player* newOwner, const Player* previousOwner) override;

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void VisitFields(engine::FieldVisitor& v) override;

 private:
  void OnRpcActorInitalize(const std::string& userId);
  engine::Routine InitalizeLobby(std::string userId);
  void OnRpcTestNpc(const std::string& skinId, int cpuLevel, int32_t syncId);
  ActorController* MakeActor();
  // withPose: the transform stream follows the actor too (every link but the party figures').
  void Bind(ActorController* actor, bool withPose = true);
  // A call from anyone but the view's controller (for a creation call: the view's creator) is
  // refused (logged), as is one before the bound actor is ready.
  bool Accepts(const char* method, const svc::net::RpcInfo& info, bool isCreation) const;
  bool isReady() const;
  // Sends to the other copies from the owner's copy only.
  void Relay(const char* method, std::vector<Value> values = {});

  // Relays of the bound actor's events.
  void Face_onChangeIndex(int index);
  void SkinLoader_onLoadComplated();
  void Mover_onRampage(bool escaped);
  void Mover_onParalysis(bool enable);
  void Mover_onMoveNext(engine::Vector3 position);
  void Mover_onLanding(bool isImpact);
  void Mover_onChangeDiveState(ActorMover::DiveState state);
  void Mover_onChangeClimbState(ActorMover::ClimbState state);
  void Animation_onSitModeChanged(int mode);
  void Actor_onFailure(ActorController* actor, int failureType);
  void Actor_onFinished(ActorController* actor);
  void Actor_onChangeRunning(bool isOn);
  void Actor_onChangeThinking(bool enable);
  void SyncTransform_onSynced();
  void Subscribe(ActorController* actor);
  void Unsubscribe(ActorController* actor);

  std::vector<engine::EventToken> tokens_;
  engine::EventToken syncedToken_;
};

}  // namespace Project::Networking
