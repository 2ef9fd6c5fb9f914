/*
 * Links a networked room object to the actor it stands for. Creation calls from the owner reach
 * handlers that find or make the actor and hand it to Bind, which connects the pose stream, sync
 * facade and message target and ends in OnSyncStart. From then on the actor's events pass through
 * small handlers into Relay, which sends them to the other clients from the owning side only,
 * while the methods added in RegisterRpcs apply incoming calls to the actor. OnSyncEnd takes the
 * link apart; instanceTarget marks whether there is one.
 */
#include "game/room_hub/actor_net_connector.h"

#include <algorithm>
#include <string_view>

#include "engine/anim/animator.h"
#include "engine/core/component_registry.h"
#include "engine/core/log.h"
#include "engine/core/object_api.h"
#include "engine/core/resources.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/physics/rigidbody.h"
#include "game/actor/actor_ai.h"
#include "game/actor/actor_animation.h"
#include "game/actor/actor_controller.h"
#include "game/actor/actor_face.h"
#include "game/actor/actor_input.h"
#include "game/actor/actor_skin_loader.h"
#include "game/actor/actor_sync.h"
#include "game/backend/services/gs_friend.h"
#include "game/core/id_generator.h"
#include "game/network/photon_manager.h"
#include "game/network/photon_sync_animator.h"
#include "game/network/photon_sync_message.h"
#include "game/network/photon_sync_transform.h"
#include "game/room_hub/lobby_main_connect.h"

namespace Project::Networking {

ENGINE_REGISTER_COMPONENT(ActorNetConnector, "ActorNetConnector");

using svc::net::RpcInfo;
using svc::net::ValueKind;

std::vector<engine::Ref<ActorNetConnector>>& ActorNetConnector::instancedList() {
  // Built on first use, so it does not depend on the order in which source files initialise their
  // statics.
  static std::vector<engine::Ref<ActorNetConnector>> list;
  return list;
}

ActorNetConnector* ActorNetConnector::Find(const std::string& userId) {
  // An entry can outlive its component, so empty references are skipped. The first match wins if
  // two links carry the same id.
  for (const auto& c : instancedList())
    if (ActorNetConnector* connector = c.get(); connector && connector->currentUserId == userId) return connector;
  return nullptr;
}

// ---- lifecycle ----

void ActorNetConnector::Awake() { syncTransform = GetComponent<PhotonSyncTransform>(); }

void ActorNetConnector::OnEnable() {
  PhotonObject::OnEnable();
  instancedList().emplace_back(this);
}

void ActorNetConnector::OnDisable() {
  auto& list = instancedList();
  // Clears out entries whose component is already gone along with this one.
  std::erase_if(list, [this](const engine::Ref<ActorNetConnector>& c) { return !c || c.get() == this; });
  PhotonObject::OnDisable();
}

void ActorNetConnector::OnViewPreDestroy(NetworkView& rootView) {
  (void)rootView;
  // The actor is a separate object and can outlive the view, so the link is undone while the view
  // still exists.
  if (ActorController* actor = instanceTarget.get()) OnSyncEnd(actor->gameObject());
}

// Replaces the base hook: the link keeps the owner it saw at enable and hands the actor a
// re-evaluation when the master takes control.
void ActorNetConnector::OnViewOwnerChanged(const Player* newOwner, const Player* previousOwner) {
  (void)previousOwner;
  ActorController* actor = instanceTarget.get();
  if (!actor || !newOwner) return;
  svc::net::NetView* v = boundView();
  const Player* master = v ? v->client().masterClient() : nullptr;
  if (master && master->actorNumber == newOwner->actorNumber) actor->OnSyncSwitchOwner(photonView());
}

// ---- creation calls ----

void ActorNetConnector::RpcInitalize(const std::string& photonUserId) {
  // Only the owner sends, so the room keeps one creation call per object and replays it to clients
  // that join later.
  if (isMine() && CanUseRpc()) RPC(kInitalize, RpcTarget::AllCached, {Value(photonUserId)});
}

void ActorNetConnector::RpcInitalizeLobby(const std::string& photonUserId) {
  if (isMine() && CanUseRpc()) RPC(kInitalizeLobby, RpcTarget::AllCached, {Value(photonUserId)});
}

void ActorNetConnector::RpcTestNpc(const std::string& skinId, int cpuLevel, int32_t syncId) {
  if (isMine() && CanUseRpc())
    RPC(kTestNpc, RpcTarget::AllCached, {Value(skinId), Value(int32_t(cpuLevel)), Value(syncId)});
}

// Spawns the actor at this object's own position and rotation. The result can be null, for one
// when the template is unknown, so callers must test it.
ActorController* ActorNetConnector::MakeActor() {
  auto t = engine::Resources::LoadTemplate(actorTemplate);
  if (!t) {
    engine::Log::Warning("ActorNetConnector.MakeActor > unknown actor template:" + actorTemplate);
    return nullptr;
  }
  engine::SceneObject* obj = engine::Instantiate(*t, transform()->position(), transform()->rotation());
  return obj->GetComponentInChildren<ActorController>(true);
}

void ActorNetConnector::OnRpcActorInitalize(const std::string& userId) {
  // Set before the actor is looked up, so Find can locate this link even if no actor can be made.
  currentUserId = userId;
  autoDelete = true;
  // An actor that already exists for this user is taken over instead of spawning a second one.
  ActorController* actor = ActorController::Find(userId);
  bool isNew = false;
  if (!actor) {
    actor = MakeActor();
    isNew = true;
  }
  if (!actor) return;
  actor->SetPosition(transform(), engine::Vector3(), true);
  actor->userId(userId);
  // Both flags get the same answer: true only on the client whose local user id equals userId.
  actor->isMyself = actor->isInstanceTarget = userId == PhotonManager::localUserId();
  if (LobbyMainConnect::hasInstance()) {
    if (LobbyMainConnect::EntryPlayer* entry = actor->entry()) {
      actor->entryIdx = entry->index;
      // The local player's own actor already wears its look; everyone else's comes from the card.
      const GsFriend::PublicProfile& card = entry->status.profile;
      // A new actor is dressed, and so is an existing one of another player; only an existing
      // local actor is left as it is. An empty skin id skips the emotes as well.
      if ((isNew || !actor->isMyself) && !card.skinId.empty()) {
        if (actor->skinLoader) {
          actor->skinLoader->ChangeSkin(card.skinId);
          actor->skinLoader->ChangeAttachments(card.acces);
        }
        if (actor->input) actor->input->SetStandbyEmotes(card.emotes);
      }
      if (actor->ai) actor->ai->cpuLevel(entry->IsNpc ? entry->cpuLevel() : 10);
    }
  }
  Bind(actor);
}

// Waits a frame at a time, without a limit, until an actor with this id turns up; it does not
// create one. The id is taken by value because the routine goes on running after the call that
// started it has returned.
engine::Routine ActorNetConnector::InitalizeLobby(std::string userId) {
  currentUserId = userId;
  // The figure was not made here, so OnSyncEnd must leave it in place.
  autoDelete = false;
  ActorController* actor = nullptr;
  while (!(actor = ActorController::Find(userId))) co_await engine::NextFrame{};
  // A party figure keeps its own seat on every member's home: the room carries its calls and
  // animation but never its pose, so no pose is waited for either.
  Bind(actor, false);
  // Has to follow Bind: OnSyncStart copies the stream's state into this flag, and that can be
  // false when the stream was given no target.
  actor->isSyncedTransform = true;
}

void ActorNetConnector::OnRpcTestNpc(const std::string& skinId, int cpuLevel, int32_t syncId) {
  ActorController* actor = MakeActor();
  if (!actor) return;
  // Each client generates this id for itself, so it differs between clients; syncId is the value
  // they share through the call.
  actor->userId(IdGenerator::NewHashId(10, "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ1234567890"));
  actor->SetPosition(transform(), engine::Vector3(), true);
  if (actor->skinLoader) actor->skinLoader->ChangeSkin(skinId);
  if (actor->ai) actor->ai->cpuLevel(cpuLevel);
  actor->AppendSyncId(syncId);
  Bind(actor);
}

// Steps 6 to 8 of the initialisation: the streams, the facade and the link itself.
void ActorNetConnector::Bind(ActorController* actor, bool withPose) {
  // Without a pose or a body the stream keeps whatever target it had, and the actor is moved by
  // other code.
  if (withPose && syncTransform && actor->body) syncTransform->SetSyncTarget(actor->body.get());
  ActorSync* facade = actor->sync.get();
  // An actor that comes without a facade gets one here, and the next line stores it so that later
  // binds use the same one.
  if (!facade) facade = actor->gameObject()->AddComponent<ActorSync>();
  actor->sync = facade;
  facade->ConnectNetwork(photonView());
  if (PhotonSyncMessage* message = GetComponent<PhotonSyncMessage>()) message->recvTarget(facade->syncAction());
  // Comes last because it notifies the actor and starts relaying, which should find the facade
  // already connected to the view.
  OnSyncStart(actor->gameObject());
}

// ---- ISyncConnector ----

void ActorNetConnector::OnSyncStart(engine::SceneObject* syncTarget) {
  ActorController* actor = syncTarget ? syncTarget->GetComponent<ActorController>() : nullptr;
  if (!actor) return;
  // Set before the calls below, since the skin handler reads the actor from this field.
  instanceTarget = actor;
  Subscribe(actor);
  // Called by hand because the skin may have finished loading before the subscription; otherwise
  // the animation stream would wait for the next skin change to get its animator.
  SkinLoader_onLoadComplated();
  actor->OnSyncStart(photonView());
  if (PhotonSyncTransform* st = syncTransform.get()) {
    syncedToken_ = st->onSynced.Add([this] { SyncTransform_onSynced(); });
    // The handler is added first and the present state read second, so a pose that arrived earlier
    // still counts.
    actor->isSyncedTransform = st->isSynced();
  } else {
    // With no pose stream there is nothing to wait for.
    actor->isSyncedTransform = true;
  }
}

void ActorNetConnector::OnSyncEnd(engine::SceneObject* syncTarget) {
  (void)syncTarget;
  // Works from the stored link and not from the argument. A second call finds no actor and
  // returns, so it does no harm that several paths end here.
  ActorController* actor = instanceTarget.get();
  if (!actor) return;
  // Unhooked before the actor is told, so events it raises while ending are not sent to the room.
  Unsubscribe(actor);
  actor->OnSyncEnd();
  if (actor->sync) actor->sync->ConnectNetwork(nullptr);
  // Removes other players' actors that came through OnRpcActorInitalize. The local player's actor
  // stays, and so do lobby figures, for which autoDelete is false.
  if (!actor->isMyself && autoDelete) actor->Destroy();
  instanceTarget = nullptr;
  if (PhotonSyncTransform* st = syncTransform.get()) st->onSynced.Remove(syncedToken_);
  syncedToken_ = {};
}

void ActorNetConnector::Subscribe(ActorController* actor) {
  // Removing first means that subscribing twice still leaves one handler per event, so nothing is
  // relayed twice.
  Unsubscribe(actor);
  if (actor->face) actor->face->onChangeIndex.Add(this, &ActorNetConnector::Face_onChangeIndex);
  if (actor->skinLoader) actor->skinLoader->onLoadComplated.Add(this, &ActorNetConnector::SkinLoader_onLoadComplated);
  if (ActorMover* m = actor->mover.get()) {
    m->onRampage.Add(this, &ActorNetConnector::Mover_onRampage);
    m->onParalysis.Add(this, &ActorNetConnector::Mover_onParalysis);
    m->onMoveNext.Add(this, &ActorNetConnector::Mover_onMoveNext);
    m->onLanding.Add(this, &ActorNetConnector::Mover_onLanding);
    m->onChangeDiveState.Add(this, &ActorNetConnector::Mover_onChangeDiveState);
    m->onChangeClimbState.Add(this, &ActorNetConnector::Mover_onChangeClimbState);
  }
  if (actor->animation) actor->animation->onSitModeChanged.Add(this, &ActorNetConnector::Animation_onSitModeChanged);
  // A lambda converts the enum to int here. It is not tied to this object as the other handlers
  // are, so RemoveAll(this) would not cover it and its token is kept for Unsubscribe.
  tokens_.push_back(actor->onFailure.Add(
      [this](ActorController* a, ActorController::FailureType t) { Actor_onFailure(a, static_cast<int>(t)); }));
  actor->onFinished.Add(this, &ActorNetConnector::Actor_onFinished);
  actor->onChangeRunning.Add(this, &ActorNetConnector::Actor_onChangeRunning);
  actor->onChangeThinking.Add(this, &ActorNetConnector::Actor_onChangeThinking);
}

// Mirrors Subscribe: an event added there needs its removal here, or the actor would go on calling
// this object after the link has ended.
void ActorNetConnector::Unsubscribe(ActorController* actor) {
  if (actor->face) actor->face->onChangeIndex.RemoveAll(this);
  if (actor->skinLoader) actor->skinLoader->onLoadComplated.RemoveAll(this);
  if (ActorMover* m = actor->mover.get()) {
    m->onRampage.RemoveAll(this);
    m->onParalysis.RemoveAll(this);
    m->onMoveNext.RemoveAll(this);
    m->onLanding.RemoveAll(this);
    m->onChangeDiveState.RemoveAll(this);
    m->onChangeClimbState.RemoveAll(this);
  }
  if (actor->animation) actor->animation->onSitModeChanged.RemoveAll(this);
  for (const auto& t : tokens_) actor->onFailure.Remove(t);
  tokens_.clear();
  actor->onFinished.RemoveAll(this);
  actor->onChangeRunning.RemoveAll(this);
  actor->onChangeThinking.RemoveAll(this);
}

// ---- relays ----

bool ActorNetConnector::isReady() const {
  ActorController* actor = instanceTarget.get();
  return actor && actor->isReady();
}

void ActorNetConnector::Relay(const char* method, std::vector<Value> values) {
  // Handlers are subscribed on every client that has the link, so the isMine test keeps copies
  // from sending events of their own. The sender is left out of the targets because its actor has
  // already done the action.
  if (isMine() && CanUseRpc()) RPC(method, RpcTarget::Others, std::move(values));
}

void ActorNetConnector::SkinLoader_onLoadComplated() {
  ActorController* actor = instanceTarget.get();
  PhotonSyncAnimator* stream = GetComponent<PhotonSyncAnimator>();
  if (!actor || !stream) return;
  // Runs after each skin load, as a new skin can bring another animator; the search includes
  // inactive children.
  if (auto* animator = actor->gameObject()->GetComponentInChildren<engine::Animator>(true)) stream->SetSyncTarget(animator);
}

void ActorNetConnector::SyncTransform_onSynced() {
  if (ActorController* actor = instanceTarget.get()) actor->isSyncedTransform = true;
}

void ActorNetConnector::Mover_onMoveNext(engine::Vector3 position) {
  // Goes to the pose stream and not through Relay, so the position is handled together with the
  // rest of the movement.
  if (PhotonSyncTransform* st = syncTransform.get()) st->requestPosition(position);
}

void ActorNetConnector::Face_onChangeIndex(int index) { Relay(kFaceChangeIndex, {Value(int32_t(index))}); }
void ActorNetConnector::Mover_onRampage(bool escaped) { Relay(kMoverRampage, {Value(escaped)}); }
void ActorNetConnector::Mover_onParalysis(bool enable) { Relay(kMoverParalysis, {Value(enable)}); }
void ActorNetConnector::Mover_onLanding(bool isImpact) {
  // Soft landings are not sent. The call therefore needs no argument, and the receiver passes
  // true.
  if (isImpact) Relay(kMoverLanding);
}
void ActorNetConnector::Mover_onChangeDiveState(ActorMover::DiveState state) {
  // The enum travels as a plain number, so its order must be the same on all clients; the receiver
  // accepts 0 to 3.
  Relay(kMoverDiveState, {Value(int32_t(static_cast<int>(state)))});
}
void ActorNetConnector::Mover_onChangeClimbState(ActorMover::ClimbState state) {
  Relay(kMoverClimbState, {Value(int32_t(static_cast<int>(state)))});
}
void ActorNetConnector::Animation_onSitModeChanged(int mode) { Relay(kAnimSitMode, {Value(int32_t(mode))}); }
void ActorNetConnector::Actor_onFailure(ActorController* actor, int failureType) {
  (void)actor;
  Relay(kFailure, {Value(int32_t(failureType))});
}
void ActorNetConnector::Actor_onFinished(ActorController* actor) {
  (void)actor;
  Relay(kFinished);
}
void ActorNetConnector::Actor_onChangeRunning(bool isOn) { Relay(kChangeRunning, {Value(isOn)}); }
void ActorNetConnector::Actor_onChangeThinking(bool enable) { Relay(kChangeThinking, {Value(enable)}); }

// ---- receiving ----

// Creation calls are buffered and replayed long after they were sent, when the creator may have
// left and the master controls the view: they are judged by the view's creator. Everything else
// comes live from the current controller.
bool ActorNetConnector::Accepts(const char* method, const RpcInfo& info, bool isCreation) const {
  svc::net::NetView* v = boundView();
  // Say actor 3 creates the object and leaves, and master 1 takes control. A replayed creation
  // call from 3 still passes, while a live call passes only from 1. Without a bound view there is
  // nobody to compare with, and the call is refused.
  if (!v || info.sender != (isCreation ? v->creatorActor() : v->controllerActor())) {
    engine::Log::Warning(std::string("ActorNetConnector.") + method + " > refused from " + std::to_string(info.sender));
    return false;
  }
  return true;
}

void ActorNetConnector::RegisterRpcs(RpcMethods& methods) {
  // Wraps each handler in the same two tests, the sender first and then readiness, so the handlers
  // below hold only the action itself.
  auto add = [&](const char* name, std::vector<ValueKind> kinds, bool needsReady,
                 std::function<void(const std::vector<Value>&)> apply) {
    // Compared as text; comparing the bare pointers would test addresses instead.
    const std::string_view n = name;
    const bool isCreation = n == kInitalize || n == kInitalizeLobby || n == kTestNpc;
    // The lambda keeps name as a pointer, so the string must live as long as the registered
    // handler; the constants used below suit this.
    methods.Add(name, std::move(kinds), [this, name, isCreation, needsReady, apply](const std::vector<Value>& a, const RpcInfo& info) {
      if (!Accepts(name, info, isCreation)) return;
      // Passing this test also proves that instanceTarget is set, which is why the handlers
      // registered with true use it without checking.
      if (needsReady && !isReady()) return;  // calls before the actor is ready are dropped
      apply(a);
    });
  };
  // Creation calls cannot ask for readiness, since they are what brings the actor in. The handlers
  // unpack arguments without tests, so the list of kinds and the indexes used must be changed
  // together.
  add(kInitalize, {ValueKind::String}, false, [this](const auto& a) { OnRpcActorInitalize(*a[0].string()); });
  add(kInitalizeLobby, {ValueKind::String}, false, [this](const auto& a) {
    // The wait needs an active component to run on, so the call is dropped when this one is
    // disabled.
    if (isActiveAndEnabled()) StartRoutine(InitalizeLobby(*a[0].string()));
  });
  add(kTestNpc, {ValueKind::String, ValueKind::Int32, ValueKind::Int32}, false,
      [this](const auto& a) { OnRpcTestNpc(*a[0].string(), *a[1].AsInt32(), *a[2].AsInt32()); });
  add(kMoverLanding, {}, true, [this](const auto&) { instanceTarget->Mover_onLanding(true); });
  add(kMoverDiveState, {ValueKind::Int32}, true, [this](const auto& a) {
    int s = *a[0].AsInt32();
    // A number from the network can be anything, and a cast would turn 4 into a state the enum
    // does not have. Extend the bound when adding a state.
    if (s < 0 || s > 3 || !instanceTarget->mover) return;
    instanceTarget->mover->SetDiveState(static_cast<ActorMover::DiveState>(s));
  });
  add(kMoverClimbState, {ValueKind::Int32}, true, [this](const auto& a) {
    int s = *a[0].AsInt32();
    if (s < 0 || s > 3 || !instanceTarget->mover) return;
    instanceTarget->mover->SetClimbState(static_cast<ActorMover::ClimbState>(s));
  });
  add(kChangeRunning, {ValueKind::Bool}, true, [this](const auto& a) { instanceTarget->OnChangeRunning(*a[0].AsBool()); });
  add(kChangeThinking, {ValueKind::Bool}, true, [this](const auto& a) { instanceTarget->SetThinking(*a[0].AsBool()); });
  add(kFinished, {}, true, [this](const auto&) { instanceTarget->OnFinished(); });
  add(kFailure, {ValueKind::Int32}, true, [this](const auto& a) {
    int t = *a[0].AsInt32();
    // Only the values 0 and 1 are turned into a failure type.
    if (t < 0 || t > 1) return;
    instanceTarget->OnFailure(static_cast<ActorController::FailureType>(t));
  });
  add(kMoverRampage, {ValueKind::Bool}, true, [this](const auto& a) {
    // The mover, animation and face are optional parts of an actor, so a call for an absent one
    // does nothing.
    if (instanceTarget->mover) instanceTarget->mover->SetRampage(*a[0].AsBool());
  });
  add(kMoverParalysis, {ValueKind::Bool}, true, [this](const auto& a) {
    if (instanceTarget->mover) instanceTarget->mover->OnNoticeParalysis(*a[0].AsBool());
  });
  add(kAnimSitMode, {ValueKind::Int32}, true, [this](const auto& a) {
    if (instanceTarget->animation) instanceTarget->animation->OnSitMode(*a[0].AsInt32(), false);
  });
  add(kFaceChangeIndex, {ValueKind::Int32}, true, [this](const auto& a) {
    if (instanceTarget->face) instanceTarget->face->SetIndex(*a[0].AsInt32());
  });
}

void ActorNetConnector::VisitFields(engine::FieldVisitor& v) {
  PhotonObject::VisitFields(v);
  // Only the template name is saved; the user id, the link and the tokens come from calls at run
  // time.
  v("actorTemplate", actorTemplate);
}

}  // namespace Project::Networking
