/*
 * Keeps the Animator on each copy of a networked object in step with the copy that drives it.
 * Layer weights and float, integer and bool parameters travel in the serialisation tick as a bit
 * mask followed by the changed values, while triggers and full layer states go by remote call.
 * SetSyncTarget must come first: it builds the lists whose positions serve as bit numbers, so both
 * ends need the same parameter and layer order. isDirty makes the next written tick carry
 * everything instead of only the changes.
 */
#include "game/network/photon_sync_animator.h"

#include <algorithm>
#include <cmath>

#include "engine/core/component_registry.h"
#include "engine/core/log.h"
#include "engine/time/runtime.h"
#include "services/net/client.h"
#include "services/net/net_view.h"

ENGINE_REGISTER_COMPONENT(Project::Networking::PhotonSyncAnimator, "PhotonSyncAnimator");

namespace Project::Networking {

using engine::AnimatorControllerParameterType;
using svc::net::ValueKind;

// ---- SyncTriggerDictionary ----

void SyncTriggerDictionary::Set(const std::string& name, bool value) {
  for (auto& e : entries)
    if (e.first == name) {
      e.second = value;
      return;
    }
  entries.emplace_back(name, value);
}

const bool* SyncTriggerDictionary::Find(const std::string& name) const {
  for (auto& e : entries)
    if (e.first == name) return &e.second;
  return nullptr;
}

// ---- binding ----

void PhotonSyncAnimator::SetSyncTarget(engine::Animator* animator) {
  target_ = animator;
  if (animator) RebuildLists();
  // The new target's values may differ from what the other copies last received, so the next tick
  // sends them all.
  isDirty = true;
}

void PhotonSyncAnimator::StopSyncTarget() {
  target_ = nullptr;
  pendingTriggers_.clear();
}

// Needs a live target; SetSyncTarget calls it only with one. Each stored value is the one last
// written, and starts at the parameter's default.
void PhotonSyncAnimator::RebuildLists() {
  engine::Animator* a = target_.get();
  syncParamters.clear();
  syncParamters.reserve(32);
  for (const engine::AnimatorControllerParameter& p : a->parameters()) {
    Parameter entry;
    entry.nameHash = p.nameHash;
    entry.type = p.type;
    switch (p.type) {
      case AnimatorControllerParameterType::Float:
        entry.value = Value(p.defaultFloat);
        break;
      case AnimatorControllerParameterType::Int:
        // Integers travel as their low byte, so 300 is kept and sent as 44.
        entry.value = Value(static_cast<uint8_t>(p.defaultInt & 0xFF));
        break;
      case AnimatorControllerParameterType::Bool:
        entry.value = Value(p.defaultBool);
        break;
      case AnimatorControllerParameterType::Trigger:
        // Triggers get no entry and so take no bit: the parameters float, trigger, bool use bits 0
        // and 1.
        continue;
    }
    syncParamters.push_back(std::move(entry));
  }

  syncLayers.clear();
  syncLayers.reserve(32);
  for (int i = 0; i < a->layerCount(); ++i) syncLayers.push_back(a->GetLayerWeight(i));

  syncTriggersId.clear();
  syncTriggersId.reserve(32);
  for (const auto& [name, flag] : syncTriggers.entries) {
    if (!flag) continue;
    const int32_t hash = engine::Animator::StringToHash(name);
    const auto& params = a->parameters();
    // A name counts only if the controller has a trigger of that name; a misspelt one, or a bool
    // of the same name, is left out.
    const bool found = std::any_of(params.begin(), params.end(), [hash](const engine::AnimatorControllerParameter& p) {
      return p.nameHash == hash && p.type == AnimatorControllerParameterType::Trigger;
    });
    if (found && std::find(syncTriggersId.begin(), syncTriggersId.end(), hash) == syncTriggersId.end())
      syncTriggersId.push_back(hash);
  }
  pendingTriggers_.clear();
}

bool PhotonSyncAnimator::TargetLive() const {
  engine::Animator* a = target_.get();
  return a && a->isActiveAndEnabled();
}

bool PhotonSyncAnimator::RoomHasOthers() const {
  svc::net::NetView* v = boundView();
  return v && v->client().inRoom() && v->client().players().size() >= 2;
}

bool PhotonSyncAnimator::FromDriver(int32_t sender) const {
  NetworkView* nv = photonView();
  if (!nv || !nv->isBound()) return false;
  // The controller and the owner are both accepted. Sender 0 is refused even if one of those
  // numbers is 0.
  return sender != 0 && (sender == nv->controllerActorNumber() || sender == nv->ownerActorNumber());
}

// ---- each frame ----

void PhotonSyncAnimator::FrameStep() {
  if (!inRoom() || !RoomHasOthers() || !TargetLive()) {
    // With no one to send to, or no animator running, the trigger memory is dropped too, so a
    // trigger still set when this condition ends counts as new.
    streamQueue.Reset();
    pendingTriggers_.clear();
    return;
  }
  if (!isSyncParameters) return;
  engine::Animator* a = target_.get();
  // pendingNow holds the triggers set in this frame, fresh those that were not set in the last
  // one. A trigger set for three frames is fresh only in the first; once it clears it leaves the
  // list, so setting it again sends it again.
  std::vector<int32_t> pendingNow;
  std::vector<int32_t> fresh;
  for (int32_t hash : syncTriggersId) {
    if (!a->GetBool(hash)) continue;
    pendingNow.push_back(hash);
    // A trigger that no transition has taken yet stays set for several frames; forwarding it
    // again each frame would make the copies take it again after they consumed the first one.
    if (std::find(pendingTriggers_.begin(), pendingTriggers_.end(), hash) == pendingTriggers_.end())
      fresh.push_back(hash);
  }
  pendingTriggers_ = std::move(pendingNow);
  // Tracked on every copy, so a copy that takes the view over does not echo what it received.
  if (!fresh.empty() && isMine()) RPC(kSendTriggers, RpcTarget::Others, {Value(std::move(fresh))});
}

void PhotonSyncAnimator::OnRpcSendTriggers(const std::vector<int32_t>& hashes) {
  engine::Animator* a = target_.get();
  if (!a) return;
  for (int32_t hash : hashes) {
    // Only triggers this copy synchronises; anything else from a peer is not ours to set.
    if (std::find(syncTriggersId.begin(), syncTriggersId.end(), hash) == syncTriggersId.end()) continue;
    a->SetTrigger(hash);
    // Marked as already seen, so FrameStep does not find it fresh and send it back if this copy
    // becomes the driver.
    pendingTriggers_.push_back(hash);
  }
}

// ---- serialisation ----

void PhotonSyncAnimator::OnSerializeView(svc::net::NetStream& stream, const svc::net::TickInfo* info) {
  (void)info;
  if (stream.isWriting() && target_.get()) {
    // Values left from an earlier read would otherwise be sent ahead of the masks.
    streamQueue.Reset();
    if (isSyncLayers) WriteLayers();
    if (isSyncParameters) WriteParameters();
    // Cleared only after both writers have used it.
    isDirty = false;
  }
  streamQueue.Serialize(stream);
  // Layers are read before parameters, as they were written. Nothing in the stream marks the two
  // parts, so isSyncLayers and isSyncParameters must agree on both ends. An empty tick is skipped
  // here, which avoids a warning about missing masks.
  if (stream.isReading() && TargetLive() && streamQueue.HasQueuedObjects()) {
    if (isSyncLayers) ReadLayers();
    if (isSyncParameters) ReadParameters();
  }
}

// Sends the weights that changed since the last write. If only layer 1 of three changed, to 0.5,
// the queue gets mask 2 and then 0.5; if none changed, it gets mask 0 alone.
void PhotonSyncAnimator::WriteLayers() {
  engine::Animator* a = target_.get();
  uint8_t mask = 0;
  std::vector<float> sendLayerData;
  const int layers = a->layerCount();
  // Layers beyond the list start at -1, which a weight between 0 and 1 never equals, so they are
  // sent in this tick.
  if (static_cast<int>(syncLayers.size()) < layers) syncLayers.resize(static_cast<size_t>(layers), -1.0f);
  for (int i = 0; i < layers; ++i) {
    const float weight = a->GetLayerWeight(i);
    float& last = syncLayers[static_cast<size_t>(i)];
    if (!isDirty && weight == last) continue;
    last = weight;
    // Layers from kMaxLayer on have no bit in the mask: their weight is remembered but not sent.
    if (i < kMaxLayer) {
      mask = static_cast<uint8_t>(mask | (1u << i));
      sendLayerData.push_back(weight);
    }
  }
  streamQueue.SendNext(Value(mask));
  for (float w : sendLayerData) streamQueue.SendNext(Value(w));
}

// Works like WriteLayers, with the position in syncParamters as the bit number.
void PhotonSyncAnimator::WriteParameters() {
  engine::Animator* a = target_.get();
  uint16_t mask = 0;
  std::vector<Value> sendParamData;
  for (size_t n = 0; n < syncParamters.size(); ++n) {
    Parameter& p = syncParamters[n];
    Value now;
    switch (p.type) {
      case AnimatorControllerParameterType::Float:
        now = Value(a->GetFloat(p.nameHash));
        break;
      case AnimatorControllerParameterType::Int:
        // Cut to a byte before the comparison as well, so a change from 1 to 257 is not seen as
        // one.
        now = Value(static_cast<uint8_t>(a->GetInteger(p.nameHash) & 0xFF));
        break;
      case AnimatorControllerParameterType::Bool:
        now = Value(a->GetBool(p.nameHash));
        break;
      case AnimatorControllerParameterType::Trigger:
        continue;
    }
    if (!isDirty && now == p.value) continue;
    p.value = now;
    if (n < static_cast<size_t>(kMaxParameter)) {
      mask = static_cast<uint16_t>(mask | (1u << n));
      sendParamData.push_back(std::move(now));
    }
  }
  // The bits are carried in a signed 16-bit value: 0x8001 goes out as -32767, and the reader's
  // cast back to uint16_t restores it.
  streamQueue.SendNext(Value(static_cast<int16_t>(mask)));
  for (Value& v : sendParamData) streamQueue.SendNext(std::move(v));
}

void PhotonSyncAnimator::ReadLayers() {
  engine::Animator* a = target_.get();
  auto maskValue = streamQueue.ReceiveNext();
  auto mask = maskValue ? maskValue->AsByte() : std::nullopt;
  if (!mask) {
    engine::Log::Warning("PhotonSyncAnimator.ReadLayers > no layer mask; tick dropped");
    streamQueue.Reset();
    return;
  }
  // Every flagged weight is read even past this copy's layers, so the parameters that follow
  // stay aligned.
  for (int i = 0; i < kMaxLayer; ++i) {
    if (!(*mask & (1u << i))) continue;
    auto w = streamQueue.ReceiveFloat();
    if (!w) {
      // A missing weight, or one of another kind, leaves the position of the rest unknown.
      // Emptying the queue keeps ReadParameters from applying shifted values in this tick.
      streamQueue.Reset();
      return;
    }
    // A weight for a layer this copy lacks, or one that is not finite, has been taken from the
    // queue but is not applied.
    if (i < a->layerCount() && std::isfinite(*w)) a->SetLayerWeight(i, *w);
  }
}

void PhotonSyncAnimator::ReadParameters() {
  engine::Animator* a = target_.get();
  auto maskValue = streamQueue.ReceiveNext();
  auto mask = maskValue ? maskValue->AsInt16() : std::nullopt;
  if (!mask) {
    engine::Log::Warning("PhotonSyncAnimator.ReadParameters > no parameter mask; tick dropped");
    streamQueue.Reset();
    return;
  }
  const uint16_t bits = static_cast<uint16_t>(*mask);
  for (int n = 0; n < kMaxParameter; ++n) {
    if (!(bits & (1u << n))) continue;
    auto v = streamQueue.ReceiveNext();
    // Fewer values than bits: the parameters already set in this loop keep their new values.
    if (!v) return;
    // Checked after the read, so a bit this copy has no parameter for still uses up its value and
    // the later ones stay aligned.
    if (n >= static_cast<int>(syncParamters.size())) continue;
    const Parameter& p = syncParamters[static_cast<size_t>(n)];
    // The kind comes from this copy's own list. A value that does not fit is logged and skipped
    // without shifting the others, since exactly one value was taken for the bit.
    switch (p.type) {
      case AnimatorControllerParameterType::Float:
        if (auto f = v->AsFloat(); f && std::isfinite(*f)) a->SetFloat(p.nameHash, *f);
        else engine::Log::Warning("PhotonSyncAnimator.ReadParameters > bad float for parameter " + std::to_string(n));
        break;
      case AnimatorControllerParameterType::Int:
        if (auto b = v->AsByte()) a->SetInteger(p.nameHash, *b);
        else engine::Log::Warning("PhotonSyncAnimator.ReadParameters > bad integer for parameter " + std::to_string(n));
        break;
      case AnimatorControllerParameterType::Bool:
        if (auto b = v->AsBool()) a->SetBool(p.nameHash, *b);
        else engine::Log::Warning("PhotonSyncAnimator.ReadParameters > bad bool for parameter " + std::to_string(n));
        break;
      case AnimatorControllerParameterType::Trigger:
        break;
    }
  }
}

// ---- full states ----

void PhotonSyncAnimator::SendSyncStates(const Player* player) {
  engine::Animator* a = target_.get();
  if (!a || !player || a->layerCount() < 1) return;
  std::vector<int32_t> hashes;
  std::vector<float> times;
  for (int i = 0; i < a->layerCount(); ++i) {
    engine::AnimatorStateInfo info = a->GetCurrentAnimatorStateInfo(i);
    hashes.push_back(info.shortNameHash);
    times.push_back(info.normalizedTime);
  }
  RPC(kSendStates, player, {Value(std::move(hashes)), Value(std::move(times))});
}

void PhotonSyncAnimator::OnRpcSendStates(const std::vector<int32_t>& hashes, const std::vector<float>& times) {
  engine::Animator* a = target_.get();
  // The arrays must match this copy's layer count exactly: with two layers here, a message for
  // three is ignored whole.
  if (!a || a->layerCount() != static_cast<int>(hashes.size()) || times.size() != hashes.size()) return;
  for (int i = 0; i < a->layerCount(); ++i) {
    const auto at = static_cast<size_t>(i);
    // Skips just this layer when its time is not finite or the state does not exist here; the
    // others still play.
    if (!std::isfinite(times[at]) || !a->HasState(i, hashes[at])) continue;
    a->Play(hashes[at], i, times[at]);
  }
}

void PhotonSyncAnimator::RequestResend() {
  // Only a copy driven by another client has anything to ask for.
  if (!isOther() || !CanUseRpc()) return;
  svc::net::NetView* v = boundView();
  const int32_t self = v->client().localActor();
  NetworkView* nv = photonView();
  const Player* driver = nv->Controller();
  // The owner is asked when there is no controller. FromDriver accepts either, so the answer gets
  // through in both cases.
  if (!driver) driver = nv->Owner();
  if (driver) RPC(kRequestSyncAnimator, driver, {Value(self)});
}

void PhotonSyncAnimator::OnRpcRequestSyncAnimator(int32_t actorNumber) {
  // SendSyncStates covers only the layer states, so the weights and parameters are sent in full
  // with the next tick this copy writes.
  isDirty = true;
  svc::net::NetView* v = boundView();
  if (!v) return;
  if (const Player* p = v->client().GetPlayer(actorNumber)) SendSyncStates(p);
}

void PhotonSyncAnimator::OnPlayerEntered(const Player& player) {
  // Every copy gets this callback, but only the client that has the view answers, so the newcomer
  // is not sent the states by each player.
  if (!isMine()) return;
  isDirty = true;
  SendSyncStates(&player);
}

// The handlers dereference their arguments without checking them, so the kinds listed for each
// method must match what its body reads.
void PhotonSyncAnimator::RegisterRpcs(RpcMethods& methods) {
  methods.Add(kSendTriggers, {ValueKind::Int32Array}, [this](const std::vector<Value>& a, const svc::net::RpcInfo& info) {
    if (!FromDriver(info.sender)) {
      engine::Log::Warning("PhotonSyncAnimator.OnRpcSendTriggers > from " + std::to_string(info.sender) +
                           ", not the view's controller; ignored");
      return;
    }
    OnRpcSendTriggers(*a[0].int32Array());
  });
  methods.Add(kRequestSyncAnimator, {ValueKind::Int32},
              [this](const std::vector<Value>& a, const svc::net::RpcInfo& info) {
                // The states go to whoever asked, never to a third player named in the call.
                if (*a[0].AsInt32() != info.sender) {
                  engine::Log::Warning("PhotonSyncAnimator.OnRpcRequestSyncAnimator > actor " + a[0].ToString() +
                                       " asked by " + std::to_string(info.sender) + "; ignored");
                  return;
                }
                OnRpcRequestSyncAnimator(info.sender);
              });
  methods.Add(kSendStates, {ValueKind::Int32Array, ValueKind::FloatArray},
              [this](const std::vector<Value>& a, const svc::net::RpcInfo& info) {
                // Same rule as for triggers: only the view's controller or owner may set the
                // states of this copy.
                if (!FromDriver(info.sender)) {
                  engine::Log::Warning("PhotonSyncAnimator.OnRpcSendStates > from " + std::to_string(info.sender) +
                                       ", not the view's controller; ignored");
                  return;
                }
                OnRpcSendStates(*a[0].int32Array(), *a[1].floatArray());
              });
}

// ---- lifecycle ----

void PhotonSyncAnimator::OnEnable() {
  PhotonObject::OnEnable();
  // After the frame's behaviours and routines, before the animators (order 0) consume triggers.
  if (engine::Runtime* rt = engine::Runtime::current(); rt && frameSystem_ == 0) {
    frameSystem_ = rt->AddSystem(
        engine::Phase::AfterRoutines,
        [self = engine::Ref<PhotonSyncAnimator>(this)] {
          // The system holds a Ref and not a plain pointer, so the step does nothing once the
          // component is gone.
          if (PhotonSyncAnimator* s = self.get()) s->FrameStep();
        },
        -10, "net.syncAnimator");
  }
}

void PhotonSyncAnimator::OnDisable() {
  if (frameSystem_ != 0)
    if (engine::Runtime* rt = engine::Runtime::current()) rt->RemoveSystem(frameSystem_);
  // Back to 0 even when there is no runtime left, since OnEnable adds the system only while this
  // is 0.
  frameSystem_ = 0;
  pendingTriggers_.clear();
  PhotonObject::OnDisable();
}

void PhotonSyncAnimator::VisitFields(engine::FieldVisitor& v) {
  PhotonObject::VisitFields(v);
  v("isSyncLayers", isSyncLayers)("isSyncParameters", isSyncParameters)("syncTriggers", syncTriggers);
}

}  // namespace Project::Networking

// ---- designer field: {"trigger": true, ...} ----

namespace engine {

// Fills a local dictionary and hands it over at the end, so on an error `out` keeps its old
// contents.
bool FieldCodec<Project::Networking::SyncTriggerDictionary>::Read(FieldVisitor& v, const Json& j,
                                                                   Project::Networking::SyncTriggerDictionary& out) {
  if (!j.is_object()) return v.TypeError("object", j), false;
  Project::Networking::SyncTriggerDictionary result;
  for (auto it = j.begin(); it != j.end(); ++it) {
    if (!it.value().is_boolean()) {
      // The key is on the path while the error is reported, so the message points at the entry at
      // fault; the path is restored before returning.
      std::size_t mark = v.PushPath(it.key());
      v.TypeError("bool", it.value());
      v.PopPath(mark);
      return false;
    }
    result.Set(it.key(), it.value().get<bool>());
  }
  out = std::move(result);
  return true;
}

Json FieldCodec<Project::Networking::SyncTriggerDictionary>::Write(FieldVisitor&,
                                                                   const Project::Networking::SyncTriggerDictionary& value) {
  Json o = Json::object();
  // Triggers set to false are written too, so a switched-off entry is still there when the field
  // is read back.
  for (const auto& [name, flag] : value.entries) o[name] = flag;
  return o;
}

}  // namespace engine
