/*
 * Runs a character from creation to removal. Awake collects the parts, Start subscribes to their
 * events and starts the skin load, and the finished load starts ReadyWait, which turns on physics
 * and input and raises onReady. Ownership notices from the network link switch the parts and the
 * AI on or off together. Once the actor runs, Update watches the mover for running and sliding,
 * and LateUpdate handles check points. Destroy waits for a running skin load, reports the exit to
 * the roster and then removes the object.
 */
#include "game/actor/actor_controller.h"

#include <algorithm>
#include <map>

#include "engine/core/component_registry.h"
#include "engine/core/log.h"
#include "engine/core/object_api.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/physics/collider.h"
#include "engine/physics/primitive_colliders.h"
#include "engine/physics/rigidbody.h"
#include "engine/text/format.h"
#include "engine/time/runtime.h"
#include "engine/time/time.h"
#include "game/actor/actor_action.h"
#include "game/actor/actor_action_lift.h"
#include "game/actor/actor_ai.h"
#include "game/actor/actor_animation.h"
#include "game/actor/actor_effect.h"
#include "game/actor/actor_face.h"
#include "game/actor/actor_input.h"
#include "game/actor/actor_nav_agent.h"
#include "game/actor/actor_roster.h"
#include "game/actor/actor_skin_loader.h"
#include "game/actor/actor_sync.h"
#include "game/actor/waypoint_route.h"
#include "game/backend/services/gs_friend.h"
#include "game/core/named_object.h"
#include "game/core/pool_manger.h"
#include "game/core/string_hash.h"
#include "game/network/ingame_mode.h"
#include "game/network/photon_sync_id.h"
#include "game/playerdata/collection_data.h"
#include "game/playerdata/equipment_objs.h"
#include "game/playerdata/stage_obj.h"
#include "game/playerdata/user_gs2.h"
#include "game/playerdata/user_items.h"
#include "game/playerdata/user_manager.h"
#include "game/presentation/particle_action.h"
#include "game/presentation/pooling_sound_player.h"
#include "game/presentation/scene_loading_manager.h"

ENGINE_REGISTER_COMPONENT(ActorController, "ActorController");

using engine::Vector3;
using Project::Networking::PhotonSyncId;

namespace {
// One local player per engine world: a multi-client test runs each client in a world of its own.
engine::Ref<ActorController>& LocalActor() {
  // Indexing adds an empty reference the first time a world asks, so callers can read or assign
  // the slot without a check. Without a current runtime the key is 0.
  static std::map<engine::WorldId, engine::Ref<ActorController>> actors;
  engine::Runtime* rt = engine::Runtime::current();
  return actors[rt ? rt->currentWorld() : 0];
}

// Read only once the user data exists: asking for it would create it.
std::string SignedInUserId() {
  UserGs2* gs2 = UserManager::hasInstance() ? UserGs2::instance() : nullptr;
  return gs2 ? gs2->userId() : std::string();
}

// The backend's restore of a taken-over account's look sits below the actor: it reaches the
// local actor through this hook.
const bool kReloadUserSkinsHook = [] {
  GsFriend::reloadUserSkins = [] {
    // The actor is looked up when the hook fires, not captured, so the hook does nothing while
    // there is no local actor and follows one that replaces another.
    if (ActorController::hasInstance()) ActorController::instance()->LoadUserSkins();
  };
  return true;
}();
}  // namespace

// ---- static lookups ----

ActorController* ActorController::instance() { return LocalActor().get(); }
bool ActorController::hasInstance() { return static_cast<bool>(LocalActor()); }

ActorController* ActorController::Find(const std::string& userId) { return Find(StringHash::GetHash(userId)); }

ActorController* ActorController::Find(int syncId) {
  // 0 stands for no id: syncId() returns it for an actor without the component and AppendSyncId
  // ignores it, so it must not match an actor.
  if (syncId == 0) return nullptr;
  return PhotonSyncId::Find<ActorController>(syncId);
}

// ---- identity and display ----

std::string ActorController::displayUserId() const { return UserGs2::GetDisplayUserId(_userId, 8); }
std::string ActorController::shortUserId() const { return UserGs2::GetDisplayUserId(_userId, 2); }
bool ActorController::activeSelf() const { return gameObject()->activeSelf(); }
std::string ActorController::namedName() const { return named ? named->key.value() : std::string(); }
int32_t ActorController::syncId() const { return _syncId ? _syncId->value : 0; }

std::string ActorController::GetDefaultSkinName() const {
  const ActorObj* skin = skinLoader ? ActorObj::Find(skinLoader->skinId) : nullptr;
  return skin ? skin->displayName() : std::string();
}

std::string ActorController::GetDefaultSkinIcon() const {
  const ActorObj* skin = skinLoader ? ActorObj::Find(skinLoader->skinId) : nullptr;
  return skin ? skin->displaySprite() : std::string();
}

void ActorController::currentRank(int value) {
  if (_currentRank == value) return;
  _currentRank = value;
  onChangeRank.Invoke(value);
}

bool ActorController::isSync() const { return sync && sync->isSync(); }

bool ActorController::isMine() const {
  // The network's answer wins when there is a sync part. Without one the ids are compared, and an
  // actor with an empty id counts as mine while no user data exists, because both sides are empty.
  if (sync) return sync->isMine();
  return _userId == SignedInUserId();
}

bool ActorController::IsActionPlaying() const { return action && action->IsActionPlaying(); }

// ---- geometry ----

Vector3 ActorController::centerPoint() const {
  // The chest bone follows the loaded model. Until a skin has supplied it the designer's node
  // stands in, and with neither the result is a default vector, not the root's position.
  if (_centerBoneNode) return _centerBoneNode->position();
  if (centerPointNode) return centerPointNode->position();
  return Vector3();
}

// Moves the root by the distance the centre still has to go. With the root at y 2 and the centre
// at y 3, asking for y 5 moves the root by 2, to y 4.
void ActorController::centerPoint(Vector3 value) { transform()->position(transform()->position() + (value - centerPoint())); }

float ActorController::localScale() const { return transform()->localScale().x; }
// Half a unit above the centre at scale 1, a full unit at scale 2. The x scale speaks for all axes
// because scale() writes the same value to each.
Vector3 ActorController::upperPoint() const { return centerPoint() + Vector3(0.0f, 0.5f, 0.0f) * localScale(); }
Vector3 ActorController::lowerPoint() const { return centerPoint() - Vector3(0.0f, 0.5f, 0.0f) * localScale(); }
Vector3 ActorController::waightPoint() const { return waistPositionNode ? waistPositionNode->position() : transform()->position(); }
engine::Transform* ActorController::rootBone() const { return skinLoader ? skinLoader->rootBone() : nullptr; }

void ActorController::scale(float value) {
  transform()->localScale(Vector3(value, value, value));
  _scale = value;
  // Raised last, so a listener that reads scale() or localScale() already gets the new value.
  onChangeScale.Invoke(value);
}

void ActorController::SetPosition(engine::Transform* point, Vector3 offset, bool resetCamera) {
  // A missing point leaves the actor where it is, so SetGoalPosition can pass on the roster's goal
  // unchecked.
  if (!point) return;
  if (mover) {
    mover->SetPosition(point->position() + offset, point->rotation());
  } else {
    transform()->SetPositionAndRotation(point->position() + offset, point->rotation());
  }
  if (input && resetCamera) input->ResetCameraPosition(0.0f);
}

void ActorController::SetGoalPosition() {
  if (IActorRoster* m = IActorRoster::current())
    SetPosition(m->GetGoalPoint(), Vector3(0.0f, 1.0f, 0.0f), true);
}

// ---- commands ----

void ActorController::SetSitMode(bool enable, bool isForce) {
  // Stored even without an animation part, because SkinLoader_onSkinLoaded replays it on a new
  // model.
  sitMode = enable;
  if (animation) animation->OnSitMode(enable ? 1 : 0, isForce);
}

void ActorController::SetNeckWeight(float weight) {
  if (neck) neck->targetWeight(weight);
}

void ActorController::SetPupaMode(bool enable, bool isForce) {
  // With isForce the whole switch runs again although the flag already matches; a reloaded skin
  // needs that, since pupaMode is still true by then.
  if (enable == pupaMode && !isForce) return;
  pupaMode = enable;
  SetNeckWeight(enable ? 0.0f : 1.0f);
  if (mover) {
    mover->enabled(!enable);
    mover->SetKinematic(enable);
  }
  if (input) {
    input->enabled(!enable);
    input->isUsePad(input->isUsePad());
  }
  if (face) face->enabled(!enable);
  if (action) action->enabled(!enable);
  // Pupa mode borrows the seated pose without touching sitMode, so it does not count as a request
  // to sit.
  if (animation) animation->OnSitMode(enable ? 1 : 0, false);
  if (enable && face) face->SetIndex(static_cast<int>(ActorFaceIdx::Normal));
}

void ActorController::SetThinking(bool enable) {
  if (_isThinking == enable) return;
  _isThinking = enable;
  onChangeThinking.Invoke(enable);
  if (input) input->SetCameraOffset(enable);
}

void ActorController::SetAiMode(bool enable) {
  // Whole objects are switched, not just the components Awake found on them, so whatever else sits
  // under these roots stops too.
  if (stateMachineRoot) stateMachineRoot->SetActive(enable);
  if (navAgentRoot) navAgentRoot->SetActive(enable);
}

void ActorController::LoadUserSkins() {
  UserItems* items = UserManager::hasInstance() ? UserItems::instance() : nullptr;
  if (!skinLoader || !items) return;
  skinLoader->ChangeSkin(items->currentSkinId);
  skinLoader->ChangeAttachments(items->equipAccesList());
}

void ActorController::PlaySe(const std::string& soundName) {
  if (!animation) return;
  PoolingSoundPlayer::Play(soundName, transform()->position(), 1.0f, AudioGroup{}, true, 10.0f, true);
}

void ActorController::OnChangeRunning(bool isOn) {
  ParticleAction* efc = instanceRunningEfc.get();
  if (!efc) return;
  if (isOn) {
    efc->Play();
  } else {
    efc->Stop(false);
  }
}

// ---- ownership ----

void ActorController::OnSwitchOwner(bool enable) {
  // An ownership notice ends the pending request, so RequestOwnership can ask again later.
  _isRequestOwnershiped = false;
  if (animation) animation->enabled(enable);
  if (mover) {
    mover->enabled(enable);
    mover->UseGravity(true);
    // Gravity stays on for both sides, but a copy driven by another client has its rotation
    // frozen.
    mover->SetFreezeRotation(!enable);
  }
  if (input) input->enabled(enable);
  if (action) action->enabled(enable);
  if (face) face->enabled(enable);
  SetAiMode(enable);
}

void ActorController::OnSyncStart(NetworkView* view) {
  (void)view;
  // 0 makes sure the id component exists without changing its value.
  AppendSyncId(0);
  OnSwitchOwner(sync ? sync->isMine() : true);
  onSyncStart.Invoke();
}

void ActorController::OnSyncEnd() {
  // What the actor holds, and its own caught state, are let go before local control returns, as
  // the switch below treats the actor as owned here.
  if (liftAction) liftAction->Release();
  if (mover) mover->ReleaseChangeBecaught();
  OnSwitchOwner(true);
}

void ActorController::OnSyncSwitchOwner(NetworkView* view) {
  (void)view;
  OnSwitchOwner(sync ? sync->isMine() : true);
}

void ActorController::RequestOwnership() {
  // The flag stays up until OnSwitchOwner clears it, so calling this repeatedly while waiting
  // sends one request.
  if (isMine() || _isRequestOwnershiped) return;
  if (sync) sync->RequestOwnership();
  _isRequestOwnershiped = true;
}

void ActorController::AppendSyncId(int newId) {
  if (!_syncId) _syncId = GetComponent<PhotonSyncId>();
  if (!_syncId) _syncId = gameObject()->AddComponent<PhotonSyncId>();
  // Lookups read the value, so the id stays listed with its client where it was first listed.
  if (newId != 0) _syncId->value = newId;
}

// ---- lifecycle ----

void ActorController::Awake() {
  animation = GetComponent<ActorAnimation>();
  input = GetComponent<ActorInput>();
  mover = GetComponent<ActorMover>();
  sync = GetComponent<ActorSync>();
  action = GetComponent<ActorAction>();
  face = GetComponent<ActorFace>();
  skinLoader = GetComponent<ActorSkinLoader>();
  body = GetComponent<engine::Rigidbody>();
  named = GetComponent<NamedObject>();
  _syncId = GetComponent<PhotonSyncId>();
  effect = gameObject()->AddComponent<ActorEffectManager>();
  if (stateMachineRoot) ai = stateMachineRoot->GetComponent<ActorAi>();
  if (navAgentRoot) agent = navAgentRoot->GetComponent<ActorNavAgent>();
  if (mover) _collider = mover->bodyCollider.get();
  if (!_collider) _collider = gameObject()->GetComponentInChildren<engine::Collider>(true);
}

void ActorController::Start() {
  IActorRoster* manager = IActorRoster::current();
  if (isMyself) {
    // The local actor of a match may not become ready before the network has bound it. This must
    // be set before the skin load starts, as its completion launches ReadyWait, which reads the
    // flag.
    if (manager && isInstanceTarget && isControl) isSyncWait = true;
    if (isInstanceTarget) {
      LocalActor() = this;
      // Before the user data exists (tools, tests) the spawner's id stays.
      if (std::string signedIn = SignedInUserId(); !signedIn.empty()) _userId = signedIn;
    }
    if (named) named->key.Set(namedName_self);
    if (selfCollider) selfCollider->SetActive(true);
  }
  // Computer players are left out, so their input gets no pad setting here and its timeout does
  // not raise onNoInput.
  if (input && isControl && !ai) {
    input->isUsePad(isMyself);
    input->onTimeout.Add(this, &ActorController::Input_onTimeout);
  }
  if (input && isControl) input->isUseCamera(isMyself);
  if (mover) {
    mover->onFall.Add(this, &ActorController::Mover_onFall);
    mover->onJump.Add(this, &ActorController::Mover_onJump);
    mover->onLanding.Add(this, &ActorController::Mover_onLanding);
    mover->onParalysis.Add(this, &ActorController::Mover_onParalysis);
    mover->onChangeDiveState.Add(this, &ActorController::Mover_onChangeDiveState);
    mover->onChangeClimbState.Add(this, &ActorController::Mover_onChangeClimbState);
    mover->isUseImpulse = isMyself;
    // Held still and without collisions until ReadyWait releases it; otherwise the body could fall
    // or be pushed while the skin loads.
    mover->SetKinematic(true);
    mover->SetDetectCollisions(false);
  }
  if (animation) {
    animation->onSitModeChanged.Add(this, &ActorController::Animation_onSitModeChanged);
    animation->onAnimatorAction.Add(this, &ActorController::Animation_onAnimatorAction);
  }
  if (isMyself) {
    // Comes before LoadSkin below, so the user's choice is in place when that load starts.
    LoadUserSkins();
    if (input && standActionType == StandActionType::Emote) {
      if (UserItems* items = UserManager::hasInstance() ? UserItems::instance() : nullptr)
        input->SetStandbyEmotes(items->equipEmoteList());
    }
    if (body) body->collisionDetectionMode(engine::CollisionDetectionMode::ContinuousSpeculative);
  }
  if (input && standActionType == StandActionType::Disable) input->standbyEmotes.clear();
  if (action) {
    for (const auto& holder : CollectionData::instance().actionCollection.objects)
      if (holder.obj) action->AddAction<ActorActionController>(holder.id);
    if (liftAction) {
      liftAction->gameObject()->SetActive(true);
      action->AddAction("lift", liftAction.get());
    }
  }
  if (skinLoader) {
    // Handlers are attached before the loads begin. A load that finished at once would otherwise
    // go unheard, and the actor would not become ready.
    skinLoader->onSkinLoaded.Add(this, &ActorController::SkinLoader_onSkinLoaded);
    skinLoader->onLoadComplated.Add(this, &ActorController::SkinLoader_onLoadComplated);
    skinLoader->LoadSkin();
    skinLoader->LoadAttachments();
  }
  if (runningEfc) {
    engine::SceneObject* efc = engine::Instantiate(runningEfc.get(), transform());
    efc->SetActive(true);
    instanceRunningEfc = efc->GetComponent<ParticleAction>();
  }
  // Uses _userId after the local branch above may have replaced it. Hashing the same text gives
  // the same number, which Find(userId) relies on.
  if (!_userId.empty()) AppendSyncId(StringHash::GetHash(_userId));
  // OnPreDestroy tests the same conditions before ExitPlayer; change them together, or entries and
  // exits no longer pair up.
  if (manager && isControl && !_userId.empty()) manager->EntryPlayer(this);
  if (WaypointRoute* route = manager ? manager->respawnRoute() : nullptr) lastCheckPoint_ = route->root.get();
  if (ai && isControl) {
    engine::Transform* parent = transform()->parent();
    engine::SceneObject* target = parent ? parent->gameObject() : gameObject();
    // The label goes on the parent when there is one: a parent named Bot with level 3 becomes
    // Bot(CPU_Lv3).
    target->name(target->name() + engine::text::Format("(CPU_Lv{0})", ai->cpuLevel()));
  }
  if (IngameConfig* config = IngameConfig::instance(); config && mover && config->stageObj)
    mover->dropHeight = config->stageObj->dropHeight;
  defaultParent = transform()->parent();
  startSitMode = sitMode;
}

void ActorController::Input_onTimeout() { onNoInput.Invoke(); }

void ActorController::SkinLoader_onLoadComplated() {
  if (!isActiveAndEnabled()) return;
  // A second load can finish while the first wait is still running; stopping the old routine keeps
  // two waits from both raising onReady.
  StopRoutine(readyRoutine_);
  readyRoutine_ = StartRoutine(ReadyWait());
}

engine::Routine ActorController::ReadyWait() {
  while (isSyncWait && !isSync()) co_await engine::NextFrame{};
  // Asked again after the first wait, because an actor that need not wait for the link may still
  // be synced. A synced one then holds until its transform has arrived, so physics does not start
  // from the spawn position.
  if (isSync()) {
    while (!isSyncedTransform) co_await engine::NextFrame{};
  }
  if (mover) {
    mover->SetDetectCollisions(true);
    // Pupa mode needs a kinematic body, so releasing it here would undo SetPupaMode.
    if (!pupaMode) mover->SetKinematic(false);
    mover->isControllerReady = true;
  }
  if (input) input->isReady = true;
  if (animation) animation->SyncSitMode();
  isReady_ = true;
  onReady.Invoke();
}

void ActorController::SkinLoader_onSkinLoaded() {
  // The parts reload first, then the forced calls put the new model back into its sitting or pupa
  // state. The chest bone is looked up again because the old one belonged to the previous model.
  if (animation) animation->Reload();
  if (face) face->Reload();
  if (sitMode) SetSitMode(true, true);
  if (pupaMode) SetPupaMode(true, true);
  _centerBoneNode = skinLoader ? skinLoader->FindBone("Bn_chest") : nullptr;
}

void ActorController::Update() {
  if (mover) {
    // On the ground a rate of 0.96 counts as running and 0.94 does not; in the air no rate does.
    // Listeners and the effect hear only the changes.
    bool running = mover->onGround() && mover->velocityRate() > runningEfcSpeedRate;
    if (running != runningEfcOn) {
      runningEfcOn = running;
      onChangeRunning.Invoke(running);
      OnChangeRunning(running);
    }
    bool slide = mover->IsSlideFriction();
    // Testing for mode 1 makes the start of a slide a single event: once the actor sits, later
    // sliding frames take neither branch, so the sound is not restarted.
    if (animation && animation->sitMode() != 1 && slide) {
      animation->OnSitMode(1, false);
      if (slideSe) slideSe->Play();
    } else if (!slide && slideSe) {
      slideSe->Stop(0.3f);
    }
  }
  UpdateSpots();
  if (mover && mover->rampageValue > ActorMover::rampageMinValue) mover->UpdateRampage();
  // OnSwitchOwner disables the mover of a copy owned elsewhere, so its ground check is driven from
  // here. The running test at the top reads the result on the next frame.
  if (mover && !isMine()) mover->CheckGround();
  _distanceTraveled = 0.0f;
}

void ActorController::LateUpdate() { UpdateCheckPoint(); }

void ActorController::Destroy() {
  // Done before any waiting, so an actor on its way out leaves the id list even if its removal is
  // delayed.
  if (_syncId) _syncId->RemoveList();
  if (SceneLoadingManager::isDeleting()) return;
  // A routine needs an active actor, so an inactive one is removed at once even in the middle of a
  // load.
  if (skinLoader && skinLoader->isLoading() && isActiveAndEnabled()) {
    StartRoutine(DestroyRoutine());
    return;
  }
  OnPreDestroy();
  engine::Destroy(gameObject());
}

engine::Routine ActorController::DestroyRoutine() {
  while (skinLoader && skinLoader->isLoading()) co_await engine::NextFrame{};
  OnPreDestroy();
  engine::Destroy(gameObject());
}

void ActorController::OnPreDestroy() {
  if (IActorRoster* m = IActorRoster::current(); m && isControl && !_userId.empty()) m->ExitPlayer(this);
}

void ActorController::OnDestroy() {
  // Clears the slot only if it still holds this actor; a successor's Start may have taken it
  // already.
  if (LocalActor().get() == this) LocalActor() = nullptr;
  // The carrier can outlive this actor, and its event would keep a listener that is gone.
  if (ActorController* carrier = carrier_.get()) carrier->onChangeScale.Remove(this, &ActorController::Carrier_onChangeScale);
}

// The string keys are independent of the member names: _userId and _isDisplayUserName are visited
// without their underscore. Renaming a member should leave its key alone.
void ActorController::VisitFields(engine::FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("landingEfc", landingEfc)("jumpingEfc", jumpingEfc)("runningEfc", runningEfc)("stunnedEfc", stunnedEfc);
  v("splashEfc", splashEfc)("diveEfc", diveEfc)("diveExplosionEfc", diveExplosionEfc);
  v("disappearanceEfc", disappearanceEfc)("climbHitEfc", climbHitEfc)("slideSe", slideSe);
  v("fall_se", fall_se)("jump_se", jump_se)("climb_se", climb_se)("land_s_se", land_s_se);
  v("liftAction", liftAction)("neck", neck)("navAgentRoot", navAgentRoot)("stateMachineRoot", stateMachineRoot);
  v("chatAiRoot", chatAiRoot)("selfCollider", selfCollider)("centerPointNode", centerPointNode);
  v("waistPositionNode", waistPositionNode)("isMyself", isMyself)("isControl", isControl);
  v("isInstanceTarget", isInstanceTarget)("standActionType", standActionType)("pupaMode", pupaMode);
  v("sitMode", sitMode)("isDisplayUserName", _isDisplayUserName)("obstacleLayer", obstacleLayer);
  v("playerLayer", playerLayer)("userId", _userId)("entryIdx", entryIdx);
}
