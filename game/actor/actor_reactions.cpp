// ActorController's reactions to the world: blasts, being lifted and thrown, spots, falls and
// respawns with the check-point help, coins, slips, the match outcome, and the effects and
// sounds that follow the mover's and the animation's events.
#include <algorithm>

#include "engine/core/log.h"
#include "engine/core/object_api.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/physics/collider.h"
#include "engine/physics/layer_mask.h"
#include "engine/physics/primitive_colliders.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/particle_system.h"
#include "game/actor/actor_action_lift.h"
#include "game/actor/actor_animation.h"
#include "game/actor/actor_controller.h"
#include "game/actor/actor_face.h"
#include "game/actor/actor_input.h"
#include "game/actor/actor_roster.h"
#include "game/actor/actor_skin_loader.h"
#include "game/actor/actor_sync.h"
#include "game/actor/ownership_target.h"
#include "game/actor/waypoint_route.h"
#include "game/core/pool_manger.h"
#include "game/core/transform_helper.h"
#include "game/network/ingame_mode.h"
#include "game/network/network_view.h"
#include "game/network/photon_sync_transform.h"
#include "game/playerdata/stage_obj.h"
#include "game/presentation/particle_action.h"
#include "game/presentation/particle_mover.h"

using engine::Quaternion;
using engine::Vector3;

namespace {
ParticleAction* ActionOf(engine::SceneObject* obj) { return obj ? obj->GetComponent<ParticleAction>() : nullptr; }
}  // namespace

// Returns null when there is no template or the spawned object has no ParticleAction, so callers
// must test the result before using it. The scale is set on each spawn because a pooled object may
// still carry the size of another actor.
ParticleAction* ActorController::SpawnEffect(engine::SceneObject* effectTemplate, Vector3 position, Quaternion rotation) {
  if (!effectTemplate) return nullptr;
  float s = localScale();
  engine::SceneObject* obj = PoolManger::instance()->GetPool("particle")->Spawn(
      effectTemplate, position, rotation, nullptr,
      [s](engine::SceneObject* o) { o->transform()->localScale(Vector3(s, s, s)); });
  ParticleAction* efc = ActionOf(obj);
  if (efc) efc->Play();
  return efc;
}

// ---- blasts ----

void ActorController::OnBlastOwnerWillBlast(IBlastTarget* target, BlastData& blast) {
  (void)blast;  // passed on unchanged
  // Asks for ownership of the body about to be hit before the blast lands, and does so just on the
  // copy that owns this actor.
  if (!isMine() || !target || !target->collider()) return;
  if (engine::Rigidbody* b = target->collider()->attachedRigidbody()) BecomeOwnership(b->gameObject());
}

void ActorController::BecomeOwnership(engine::SceneObject* target) {
  if (!isMine() || !target) return;
  int layer = target->layer();
  if (obstacleLayer.Contains(layer)) {
    if (auto* obstacle = target->GetComponent<IOwnershipTarget>()) obstacle->RequestOwnership();
  }
  if (playerLayer.Contains(layer)) {
    // An actor that is not an NPC keeps its owner; just NPCs are asked for. The two layer masks
    // are tested separately, so an object's layer may match either one.
    if (auto* other = target->GetComponent<ActorController>(); other && other->IsNpc()) other->RequestOwnership();
  }
}

void ActorController::OnBlast(const BlastData& blast) {
  if (mover && isMine()) {
    bool stunnedAndHeld = mover->paralysisTimer() > 0.0f && mover->isNonslip();
    bool lighterThanDive = mover->isDiving() && blast.origin && blast.origin->weight() < weight();
    // Returning here also skips onBlast, so listeners hear nothing of a blast that was shrugged
    // off. A diving actor of weight 2 ignores a blast from an origin of weight 1 but not one of
    // weight 2. A copy that is not ours skips this whole block, takes no force and still raises
    // the event.
    if (stunnedAndHeld || lighterThanDive) return;
    if (blast.impactType == BlastData::ImpactType::Surface) {
      mover->AddForce(blast.force, engine::ForceMode::Impulse);
    } else {
      mover->AddForceAtPoint(blast.force, blast.point, engine::ForceMode::Impulse);
    }
  }
  onBlast.Invoke(blast);
}

// ---- lifting ----

float ActorController::weight() const {
  float mass = body ? body->mass() : 1.0f;
  // A caught actor weighs its mass times rampageValue: mass 2 and a value of 1.5 give 3. This is
  // also the weight that OnBlast compares.
  return (mover && mover->isBeingCaught()) ? mass * mover->rampageValue : mass;
}

bool ActorController::isBeingCaught() const { return mover && mover->isBeingCaught(); }

namespace {
Project::Networking::PhotonSyncTransform* SyncTransformOf(ActorSync* sync) {
  if (!sync || !sync->photonView()) return nullptr;
  return sync->photonView()->GetComponent<Project::Networking::PhotonSyncTransform>();
}
}  // namespace

bool ActorController::OnLiftUp(ActorActionLift* owner, engine::Transform* parent) {
  if (!mover) return false;
  // All refusals come before any change, so a false result leaves the actor as it was. Refusing an
  // actor that is already caught also keeps carrier_ to one subscription at a time.
  if (mover->paralysisTimer() > 0.0f || mover->effect.forceSheld || mover->isBeingCaught() || mover->isDiving())
    return false;
  transform()->SetParent(parent, true);
  if (owner && owner->controller) {
    carrier_ = owner->controller.get();
    carrier_->onChangeScale.Add(this, &ActorController::Carrier_onChangeScale);
  }
  mover->isBeingCaught(true);
  SetNeckWeight(0.0f);
  // The parent is now the carrier's transform, so the synchronised transform switches to local
  // mode. OnLiftRelease must switch it back when the parent changes again.
  if (isSync())
    if (auto* st = SyncTransformOf(sync.get())) st->isLocalSync(true);
  return true;
}

void ActorController::Carrier_onChangeScale(float value) {
  (void)value;
  float worldX = transform()->lossyScale().x;
  // Guards the division below: a carrier scaled to zero leaves the local scale alone.
  if (worldX <= 0.0f) return;
  // Cancels the carrier's scale so that the actor keeps its own world size. With _scale 1 and
  // local scale 1, a carrier that doubles gives worldX 2, so s becomes 1 / 2 * 1 = 0.5 and the
  // world size is 1 again. Just x is measured, so the scale is taken to be uniform.
  float s = _scale / worldX * transform()->localScale().x;
  transform()->localScale(Vector3(s, s, s));
}

void ActorController::OnLifted(ActorActionLift* owner) {
  if (mover) {
    mover->beingCaughtOwner = owner;
    mover->isBeingCaughtEscape = true;
  }
  onLifted.Invoke(owner);
}

void ActorController::OnLiftRelease(ActorActionLift* owner) {
  (void)owner;
  // Makes a repeated release do nothing. Without this check a second call would move the actor to
  // defaultParent again and reset the neck weight at a wrong moment.
  if (!mover || !mover->isBeingCaught()) return;
  transform()->SetParent(defaultParent.get(), true);
  if (ActorController* carrier = carrier_.get()) carrier->onChangeScale.Remove(this, &ActorController::Carrier_onChangeScale);
  carrier_ = nullptr;
  mover->isBeingCaught(false);
  SetNeckWeight(1.0f);
  if (isSync())
    if (auto* st = SyncTransformOf(sync.get())) st->isLocalSync(false);
}

void ActorController::OnLiftThrow(ActorActionLift* owner, Vector3 position, Vector3 force) {
  // The release comes first, so the actor has left the carrier before its world position and force
  // are set. If it was not being held, the release does nothing and the throw still applies.
  OnLiftRelease(owner);
  // Body and transform are both moved, so code that reads either one in the same frame sees the
  // throw position.
  if (body) body->position(position);
  transform()->position(position);
  if (mover) mover->AddForce(force, engine::ForceMode::VelocityChange);
  onLiftThrow.Invoke(owner);
}

// ---- slip and coins ----

void ActorController::OnSlip(float slipPower) {
  if (!isMine() || !mover) return;
  mover->AddForceTorque(slipPower, engine::ForceMode::VelocityChange);
  // The paralysis timer is read after the torque call, so a stun started by that call is counted
  // in the value passed on.
  mover->AddFrieze(mover->paralysisTimer());
}

void ActorController::OnAddCoin() {
  if (isFinished) return;
  ++coinCount;
  onChangeCoin.Invoke(coinCount);
  IngameConfig* config = IngameConfig::instance();
  // Every copy counts coins and raises onChangeCoin, but just the owning copy can finish the race.
  // With a quota of 10 the tenth coin finishes it, after listeners have seen the count of 10, and
  // later coins are ignored.
  if (config && isMine() && config->stageObj && config->stageObj->stageType == StageObj::StageType::CoinRace &&
      coinCount >= config->stageObj->quota) {
    OnFinished();
  }
}

// ---- display point, look-at ----

bool ActorController::GetDisplayWorldPoint(TargetToScreenPositioner::DisplayPoint displayPoint, Vector3& position) const {
  // On false, position is left untouched, so the caller must check the result. A missing skin
  // loader counts as visible.
  if (skinLoader && !skinLoader->IsVisible()) return false;
  switch (displayPoint) {
    case TargetToScreenPositioner::DisplayPoint::Center: position = centerPoint(); return true;
    case TargetToScreenPositioner::DisplayPoint::Upper: position = upperPoint(); return true;
    case TargetToScreenPositioner::DisplayPoint::Lower: position = lowerPoint(); return true;
  }
  return false;
}

// Null until the neck has made its eye point; ActorNeck::UpdateTargets skips targets that return
// null.
engine::Transform* ActorController::GetLookAtTargetBone() { return neck ? neck->eyeBone() : nullptr; }

// ---- spots ----

void ActorController::OnSpotEnter(SpotObject* spot, Vector3 point) {
  auto data = FindSpot(spot, true);
  if (data) {
    data->enable = true;
    data->spotPoint = point;
  }
  isSpotDirty = true;
}

void ActorController::OnSpotExit(SpotObject* spot, Vector3 point) {
  if (auto data = FindSpot(spot, false)) {
    data->enable = false;
    data->spotPoint = point;
    // The entry is just disabled here and stays listed until the end of UpdateSpots.
    // GetHighestSpot ignores the enable flag, so when the actor leaves its last water spot the
    // splash can still find this entry's spotPoint.
    removeSpotTypes.push_back(data);
  }
  isSpotDirty = true;
}

bool ActorController::InSpot(SpotObject::SpotType type) const {
  return std::any_of(spotTypes.begin(), spotTypes.end(),
                     [type](const auto& d) { return d->enable && d->spot && d->spot->spotType == type; });
}

std::vector<std::shared_ptr<ActorController::SpotData>> ActorController::FindSpots(SpotObject::SpotType type) const {
  std::vector<std::shared_ptr<SpotData>> out;
  for (const auto& d : spotTypes)
    if (d->spot && d->spot->spotType == type) out.push_back(d);
  return out;
}

// Keeps one entry per spot, so entering again updates the old entry instead of adding a second.
// Returns null for a null spot, or for an unknown one when isCreate is false.
std::shared_ptr<ActorController::SpotData> ActorController::FindSpot(SpotObject* spot, bool isCreate) {
  if (!spot) return nullptr;
  for (const auto& d : spotTypes)
    if (d->spot.get() == spot) return d;
  if (!isCreate) return nullptr;
  auto data = std::make_shared<SpotData>();
  data->spot = spot;
  spotTypes.push_back(data);
  return data;
}

void ActorController::RemoveSpot(SpotObject* spot) {
  std::erase_if(spotTypes, [spot](const auto& d) { return d->spot.get() == spot; });
}

std::shared_ptr<ActorController::SpotData> ActorController::GetHighestSpot(SpotObject::SpotType type) const {
  std::shared_ptr<SpotData> best;
  for (const auto& d : spotTypes)
    if (d->spot && d->spot->spotType == type && (!best || d->spotPoint.y > best->spotPoint.y)) best = d;
  return best;
}

bool ActorController::inUnderWater() const {
  if (!_inWater) return false;
  // The water line over the waist, not the contact point: a body deep in the water touches the
  // zone far below its surface.
  const Vector3 waist = waightPoint();
  return std::any_of(spotTypes.begin(), spotTypes.end(), [waist](const auto& d) {
    return d->spot && d->spot->spotType == SpotObject::SpotType::Water && d->spot->SurfaceHeight(waist) > waist.y;
  });
}

void ActorController::UpdateSpots() {
  if (isSpotDirty) {
    isSpotDirty = false;
    // Goal is tested before Dead. OnFinished sets isFinished, so an actor that is in both spots in
    // the same update clears the stage instead of failing.
    if (isMine() && !isFinished && InSpot(SpotObject::SpotType::Goal)) OnFinished();
    if (isMine() && !isFinished && InSpot(SpotObject::SpotType::Dead)) OnFailure(FailureType::LavaDead);
    if (mover) mover->inFlyingArea = InSpot(SpotObject::SpotType::FlyingArea);
    bool water = InSpot(SpotObject::SpotType::Water);
    // Reacts to the change and not to the state, so there is one splash on the way in and one on
    // the way out. Moving between overlapping water spots makes none.
    if (water != _inWater) {
      _inWater = water;
      if (auto highest = GetHighestSpot(SpotObject::SpotType::Water))
        SpawnEffect(splashEfc.get(), highest->spotPoint, Quaternion::identity());
    }
  }
  // Runs on each call, outside the dirty check, because the waist can cross the water line with no
  // spot entered or left.
  if (mover) mover->SetInWater(inUnderWater());
  for (const auto& removed : removeSpotTypes)
    std::erase_if(spotTypes, [&removed](const auto& d) { return d == removed; });
  removeSpotTypes.clear();
}

// ---- match outcome ----

void ActorController::OnFinished() {
  if (isFinished) return;
  if (input) input->isNoTimelimt = true;
  Transform_Helper::SetLayer(transform(), engine::LayerMask::NameToLayer("ClearActor"));
  // The flags are set before the event, so a listener that calls OnFinished, OnFailure or OnTimeup
  // in response is stopped by their first check.
  isFinished = true;
  isClear = true;
  onFinished.Invoke(this);
}

void ActorController::OnFailure(FailureType failureType) {
  if (isFinished) return;
  if (mover && failureType == FailureType::LavaDead) mover->SetInLava(true);
  if (input) {
    input->isNoTimelimt = true;
    input->isPause(true);
  }
  if (mover) {
    // Climbing and diving are ended before the mover is switched off. RetryReset switches it on
    // again without clearing them itself.
    mover->ReleaseClimbling();
    mover->StopDive();
    mover->enabled(false);
  }
  if (face) {
    face->SetIndex(static_cast<int>(ActorFaceIdx::Pain));
    face->SetBlinkMode(false);
    face->locked = true;
  }
  if (liftAction && liftAction->IsLifting()) liftAction->Release();
  // The handle is kept so that RetryReset can cancel the routine within its two seconds. Otherwise
  // an actor that had already retried would be switched off.
  if (isActiveAndEnabled()) disappearRoutine = StartRoutine(DisappearRoutine(2.0f));
  isFinished = true;
  isFailure = true;
  onFailure.Invoke(this, failureType);
}

engine::Routine ActorController::DisappearRoutine(float delay) {
  co_await engine::Seconds{delay};
  onDisappear.Invoke();
  // The centre is read while the actor is still active; the effect is then spawned there once the
  // actor has gone.
  Vector3 at = centerPoint();
  gameObject()->SetActive(false);
  SpawnEffect(disappearanceEfc.get(), at, Quaternion::identity());
  disappearRoutine = {};
}

// A third way to end: isFinished is set without isClear or isFailure, and no event is raised.
// Later coins, falls and goals are then ignored.
void ActorController::OnTimeup() {
  if (isFinished) return;
  if (input) input->isNoTimelimt = true;
  isFinished = true;
}

void ActorController::RetryReset() {
  StopRoutine(disappearRoutine);
  disappearRoutine = {};
  isFinished = false;
  isFailure = false;
  gameObject()->SetActive(true);
  if (input) {
    input->isNoTimelimt = false;
    input->isPause(false);
  }
  if (mover && isMine()) mover->enabled(true);
  if (face) face->locked = false;
}

void ActorController::Retry() {
  // The reset must come first: it makes the object active and unlocks the face before OnRespawn
  // sets the normal expression.
  RetryReset();
  OnRespawn(0.0f);
}

// ---- falls and respawn ----

void ActorController::Mover_onFall() {
  if (isFinished) return;
  ++fallCount;
  if (isActiveAndEnabled()) StartRoutine(FallRoutine());
}

engine::Routine ActorController::FallRoutine() {
  PlaySe(fall_se);
  if (face) face->SetIndex(static_cast<int>(ActorFaceIdx::Cry));
  co_await engine::Seconds{1.0f};
  float freezeTime = 0.0f;
  if (IngameConfig* config = IngameConfig::instance()) {
    // isFinished is tested again because the match may have ended during the one-second wait. In
    // this mode a copy that is not ours just stops here, without a respawn, and leaves the outcome
    // to the owner.
    if (!isFinished && IngameConfig::IsFallFailure()) {
      if (isMine()) OnFailure(FailureType::Default);
      co_return;
    }
    if (config->stageObj) freezeTime = config->stageObj->respawnFreezeTime;
    if (WaypointRoute* route = respawnPoints()) {
      ++fallRespawnCount;
      // The first two falls return to the same check point; the third makes the count 3 and moves
      // the actor one waypoint on. UpdateCheckPoint clears the count when the actor gets further
      // by itself.
      if (fallRespawnCount > 2) {
        WaypointLink* next = route->NextNearWaypoint(lastCheckPoint_.get(), transform()->position(), true);
        // The help stops short of the route's last waypoint. In that case the count is not
        // cleared, so the next fall tries again.
        if (next && next != route->Last()) {
          lastCheckPoint_ = next;
          if (mover) freezeTime = mover->config->friezeTimeWasFall;
          fallRespawnCount = 0;
        }
      }
    }
  }
  OnRespawn(freezeTime);
}

void ActorController::OnRespawn(float freezeTime) {
  if (face) face->SetIndex(static_cast<int>(ActorFaceIdx::Normal));
  if (IActorRoster* manager = IActorRoster::current()) {
    WaypointRoute* route = respawnPoints();
    engine::Transform* place = nullptr;
    // A check point equal to the route's root counts as no progress, so the roster picks the place
    // from the entry index and the mover's last point.
    if (lastCheckPoint_ && route && lastCheckPoint_.get() != route->root.get()) {
      place = lastCheckPoint_->transform();
    } else {
      place = manager->GetRespawnPoint(entryIdx, mover ? mover->lastPoint : transform()->position());
    }
    if (mover && place) {
      // One unit up, so that the actor starts above the marker and not inside the ground at its
      // height.
      mover->SetPosition(place->position() + Vector3(0.0f, 1.0f, 0.0f), place->rotation());
      if (freezeTime > 0.0f) {
        mover->AddParalysis(freezeTime);
        // Extends the nonslip time but does not shorten it: a freeze of 2 seconds leaves a
        // remaining 3 alone.
        if (mover->enabled() && freezeTime > mover->_nonslipTimer) mover->AddNonslip(freezeTime);
      }
    }
  } else if (mover) {
    mover->ReturnFallPosition();
  }
  if (input) input->ResetCameraPosition(0.0f);
  SetNeckWeight(1.0f);
}

// ---- check points and distance ----

WaypointRoute* ActorController::respawnPoints() const {
  IActorRoster* m = IActorRoster::current();
  return m ? m->respawnRoute() : nullptr;
}

void ActorController::lastCheckPoint(WaypointLink* value) { lastCheckPoint_ = value; }

void ActorController::UpdateCheckPoint() {
  WaypointRoute* route = respawnPoints();
  // Needs ground contact, so a check point passed in mid-air is not taken.
  if (!sync || !isMine() || !mover || !mover->onGroundCollision() || !route) return;
  WaypointLink* candidate = route->RespawnPoint(transform()->position(), false, true, true);
  if (!candidate) return;
  WaypointLink* last = route->Last();
  // A shorter way to the last waypoint means further on. With the current point 50 from the end, a
  // candidate at 30 replaces it and one at 60 does not, so walking back here loses no progress.
  if (!lastCheckPoint_ ||
      route->GetWaypointDistance(candidate, last) < route->GetWaypointDistance(lastCheckPoint_.get(), last)) {
    lastCheckPoint_ = candidate;
    fallRespawnCount = 0;
  }
}

float ActorController::distanceTraveled() {
  // Zero marks a value not yet worked out. Any other result is returned unchanged until the field
  // is set back to 0.
  if (_distanceTraveled == 0.0f) {
    WaypointRoute* route = respawnPoints();
    if (route) {
      // An actor that cleared the stage gets the full route length, wherever it stands.
      _distanceTraveled = (isFinished && isClear) ? route->GetTotalDistance()
                                                  : route->GetMainRouteDistanceTraveled(
                                                        mover ? mover->lastPoint : transform()->position());
    }
  }
  return _distanceTraveled;
}

// ---- mover and animation reactions ----

void ActorController::Mover_onJump(bool selfJump) {
  if (!selfJump) return;
  // Pushing off the ground or from dry air gives the jump sound and effect; jumping while afloat
  // gives a splash. The neck turn is then faded out until Mover_onLanding restores it.
  if (mover && (mover->onGround() || !mover->inWater)) {
    PlaySe(jump_se);
    SpawnEffect(jumpingEfc.get(), body ? body->position() : transform()->position(), Quaternion::identity());
  } else {
    SpawnEffect(splashEfc.get(), centerPoint(), Quaternion::identity());
  }
  SetNeckWeight(0.0f);
}

void ActorController::Mover_onLanding(bool isImpact) {
  if (isImpact) {
    Vector3 v = body ? body->velocity() : Vector3();
    // Places the effect where the slide will be a tenth of a second later: 5 units per second
    // along x puts it 0.5 ahead. The vertical speed is dropped to keep it at the body's height.
    Vector3 at = (body ? body->position() : transform()->position()) + Vector3(v.x, 0.0f, v.z) * 0.1f;
    SpawnEffect(landingEfc.get(), at, body ? body->rotation() : transform()->rotation());
  } else {
    PlaySe(land_s_se);
  }
  SetNeckWeight(1.0f);
}

void ActorController::Mover_onParalysis(bool enable) {
  // The stun effect is created at the first event, as a child of the actor, then replayed for
  // later stuns.
  if (!instanceStunnedEfc && stunnedEfc) {
    engine::SceneObject* efc = engine::Instantiate(stunnedEfc.get(), transform());
    efc->SetActive(true);
    instanceStunnedEfc = efc->GetComponent<ParticleAction>();
  }
  if (ParticleAction* efc = instanceStunnedEfc.get()) {
    if (enable) {
      efc->Play();
    } else {
      efc->Stop(false);
    }
  }
  SetNeckWeight(enable ? 0.0f : 1.0f);
  if (liftAction && liftAction->IsStateLifting()) liftAction->Release();
}

void ActorController::Mover_onChangeDiveState(ActorMover::DiveState state) {
  if (mover) mover->SetDiveState(state);
  Quaternion rot = body ? body->rotation() : transform()->rotation();
  switch (state) {
    case ActorMover::DiveState::Diving:
      if (ParticleAction* efc = SpawnEffect(diveEfc.get(), centerPoint(), rot)) {
        instanceDiveEfc = efc;
        auto* follow = efc->GetComponent<ParticleMover>();
        // A pooled effect may still have its follower from an earlier dive, so one is added just
        // when it is missing. The target is set again either way, since the last user may have
        // been another actor.
        if (!follow) follow = efc->gameObject()->AddComponent<ParticleMover>();
        follow->target = transform();
        follow->rotationMethid = ParticleMover::RotationMethod::Direction;
      }
      break;
    case ActorMover::DiveState::Fire:
      SpawnEffect(diveExplosionEfc.get(), centerPoint(), rot);
      if (mover) mover->GenerateImpulse(0.5f);
      if (ParticleAction* efc = instanceDiveEfc.get()) efc->Stop(false);
      break;
    case ActorMover::DiveState::Stoping:
      if (ParticleAction* efc = instanceDiveEfc.get()) {
        if (!efc->particles.empty() && efc->particles.front()) efc->particles.front()->Stop(true);
        efc->Stop(false);
      }
      break;
    case ActorMover::DiveState::Idle:
      break;
  }
}

void ActorController::Mover_onChangeClimbState(ActorMover::ClimbState state) {
  // Grabbing a ledge in mid-dive counts as a hard landing. The test comes before SetClimbState
  // because that call may end the dive.
  if (state == ActorMover::ClimbState::Grab && mover && mover->isDiving()) Mover_onLanding(true);
  if (mover) mover->SetClimbState(state);
}

void ActorController::Animation_onAnimatorAction(const std::string& actionName) {
  // The name must match the animation's action string exactly, spelling included.
  if (actionName == "climbGrap" && isActiveAndEnabled())
    StartRoutine(ClimbGrabEffect(mover ? mover->config->climbGrabTime : 0.0f));
}

engine::Routine ActorController::ClimbGrabEffect(float delay) {
  co_await engine::Seconds{delay};
  PlaySe(climb_se);
  if (!skinLoader) co_return;
  // The hands are looked up after the delay, so the effects appear where they are at that moment.
  // A skin without one of these bones just loses that effect.
  for (const char* bone : {"Bn_Hand_L", "Bn_Hand_R"})
    if (engine::Transform* hand = skinLoader->FindBone(bone))
      SpawnEffect(climbHitEfc.get(), hand->position(), Quaternion::identity());
}

void ActorController::Animation_onSitModeChanged(int mode) {
  if (!mover) return;
  // Mode 2 swaps the body collider for the skin's and runs the animator in step with physics, so
  // the collider follows the pose at physics steps. Any other mode undoes all of it.
  bool lying = mode == 2;
  if (mover->bodyCollider) mover->bodyCollider->gameObject()->SetActive(!lying);
  if (skinLoader && skinLoader->skinCollier) skinLoader->skinCollier->gameObject()->SetActive(lying);
  if (animation && animation->animator)
    animation->animator->updateMode(lying ? engine::AnimatorUpdateMode::AnimatePhysics : engine::AnimatorUpdateMode::Normal);
  SetNeckWeight(lying ? 0.0f : 1.0f);
}
