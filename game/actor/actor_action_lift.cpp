/*
 * Lets an actor grab, lift, hold and then throw, use or drop an object, driven by animator events,
 * input and two coroutines. The "grab" event opens a catch zone, CatchProcess picks the nearest
 * target in it, and LiftUpProcess holds that target until a throw, a release or the end of the
 * lift time. Decisions are sent as sync actions, and their OnSync handlers change the state, pose
 * and target on the copies that receive them. When currentThrowItem has more to give, the hands
 * come up again after a throw and the next item is created. Both coroutines share time and
 * currentProcess, so starting one stops the other.
 */
#include "game/actor/actor_action_lift.h"

#include <algorithm>
#include <limits>

#include "engine/core/log.h"
#include "engine/core/object_api.h"
#include "engine/math/mathf.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"
#include "engine/time/time.h"
#include "game/actor/actor_animation.h"
#include "game/actor/actor_controller.h"
#include "game/actor/actor_input.h"
#include "game/actor/actor_skin_loader.h"
#include "game/actor/actor_sync.h"
#include "game/core/pool_manger.h"
#include "game/network/network_view.h"
#include "game/network/photon_sync_action.h"
#include "game/network/photon_sync_id.h"
#include "game/playerdata/item_obj.h"
#include "game/presentation/pooling_sound_player.h"

ENGINE_REGISTER_COMPONENT(ActorActionLift, "ActorActionLift");

namespace {
using Project::Networking::Value;

// A value of another type becomes the zero vector; the two readers below likewise fall back to 0
// and to an empty string.
engine::Vector3 ToVector3(const Value& v) {
  auto p = v.AsVector3();
  return p ? engine::Vector3{p->x, p->y, p->z} : engine::Vector3::zero();
}
Value FromVector3(engine::Vector3 v) { return Value(svc::net::Vec3{v.x, v.y, v.z}); }
int32_t ToInt(const Value& v) { return v.AsInt32().value_or(0); }
std::string ToText(const Value& v) {
  const std::string* s = v.string();
  return s ? *s : std::string();
}
}  // namespace

void ActorActionLift::VisitFields(engine::FieldVisitor& v) {
  ActorActionController::VisitFields(v);
  v("catchPoint", catchPoint)("liftPoint", liftPoint)("usePoint", usePoint)("packingObj", packingObj)(
      "throwItemEfcTemplate", throwItemEfcTemplate)("attachNode", attachNode)("throwForce", throwForce)(
      "catchTime", catchTime)("liftTime", liftTime)("timePerWeight", timePerWeight)("liftUpSpeed", liftUpSpeed)(
      "liftUpAngSpeed", liftUpAngSpeed)("liftSe", liftSe);
}

// ---- properties ---------------------------------------------------------------------------------

ILiftTarget* ActorActionLift::targetObject() const { return _targetGameObject ? _targetObject.get() : nullptr; }

bool ActorActionLift::IsTargetObject() const {
  ILiftTarget* t = targetObject();
  return t && t->activeSelf();
}

bool ActorActionLift::IsTargetForThrowing() const {
  ILiftTarget* t = targetObject();
  return t && t->usageType() == ThrowItem::UsageType::Throw;
}

// Listeners are told of real changes only, and _state already holds the new value when they run.
void ActorActionLift::state(State value) {
  if (_state == value) return;
  _state = value;
  onChangeState.Invoke(value);
}

engine::Transform* ActorActionLift::attachBone() const {
  ActorController* c = controller.get();
  ActorSkinLoader* loader = c ? c->skinLoader.get() : nullptr;
  return loader ? loader->FindBone(attachNode) : nullptr;
}

// True just for the owner, and not before LiftUpProcess has moved the state on to Lifting.
// Input_onInputUpdate relies on this to have a target to work with.
bool ActorActionLift::IsLifting() const { return isBusy && _state == State::Lifting && isMine() && targetObject(); }

// With no onIsLiftTarget filter set, any target that is not null is accepted.
bool ActorActionLift::IsLiftTrget(ILiftTarget* target) const {
  if (!target) return false;
  return onIsLiftTarget ? onIsLiftTarget(target) : true;
}

// The pose is one animator integer. This code writes 1 on a grab, 2 for a held item, 4 for a held
// item of type Eat, 3 on a throw and 0 to let the hands go.
void ActorActionLift::SetLiftState(int value) {
  ActorAnimation* anim = animation();
  if (engine::Animator* a = anim ? anim->animator.get() : nullptr) a->SetInteger(ActorAnimation::liftId(), value);
}

int ActorActionLift::GetLiftState() const {
  ActorAnimation* anim = animation();
  engine::Animator* a = anim ? anim->animator.get() : nullptr;
  return a ? a->GetInteger(ActorAnimation::liftId()) : 0;
}

// ---- set-up -------------------------------------------------------------------------------------

void ActorActionLift::OnInit() {
  if (ActorAnimation* anim = animation()) anim->onAnimatorAction.Add(this, &ActorActionLift::OnCallAction);
  if (ActorInput* in = input()) in->onInputUpdate.Add(this, &ActorActionLift::Input_onInputUpdate);
  // The catch zone stays off until the "grab" animator event, so nothing is collected before the
  // hands reach out.
  if (engine::Transform* c = catchPoint.get()) c->gameObject()->SetActive(false);

  ActorSync* s = sync();
  const engine::Transform* root = s ? s->transform() : actorObject()->transform();
  // The action id is part of each name, giving for example "SyncThrowAction.lift", and the six
  // prefixes differ, so the steps do not collide with one another or with the begin and end ids of
  // the base.
  syncLiftUpActionId = SyncActionId(transform(), "SyncLiftUpAction." + actionId, root);
  syncThrowActionId = SyncActionId(transform(), "SyncThrowAction." + actionId, root);
  syncLiftReleaseId = SyncActionId(transform(), "SyncLiftReleaseAction." + actionId, root);
  syncCreateThrowItemId = SyncActionId(transform(), "SyncCreateThrowItem." + actionId, root);
  syncIdleId = SyncActionId(transform(), "SyncIdle." + actionId, root);
  syncCreateToyId = SyncActionId(transform(), "SyncCreateToy." + actionId, root);

  engine::Ref<ActorActionLift> self(this);
  // Like the handlers below, this one checks that the component still exists and that the sender
  // controls the actor before it unpacks the arguments and runs the step.
  auto liftUp = [self](const Value& id) {
    if (ActorActionLift* l = self.get(); l && l->IsFromController("lift-up")) l->OnSyncLiftUpAction(ToInt(id));
  };
  auto throwStep = [self](const Value& position, const Value& direction) {
    if (ActorActionLift* l = self.get(); l && l->IsFromController("throw"))
      l->OnSyncThrowAction(ToVector3(position), ToVector3(direction));
  };
  auto release = [self] {
    if (ActorActionLift* l = self.get(); l && l->IsFromController("release")) l->OnSyncLiftReleaseAction();
  };
  auto nextItem = [self](const Value& id) {
    if (ActorActionLift* l = self.get(); l && l->IsFromController("next item")) l->OnSyncCreateThrowItem(ToInt(id));
  };
  auto idle = [self] {
    if (ActorActionLift* l = self.get(); l && l->IsFromController("idle")) l->OnSyncIdle();
  };
  auto createToy = [self](const Value& toyId, const Value& id) {
    if (ActorActionLift* l = self.get(); l && l->IsFromController("create toy")) l->OnSyncCreateToy(ToText(toyId), ToInt(id));
  };
  if (s) {
    s->RegisterSyncAction(liftUp, syncLiftUpActionId);
    s->RegisterSyncAction(throwStep, syncThrowActionId);
    s->RegisterSyncAction(release, syncLiftReleaseId);
    s->RegisterSyncAction(nextItem, syncCreateThrowItemId);
    s->RegisterSyncAction(idle, syncIdleId);
    s->RegisterSyncAction(createToy, syncCreateToyId);
  } else {
    // Without a network facade (a menu figure) the steps run here at once.
    syncLiftUpActionId.action1 = liftUp;
    syncThrowActionId.action2 = throwStep;
    syncLiftReleaseId.action0 = release;
    syncCreateThrowItemId.action1 = nextItem;
    syncIdleId.action0 = idle;
    syncCreateToyId.action2 = createToy;
  }
}

// Accepts a received step if its sender controls this actor's view. With client 3 in control, a
// step from client 3 runs, while the same step from client 5 is logged and dropped. An actor
// without a view has nothing to compare with, so the step runs.
bool ActorActionLift::IsFromController(const char* step) const {
  const int32_t sender = Project::Networking::PhotonSyncAction::runningSender();
  if (sender == 0) return true;  // run here, not received
  ActorSync* s = sync();
  Project::Networking::NetworkView* view = s ? s->photonView() : nullptr;
  if (!view) return true;
  if (view->controllerActorNumber() == sender) return true;
  engine::Log::Warning(std::string("ActorActionLift.OnSync > refused the ") + step + " step of client " +
                       std::to_string(sender) + ": it does not control " + actorObject()->name());
  return false;
}

namespace {
// With an ActorSync, viaServer chooses between the normal and the fast request. Without one the
// handler runs before Send returns: OnInit fills the slot that fits the step's argument count, and
// a missing argument is passed as an empty Value.
void Send(ActorSync* sync, Project::Networking::SyncActionId& id, std::vector<Value> values, bool viaServer) {
  if (sync) {
    if (viaServer) sync->RequestSyncAction(id, std::move(values));
    else sync->RequestFastSyncAction(id, std::move(values));
    return;
  }
  static const Value none;
  if (id.action0) id.action0();
  if (id.action1) id.action1(values.size() > 0 ? values[0] : none);
  if (id.action2) id.action2(values.size() > 0 ? values[0] : none, values.size() > 1 ? values[1] : none);
}
}  // namespace

// ---- senders ------------------------------------------------------------------------------------

void ActorActionLift::SyncLiftUpAction(int32_t targetSyncId) { Send(sync(), syncLiftUpActionId, {Value(targetSyncId)}, true); }

void ActorActionLift::SyncThrowAction(engine::Vector3 position, engine::Vector3 direction, bool isFirst) {
  if (!isMine()) return;
  // Set before the request leaves, which makes IsLifting false at once, so a second press during
  // the wait does not send another throw.
  state(State::Busy);
  // isFirst selects the fast request. Input_onInputUpdate passes true for the ForSelf and Eat
  // types, so a plain Throw goes by the normal request.
  Send(sync(), syncThrowActionId, {FromVector3(position), FromVector3(direction)}, !isFirst);
}

void ActorActionLift::SyncLiftReleaseAction() {
  if (!isMine()) return;
  Send(sync(), syncLiftReleaseId, {}, true);
}

void ActorActionLift::SyncCreateThrowItem() {
  if (!isMine()) return;
  // The sender draws the new id and sends it along, so the receiving copies create their item
  // under the same id.
  Send(sync(), syncCreateThrowItemId, {Value(Project::Networking::PhotonSyncId::NewId())}, true);
}

void ActorActionLift::SyncIdle() {
  if (!isMine()) return;
  Send(sync(), syncIdleId, {}, true);
}

void ActorActionLift::SyncCreateToy(const std::string& toyId, int32_t newSyncId) {
  if (!isMine()) return;
  state(State::Busy);
  Send(sync(), syncCreateToyId, {Value(toyId), Value(newSyncId)}, true);
}

// ---- commands -----------------------------------------------------------------------------------

void ActorActionLift::Grab() {
  // A grab starts from None alone. Busy is also the state that the "grab" animator event expects
  // to find.
  if (_state != State::None) return;
  state(State::Busy);
  SetLiftState(1);
}

void ActorActionLift::Lift(ILiftTarget* target) { SyncLiftUpAction(target ? target->syncId() : 0); }

void ActorActionLift::Release() {
  StopProcess();
  OnLiftRelease();
}

void ActorActionLift::CreateToy(const std::string& toyCollectionId) {
  if (!isMine()) return;
  SyncCreateToy(toyCollectionId, Project::Networking::PhotonSyncId::NewId());
}

// Runs the create step directly instead of sending it, because OnSyncCreateToy calls this on a
// copy that has already received the step and its id. The item must be in place first, as the step
// reads currentThrowItem.
void ActorActionLift::OnCreateThrowItem(std::shared_ptr<ThrowItem> item, int32_t syncId) {
  StopProcess();
  currentThrowItem = std::move(item);
  OnSyncCreateThrowItem(syncId);
}

// ---- action slots -------------------------------------------------------------------------------

void ActorActionLift::OnBeginAction() { Grab(); }

// Neither this nor OnBeginAction calls the base, so a lift spawns no timeline template. Its end
// comes from isFinished, set by OnSyncIdle or OnLiftRelease.
void ActorActionLift::OnEndAction() {
  StopProcess();
  OnLiftRelease();
}

// ---- animator events ----------------------------------------------------------------------------

void ActorActionLift::OnCallAction(const std::string& actionName) {
  if (actionName == "grab") {
    // An event that arrives after the grab was broken off finds another state and must not open
    // the zone again.
    if (_state != State::Busy) return;
    if (engine::Transform* c = catchPoint.get()) c->gameObject()->SetActive(true);
    // The zone opens wherever the event plays, but the owner alone searches it; other copies wait
    // for the lift-up step with the chosen id.
    if (isMine()) StartProcess(CatchProcess());
    state(State::Grab);
  } else if (actionName == "lifted") {
    state(State::Lift);
    // Empty hands that are up again after a throw ask for the next item here. With a target
    // already held there is nothing to fetch.
    if (CanThrowItemAgain() && !targetObject()) SyncCreateThrowItem();
  } else if (actionName == "lift") {
    OnAnmStateLift();
  } else if (actionName == "idle") {
    OnAnmStateIdle();
  }
}

void ActorActionLift::OnAnmStateIdle() { SyncIdle(); }

void ActorActionLift::OnAnmStateLift() {
  if (PoolingSoundPlayer* se = liftSe.get()) se->Play();
}

// ---- grab ---------------------------------------------------------------------------------------

ILiftTarget* ActorActionLift::LiftTargetOf(engine::Collider* other) const {
  // The target is looked up on the rigidbody's object, so touching a child collider finds the
  // whole object. Triggers and the actor's own body are passed over.
  if (!other || other->isTrigger()) return nullptr;
  engine::Rigidbody* body = other->attachedRigidbody();
  if (!body || body->gameObject() == actorObject() || other->gameObject() == actorObject()) return nullptr;
  return body->gameObject()->GetComponent<ILiftTarget>();
}

void ActorActionLift::OnTriggerEnterEvent(engine::Collider* other) {
  ILiftTarget* target = LiftTargetOf(other);
  if (!target) return;
  if (onIsLiftTarget && !onIsLiftTarget(target)) return;
  targets.emplace_back(target);
}

void ActorActionLift::OnTriggerExitEvent(engine::Collider* other) {
  ILiftTarget* target = LiftTargetOf(other);
  if (!target) return;
  // Removes one entry, not every match, because a target with several colliders is entered once
  // for each. If two colliders came in and one leaves, the target is still listed and can be
  // caught.
  for (auto it = targets.begin(); it != targets.end(); ++it) {
    if (it->get() == target) {
      targets.erase(it);
      return;
    }
  }
}

engine::Routine ActorActionLift::CatchProcess() {
  time = catchTime;
  while (time >= 0.0f) {
    time -= engine::Time::deltaTime();
    if (!targets.empty()) {
      ActorController* c = controller.get();
      const engine::Vector3 center = c ? c->centerPoint() : transform()->position();
      ILiftTarget* chosen = nullptr;
      float best = std::numeric_limits<float>::max();
      for (const auto& ref : targets) {
        ILiftTarget* t = ref.get();
        // Entries can go stale while they wait in the list, so existence and readiness are checked
        // again on each scan.
        if (!t || !t->isReady() || !t->activeSelf() || !t->CanLifted()) continue;
        engine::Collider* col = t->collider();
        // Measured to the nearest point of the surface, so a large object close by is not put
        // behind a small one whose centre is nearer.
        engine::Vector3 p = col ? col->ClosestPoint(center) : t->centerPoint();
        float d = (p - center).sqrMagnitude();
        // Squared lengths give the same order as real ones: distances of 2 and 3 compare as 4 and
        // 9. On a tie the earlier entry stays chosen.
        if (d < best) {
          best = d;
          chosen = t;
        }
      }
      if (chosen) {
        SyncLiftUpAction(chosen->syncId());
        co_return;
      }
    }
    co_await engine::NextFrame{};
  }
  // Nothing was caught. The id 0, which Lift also sends for a null target, still goes out so that
  // the receiving copies can leave the grab.
  SyncLiftUpAction(0);
}

void ActorActionLift::OnGrabOff() {
  StopProcess();
  if (engine::Transform* c = catchPoint.get()) c->gameObject()->SetActive(false);
  // Emptied here rather than left to exit events, so that the next grab starts with a fresh list.
  targets.clear();
}

// ---- lift up ------------------------------------------------------------------------------------

void ActorActionLift::OnSyncLiftUpAction(int32_t targetSyncId) {
  // A lift-up may arrive outside a running action, for example through Lift, and the owner then
  // asks its input to play "lift".
  if (isMine() && !isBusy)
    if (ActorInput* in = input()) in->PlayPriorityAction("lift");
  // Needed by the refusal paths too: OnLiftRelease goes back to None and sets isFinished only when
  // it finds Busy.
  state(State::Busy);
  ILiftTarget* target = Project::Networking::PhotonSyncId::Find<ILiftTarget>(targetSyncId);
  // The target is tested again on arrival, since it may have gone or been taken by someone else
  // after the sender chose it.
  if (!target || !target->isReady() || target->isBeingCaught() || !target->activeSelf()) {
    OnLiftRelease();
    return;
  }
  // Must come before OnLiftUp, because it stops the current process and would otherwise end the
  // LiftUpProcess that OnLiftUp starts.
  OnGrabOff();
  OnLiftUp(target);
}

void ActorActionLift::OnLiftUp(ILiftTarget* target) {
  engine::Transform* packing = packingObj.get();
  // The target may refuse. Nothing has been stored at this point, so the release has no new target
  // to undo.
  if (!target->OnLiftUp(this, packing)) {
    OnLiftRelease();
    return;
  }
  if (ActorController* c = controller.get()) c->BecomeOwnership(target->gameObject());
  engine::Transform* bone = attachBone();
  // The packing node moves to the bone and the catch point once. For a follow-up item it may still
  // hang there, and it then keeps its position.
  if (packing && bone && packing->parent() != bone) {
    packing->SetParent(bone, true);
    if (engine::Transform* c = catchPoint.get()) packing->SetPositionAndRotation(c->position(), c->rotation());
  }
  _targetObject = target;
  // Stored beside _targetObject because targetObject() gives null unless this reference is alive
  // as well, so the two are set and cleared together.
  _targetGameObject = target->gameObject();
  const int pose = target->usageType() == ThrowItem::UsageType::Eat ? 4 : 2;
  // With the pose already reached, as when OnSyncIdle raised the hands for a follow-up item, there
  // is no pose change to wait for, so the state moves on here instead of through the "lifted"
  // event.
  if (GetLiftState() == pose) state(State::Lift);
  else SetLiftState(pose);
  StartProcess(LiftUpProcess());
}

// Each frame moves the packing node towards the hold pose, drains the lift time and pulls the
// target along. Leaving the loop without a throw asks for a release.
engine::Routine ActorActionLift::LiftUpProcess() {
  time = liftTime;
  onUpdateLiftTime.Invoke(1.0f);
  auto posePoint = [this]() -> engine::Transform* {
    ILiftTarget* t = targetObject();
    return t && t->usageType() == ThrowItem::UsageType::Eat ? usePoint.get() : liftPoint.get();
  };
  while (true) {
    ILiftTarget* target = targetObject();
    const bool holding = target && target->isBeingCaught();
    // The clock ends the loop for the owner alone; other copies keep holding until the owner's
    // step arrives. Losing the target ends it on any copy, unless another item can follow.
    if (!((time > 0.0f || !isMine()) && (CanThrowItemAgain() || holding))) break;
    const float dt = engine::Time::deltaTime();
    if (engine::Transform* packing = packingObj.get()) {
      if (engine::Transform* pose = posePoint()) {
        packing->localPosition(
            engine::Vector3::MoveTowards(packing->localPosition(), pose->localPosition(), liftUpSpeed * dt));
        packing->localRotation(
            engine::Quaternion::RotateTowards(packing->localRotation(), pose->localRotation(), liftUpAngSpeed * dt));
      }
    }
    if (target) {
      // Heavy objects use the time up faster. With timePerWeight 10 and weight 20 the clock runs
      // at double speed, so a liftTime of 6 lasts 3 seconds.
      time -= dt * (target->weight() / timePerWeight);
      onUpdateLiftTime.Invoke(liftTimeRate());
      // This asks about the target's ownership, not the actor's: just the copy that owns the
      // object moves it.
      if (target->isMine())
        target->centerPoint(engine::Vector3::MoveTowards(target->centerPoint(), GetThrowTargetPos(), liftUpSpeed * dt));
      // Passes once per lift, since the state leaves Lift on the next line, so OnLifted is called
      // a single time.
      if (_state == State::Lift && target->isReady()) {
        state(State::Lifting);
        target->OnLifted(this);
      }
    }
    co_await engine::NextFrame{};
  }
  // In the Throw state OnSyncThrowAction has taken over, and a release on top of it would drop
  // currentThrowItem and with it any further items.
  if (_state != State::Throw) {
    onUpdateLiftTime.Invoke(0.0f);
    SyncLiftReleaseAction();
  }
}

// Gives the centre position at which the target's rear surface touches the packing node. For an
// upright cube of side 2 with forward along z, the nearest rear point lies 1 behind the centre, so
// the result is the packing position plus 1 along z.
engine::Vector3 ActorActionLift::GetThrowTargetPos() const {
  ILiftTarget* target = targetObject();
  engine::Transform* packing = packingObj.get();
  if (!target || !packing) return packing ? packing->position() : transform()->position();
  const bool eat = target->usageType() == ThrowItem::UsageType::Eat;
  engine::Transform* pose = eat ? usePoint.get() : liftPoint.get();
  const engine::Vector3 forward = pose ? pose->forward() : transform()->forward();
  const engine::Vector3 center = target->centerPoint();
  engine::Collider* col = target->collider();
  if (!col) return packing->position();
  // The full diagonal of the bounds is longer than the way from the centre to any face, so the
  // probe point starts outside the collider and ClosestPoint returns a point on its surface.
  const float d = col->bounds().size().magnitude();
  const engine::Vector3 p = col->ClosestPoint(center - forward * d);
  return packing->position() + (center - p);
}

// ---- throw and release --------------------------------------------------------------------------

void ActorActionLift::Input_onInputUpdate() {
  if (!IsLifting()) return;
  ActorInput* in = input();
  if (!in) return;
  ILiftTarget* target = targetObject();
  // If both buttons are down, the throw wins over putting the object down.
  if (in->actionButton) {
    // The direction travels as Euler angles, not as a vector; OnSyncThrowAction turns them back
    // into a rotation.
    engine::Vector3 euler = transform()->eulerAngles();
    SyncThrowAction(target->gameObject()->transform()->position(), euler,
                    target->usageType() != ThrowItem::UsageType::Throw);
  } else if (in->punchButton) {
    SyncLiftReleaseAction();
  }
}

void ActorActionLift::OnSyncThrowAction(engine::Vector3 position, engine::Vector3 direction) {
  // Stops LiftUpProcess first, so that it cannot run on to its release request after the throw.
  StopProcess();
  state(State::Throw);
  ILiftTarget* target = targetObject();
  if (!target) {
    SetLiftState(0);
  } else {
    switch (target->usageType()) {
      case ThrowItem::UsageType::Throw:
        SetLiftState(3);
        // throwForce is given in the actor's own axes, and the sent angles rotate it into the
        // world. The two other types pass no force.
        target->OnLiftThrow(this, position, engine::Quaternion::Euler(direction) * throwForce);
        break;
      case ThrowItem::UsageType::ForSelf:
        SetLiftState(3);
        target->OnLiftThrow(this, position, engine::Vector3::zero());
        break;
      case ThrowItem::UsageType::Eat:
        target->OnLiftThrow(this, position, engine::Vector3::zero());
        SetLiftState(0);
        break;
    }
  }
  AttachPackingBack();
  // The target was handed off by OnLiftThrow, so it gets no OnLiftRelease. currentThrowItem stays,
  // which lets OnSyncIdle raise the hands for the next item.
  _targetObject = nullptr;
  _targetGameObject = nullptr;
}

void ActorActionLift::OnSyncLiftReleaseAction() { OnLiftRelease(); }

void ActorActionLift::OnSyncIdle() {
  if (CanThrowItemAgain()) {
    // The hands come up again; the "lifted" event then brings the next item.
    SetLiftState(currentThrowItem->usageType() == ThrowItem::UsageType::Eat ? 4 : 2);
    return;
  }
  // An idle event outside a lift finds None and is ignored. Otherwise isFinished makes the next
  // UpdateAction request the end of the action.
  if (_state != State::None) {
    state(State::None);
    isFinished = true;
  }
}

void ActorActionLift::AttachPackingBack() {
  if (engine::Transform* packing = packingObj.get()) packing->SetParent(transform(), true);
}

// Common way out for a failed grab, a refused target, a drop and the end of the action. It has to
// cope with a half-built state, so each part is checked before it is undone.
void ActorActionLift::OnLiftRelease() {
  StopProcess();
  if (engine::Transform* c = catchPoint.get(); c && c->gameObject()->activeSelf()) OnGrabOff();
  // The target is told while the references still reach it; they are cleared further down.
  if (ILiftTarget* target = targetObject()) target->OnLiftRelease(this);
  AttachPackingBack();
  if (engine::Transform* packing = packingObj.get())
    if (engine::Transform* c = catchPoint.get()) packing->SetPositionAndRotation(c->position(), c->rotation());
  _targetObject = nullptr;
  _targetGameObject = nullptr;
  currentThrowItem = nullptr;
  if (GetLiftState() != 0) SetLiftState(0);
  // From Busy the lift is closed right here. From later states, such as Lifting, _state is left
  // alone, and OnSyncIdle closes it once the idle event comes.
  if (_state == State::Busy) {
    state(State::None);
    isFinished = true;
  }
}

// ---- throw items --------------------------------------------------------------------------------

void ActorActionLift::OnSyncCreateThrowItem(int32_t newSyncId) {
  if (!currentThrowItem || currentThrowItem->stockCount <= 0) {
    engine::Log::Warning("No Throw Item");
    OnLiftRelease();
    return;
  }
  state(State::Creating);
  // The callback keeps its own hold on the item, so the stock is taken from the item that was
  // created even if currentThrowItem has changed by then.
  std::shared_ptr<ThrowItem> item = currentThrowItem;
  engine::Ref<ActorActionLift> self(this);
  auto onCreated = [self, item](engine::SceneObject* created) {
    ActorActionLift* lift = self.get();
    if (!lift) return;
    ILiftTarget* target = created ? created->GetComponent<ILiftTarget>() : nullptr;
    if (!target) {
      lift->OnLiftRelease();
      return;
    }
    lift->SwapThrowTarget(target);
    // Stock is used up only after a successful creation. Going from 1 to 0 clears
    // currentThrowItem, while a newer item set in the meantime is left in place.
    if (--item->stockCount <= 0 && lift->currentThrowItem == item) lift->currentThrowItem = nullptr;
  };
  engine::Transform* packing = packingObj.get();
  const engine::Vector3 at = (packing ? packing->position() : transform()->position()) + transform()->forward() * 0.2f;
  if (gameObject()->activeInHierarchy())
    StartRoutine(item->Create(onCreated, newSyncId, isMine(), at, transform()->rotation()));
}

// Frees the hands by destroying what they hold, then lifts the new target in its place.
void ActorActionLift::SwapThrowTarget(ILiftTarget* target) {
  if (ILiftTarget* held = targetObject()) {
    held->OnLiftRelease(this);
    held->Destroy();
    _targetObject = nullptr;
    _targetGameObject = nullptr;
  }
  OnLiftUp(target);
  // Puts the new item at the hold position at once instead of letting LiftUpProcess draw it there
  // over several frames.
  target->centerPoint(GetThrowTargetPos());
  onSwapThrowItem.Invoke();
  // Read again because OnLiftUp may have been refused, in which case no effect is spawned.
  ILiftTarget* held = targetObject();
  engine::SceneObject* effect = throwItemEfcTemplate.get();
  if (held && effect) {
    ActorController* c = controller.get();
    PoolManger::instance()->GetPool("particle")->Spawn(effect, held->centerPoint() + engine::Vector3::up() * 0.2f,
                                                       engine::Quaternion::identity(),
                                                       c ? c->transform() : transform()->root());
  }
}

void ActorActionLift::OnSyncCreateToy(const std::string& toyId, int32_t newSyncId) {
  state(State::Busy);
  if (isMine() && !isBusy)
    if (ActorInput* in = input()) in->PlayPriorityAction("lift");
  // An object already held is let go but not destroyed, unlike in SwapThrowTarget.
  if (ILiftTarget* held = targetObject()) held->OnLiftRelease(this);
  _targetObject = nullptr;
  _targetGameObject = nullptr;
  std::optional<ToyObj::ToyThrowItem> item = ToyObj::CreateThrowItem(CollectType::Toy, toyId, 1);
  if (!item) {
    engine::Log::Warning("ActorActionLift.OnSyncCreateToy > unknown toy: " + toyId);
    OnLiftRelease();
    return;
  }
  // The received id is passed on unchanged, so the toy gets the id that its sender chose.
  OnCreateThrowItem(std::make_shared<ToyObj::ToyThrowItem>(std::move(*item)), newSyncId);
}

// ---- process ------------------------------------------------------------------------------------

void ActorActionLift::StartProcess(engine::Routine routine) {
  if (!gameObject()->activeInHierarchy()) return;
  StopProcess();
  currentProcess = StartRoutine(std::move(routine));
}

void ActorActionLift::StopProcess() {
  if (!gameObject()->activeInHierarchy()) return;
  StopRoutine(currentProcess);
}
