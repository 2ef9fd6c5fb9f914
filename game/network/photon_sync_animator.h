#pragma once
// PhotonSyncAnimator: keeps one local animator in step across clients. It sits on a networked
// object (an actor's network object or a gimmick's connector) beside its NetworkView; the
// connector or the actor link points it at the animator (SetSyncTarget) and takes it away again
// (StopSyncTarget). The view's controller drives the animator from local logic; every other copy
// plays what arrives.
//
// Three channels:
// - the serialisation stream: layer weights and float/int/bool parameter values, only the changed
//   ones, named by a layer mask byte and a parameter mask int16 (layers 0-7, parameters 0-15);
// - triggers listed in syncTriggers, forwarded by remote call in the frame they are set (the
//   animator consumes them in that frame's update, so the stream could never carry them);
// - full states (each layer's state and normalised time), to a player who enters or asks.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/anim/animator.h"
#include "engine/core/fields.h"
#include "engine/core/ref.h"
#include "game/network/photon_object.h"
#include "game/network/photon_simple_stream.h"

namespace Project::Networking {

// Trigger names mapped to a flag; the triggers flagged true are forwarded. Kept in template
// order (a JSON object of name: bool on the template).
struct SyncTriggerDictionary {
  std::vector<std::pair<std::string, bool>> entries;

  void Set(const std::string& name, bool value);
  const bool* Find(const std::string& name) const;
  size_t size() const { return entries.size(); }
};

class PhotonSyncAnimator : public PhotonObject, public ISerializeView {
 public:
  static constexpr const char* kSendTriggers = "OnRpcSendTriggers";
  static constexpr const char* kRequestSyncAnimator = "OnRpcRequestSyncAnimator";
  static constexpr const char* kSendStates = "OnRpcSendStates";
  static constexpr int kMaxLayer = 8;
  static constexpr int kMaxParameter = 16;

  // One synchronised parameter: its hash, kind and the value last sent (float, byte or bool).
  struct Parameter {
    int32_t nameHash = 0;
    Value value;
    engine::AnimatorControllerParameterType type = engine::AnimatorControllerParameterType::Float;
  };

  // ---- designer fields ----
  bool isSyncLayers = true;
  bool isSyncParameters = true;
  SyncTriggerDictionary syncTriggers;

  // ---- state ----
  std::vector<Parameter> syncParamters;
  std::vector<float> syncLayers;
  std::vector<int32_t> syncTriggersId;
  // The next write carries every layer and parameter.
  bool isDirty = false;
  PhotonSimpleStream streamQueue{100};

  engine::Animator* target() const { return target_.get(); }
  static int maxLayer() { return kMaxLayer; }
  static int maxParameter() { return kMaxParameter; }

  // Binds the animator (rebuilding the lists from it) and sends everything in the next write;
  // nullptr just clears the target.
  void SetSyncTarget(engine::Animator* animator);
  void StopSyncTarget();
  // On a receiver: asks the view's controller for the full states.
  void RequestResend();
  // The current state and normalised time of every layer, to one player.
  void SendSyncStates(const Player* player);

  // ---- PhotonObject / ISerializeView ----
  void RegisterRpcs(RpcMethods& methods) override;
  void OnPlayerEntered(const Player& player) override;
  void OnSerializeView(svc::net::NetStream& stream, const svc::net::TickInfo* info) override;

  // ---- lifecycle ----
  void OnEnable() override;
  void OnDisable() override;
  void VisitFields(engine::FieldVisitor& v) override;

  // ---- handlers (public for tests) ----
  void OnRpcSendTriggers(const std::vector<int32_t>& hashes);
  void OnRpcRequestSyncAnimator(int32_t actorNumber);
  void OnRpcSendStates(const std::vector<int32_t>& hashes, const std::vector<float>& times);

  // The per-frame step: runs after the frame's behaviours and routines and just before the
  // animators update, so a trigger set anywhere in the frame is seen before it is consumed.
  void FrameStep();

 private:
  void RebuildLists();
  bool TargetLive() const;
  bool RoomHasOthers() const;
  void WriteLayers();
  void WriteParameters();
  void ReadLayers();
  void ReadParameters();
  // Calls that drive this copy come from the view's controller or owner only.
  bool FromDriver(int32_t sender) const;

  engine::Ref<engine::Animator> target_;
  // Triggers seen pending at the last frame step: each is forwarded once, when it becomes set.
  std::vector<int32_t> pendingTriggers_;
  uint64_t frameSystem_ = 0;
};

}  // namespace Project::Networking

namespace engine {
template <>
struct FieldCodec<Project::Networking::SyncTriggerDictionary> {
  static bool Read(FieldVisitor& v, const Json& j, Project::Networking::SyncTriggerDictionary& out);
  static Json Write(FieldVisitor& v, const Project::Networking::SyncTriggerDictionary& value);
};
}  // namespace engine
