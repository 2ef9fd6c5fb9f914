/*
 * Feeds the animator in two ways: Update writes the walk blend, while mover events write the jump,
 * down, damage, climb and stun parameters. Awake finds the mover and the animator before Start
 * subscribes, and Reload binds a replaced animator. The jump integer is shared by many handlers,
 * so a value one leaves decides what a later one does; a dive's 4, for instance, makes landings
 * pass without effect. The sit mode is a cache over the animator's own integer, re-read after each
 * Update. Clip events flow the other way, out to listeners or to the sound player.
 */
#include "game/actor/actor_animation.h"

#include <cmath>

#include "engine/core/log.h"
#include "engine/core/transform.h"
#include "engine/math/mathf.h"
#include "engine/math/quaternion.h"
#include "game/presentation/pooling_sound_player.h"

ENGINE_REGISTER_COMPONENT(ActorAnimation, "ActorAnimation");
ENGINE_REGISTER_COMPONENT(ActorAnimationEvent, "ActorAnimationEvent");

namespace {
int32_t Hash(const char* name) { return engine::Animator::StringToHash(name); }

// The angle moved into -180..180.
float Wrap(float angle) {
  // fmod keeps the sign and leaves a value strictly between -360 and 360, so one correction is
  // enough: 350 becomes -10 and -190 becomes 170.
  float a = std::fmod(angle, 360.0f);
  if (a > 180.0f) a -= 360.0f;
  if (a < -180.0f) a += 360.0f;
  return a;
}
}  // namespace

// Each id is hashed on its first call and kept in a function-local static, so per-frame writes
// cost no string work.
int32_t ActorAnimation::velocityId() { static const int32_t id = Hash("velocity"); return id; }
int32_t ActorAnimation::jumpId() { static const int32_t id = Hash("jump"); return id; }
int32_t ActorAnimation::damageId() { static const int32_t id = Hash("damage"); return id; }
int32_t ActorAnimation::downId() { static const int32_t id = Hash("down"); return id; }
int32_t ActorAnimation::directionXId() { static const int32_t id = Hash("directionX"); return id; }
int32_t ActorAnimation::directionYId() { static const int32_t id = Hash("directionY"); return id; }
int32_t ActorAnimation::liftId() { static const int32_t id = Hash("lift"); return id; }
int32_t ActorAnimation::rampageId() { static const int32_t id = Hash("rampage"); return id; }
int32_t ActorAnimation::stunnedId() { static const int32_t id = Hash("stunned"); return id; }
int32_t ActorAnimation::sitId() { static const int32_t id = Hash("sit"); return id; }
int32_t ActorAnimation::climbId() { static const int32_t id = Hash("climb"); return id; }

void ActorAnimation::VisitFields(engine::FieldVisitor& v) {
  engine::Behaviour::VisitFields(v);
  v("walkSpeedRate", walkSpeedRate);
}

void ActorAnimation::Awake() {
  mover = GetComponent<ActorMover>();
  Reload();
}

void ActorAnimation::Start() { SubscribeMover(); }

void ActorAnimation::OnDestroy() {
  UnsubscribeMover();
  if (engine::Animator* a = animator.get()) a->UnregisterEvents(this);
}

void ActorAnimation::SubscribeMover() {
  ActorMover* m = mover.get();
  // The flag makes a repeated call harmless; without it each handler would be added twice and run
  // twice per event.
  if (!m || _moverSubscribed) return;
  _moverSubscribed = true;
  m->onJump.Add(this, &ActorAnimation::OnJump);
  m->onLanding.Add(this, &ActorAnimation::OnLanding);
  m->onDown.Add(this, &ActorAnimation::Mover_onChangeDown);
  m->onRetry.Add(this, &ActorAnimation::Mover_onRetry);
  m->onBlow.Add(this, &ActorAnimation::Mover_onBlow);
  m->onBeCaught.Add(this, &ActorAnimation::Mover_onBeCaught);
  m->onParalysis.Add(this, &ActorAnimation::Mover_onParalysis);
  m->onChangeDiveState.Add(this, &ActorAnimation::Mover_onChangeDiveState);
  m->onChangeClimbState.Add(this, &ActorAnimation::Mover_onChangeClimbState);
}

void ActorAnimation::UnsubscribeMover() {
  ActorMover* m = mover.get();
  if (!m || !_moverSubscribed) return;
  _moverSubscribed = false;
  m->onJump.RemoveAll(this);
  m->onLanding.RemoveAll(this);
  m->onDown.RemoveAll(this);
  m->onRetry.RemoveAll(this);
  m->onBlow.RemoveAll(this);
  m->onBeCaught.RemoveAll(this);
  m->onParalysis.RemoveAll(this);
  m->onChangeDiveState.RemoveAll(this);
  m->onChangeClimbState.RemoveAll(this);
}

void ActorAnimation::Reload() {
  engine::Animator* found = gameObject()->GetComponentInChildren<engine::Animator>(true);
  // The previous animator is released before the reference is overwritten, otherwise it would go
  // on calling this component.
  if (engine::Animator* old = animator.get(); old && old != found) old->UnregisterEvents(this);
  animator = found;
  // The new animator may hold another sit value, so the next sitMode() must read it.
  _sitDirty = true;
  if (!found) return;
  // The clips' named actions come back here; registered once per animator.
  found->UnregisterEvents(this);
  found->RegisterEvent("OnCallAction", this, &ActorAnimation::OnCallAction);
  // The sound component looks for the animator on its own object, so it has to sit there rather
  // than on the actor. The check keeps a second Reload from adding another, which would double the
  // sounds.
  if (!found->GetComponent<ActorAnimationEvent>()) found->gameObject()->AddComponent<ActorAnimationEvent>();
}

float ActorAnimation::speedRate() const {
  float x = transform()->localScale().x;
  // The reciprocal of the scale: 2 gives 0.5 and 0.5 gives 2. A zero scale falls back to 1 instead
  // of dividing by zero.
  return x != 0.0f ? 1.0f / x : 1.0f;
}

int ActorAnimation::sitMode() {
  // Without an animator the flag stays set and the last known mode is returned, so the read is
  // tried again on the next call.
  if (_sitDirty) {
    if (engine::Animator* a = animator.get()) {
      _sitMode = a->GetInteger(sitId());
      _sitDirty = false;
    }
  }
  return _sitMode;
}

void ActorAnimation::Reset() {
  engine::Animator* a = animator.get();
  if (!a) return;
  a->SetBool(downId(), false);
  a->SetInteger(jumpId(), 0);
}

void ActorAnimation::OnSitMode(int nextMode, bool isForce) {
  if (nextMode == sitMode() && !isForce) return;
  // The cache is updated before the event fires, so a listener that asks sitMode() already gets
  // the new mode.
  _sitMode = nextMode;
  _sitDirty = false;
  if (engine::Animator* a = animator.get()) a->SetInteger(sitId(), nextMode);
  onSitModeChanged.Invoke(nextMode);
}

// Disabling either pose means standing: OnSit(false) also ends lying, and OnLieDown(false) also
// ends sitting.
void ActorAnimation::OnSit(bool enable, bool isForce) { OnSitMode(enable ? 1 : 0, isForce); }
void ActorAnimation::OnLieDown(bool enable) { OnSitMode(enable ? 2 : 0, false); }

void ActorAnimation::SyncSitMode() {
  engine::Animator* a = animator.get();
  if (!a) return;
  // Forced, so that listeners learn a sit mode the template set even though the cache holds it.
  OnSitMode(a->GetInteger(sitId()), true);
}

void ActorAnimation::OnCallAction(const std::string& actionName) { onAnimatorAction.Invoke(actionName); }

void ActorAnimation::Update() {
  engine::Animator* a = animator.get();
  ActorMover* m = mover.get();
  if (m && a) {
    // Real movement makes a seated or lying actor stand, but sliding does not. This runs each
    // frame, yet listeners hear only the change, because OnSitMode returns early on an equal mode.
    if (m->_currentVectoryRate > 0.2f && !m->IsSlideFriction()) OnSitMode(0, false);
    engine::Vector3 f = m->tryForce;
    float sq = f.sqrMagnitude();
    float blend = 0.0f;
    // The limits are on the squared length: 0.2 is a push of about 0.45, and 0.01 one of 0.1.
    // Anything weaker leaves the blend at 0.
    if (sq > 0.2f) {
      blend = m->inWater ? 0.5f : m->_currentVectoryRate;
    } else if (sq > 0.01f) {
      engine::Vector3 forward = transform()->forward();
      // A turn on the spot blends into the walk; a push straight ahead does not.
      if (std::sqrt(sq) * forward.magnitude() >= 1e-15f && engine::Vector3::Angle(f, forward) >= 10.0f) blend = 0.5f;
    }
    // At walkSpeedRate 1, a blend of 0.5 on an actor of scale 2 is written as 0.25.
    a->SetFloat(velocityId(), blend * walkSpeedRate * speedRate());
  }
  _sitDirty = true;
}

void ActorAnimation::OnJump(bool selfJump) {
  OnSitMode(0, false);
  if (engine::Animator* a = animator.get()) a->SetInteger(jumpId(), selfJump ? 1 : 2);
}

void ActorAnimation::OnLanding(bool isImpact) {
  engine::Animator* a = animator.get();
  // A landing must not cut off a dive; the 4 is cleared by ClearDiveJump or overwritten by another
  // event.
  if (!a || a->GetInteger(jumpId()) == 4) return;
  a->SetInteger(jumpId(), isImpact ? 3 : 0);
}

void ActorAnimation::Mover_onChangeDown(bool isDown) {
  engine::Animator* a = animator.get();
  if (!a) return;
  engine::Vector3 euler = transform()->localEulerAngles();
  // The tilt is scaled so that 90 degrees is full deflection: 45 gives 0.5, 350 wraps to -10 and
  // gives about -0.11, and 135 is clamped to 1.
  a->SetFloat(directionXId(), engine::Mathf::Clamp(Wrap(euler.z) / 90.0f, -1.0f, 1.0f));
  a->SetFloat(directionYId(), engine::Mathf::Clamp(Wrap(euler.x) / 90.0f, -1.0f, 1.0f));
  a->SetBool(downId(), isDown);
  a->SetInteger(jumpId(), 0);
}

void ActorAnimation::Mover_onRetry() { Reset(); }

void ActorAnimation::Mover_onBlow(engine::Vector3 power) {
  engine::Animator* a = animator.get();
  if (!a) return;
  // Turned into the actor's own frame, so the reaction depends on which side was hit. A sideways
  // 100 gives 0.5, and from 200 up it stays at 1. The down handler writes the same two parameters,
  // so the later event wins.
  engine::Vector3 local = engine::Quaternion::Inverse(transform()->rotation()) * power;
  a->SetFloat(directionXId(), engine::Mathf::Clamp(local.x / blowPerForce, -1.0f, 1.0f));
  a->SetFloat(directionYId(), engine::Mathf::Clamp(local.z / blowPerForce, -1.0f, 1.0f));
  a->SetTrigger(damageId());
  a->SetInteger(jumpId(), 0);
}

void ActorAnimation::Mover_onBeCaught(bool enable) {
  if (enable) {
    // A repeated caught event keeps the running routine, so two loops never write the parameter
    // together.
    if (!_struggleRoutine.running()) _struggleRoutine = StartRoutine(StruggleUpdate());
    return;
  }
  // Stopped before the -1 is written, since a further pass of the loop would overwrite it.
  StopRoutine(_struggleRoutine);
  if (engine::Animator* a = animator.get()) a->SetFloat(rampageId(), -1.0f);
}

engine::Routine ActorAnimation::StruggleUpdate() {
  if (engine::Animator* a = animator.get()) a->SetInteger(jumpId(), 0);
  while (true) {
    // Fetched anew each frame because Reload may swap the animator while the loop runs.
    engine::Animator* a = animator.get();
    ActorMover* m = mover.get();
    // A rampageValue of 1 gives 0.3, and 3 gives 1.0.
    if (a && m) a->SetFloat(rampageId(), (m->rampageValue - 1.0f) * 0.5f * 0.7f + rampageMinValue);
    co_await engine::NextFrame{};
  }
}

void ActorAnimation::Mover_onParalysis(bool enable) {
  if (engine::Animator* a = animator.get()) a->SetBool(stunnedId(), enable);
}

engine::Routine ActorAnimation::ClearDiveJump() {
  co_await engine::NextFrame{};
  co_await engine::NextFrame{};
  if (engine::Animator* a = animator.get()) a->SetInteger(jumpId(), 0);
}

void ActorAnimation::Mover_onChangeDiveState(ActorMover::DiveState state) {
  engine::Animator* a = animator.get();
  if (!a) return;
  switch (state) {
    case ActorMover::DiveState::Diving:
      OnSitMode(0, false);
      a->SetInteger(jumpId(), 4);
      break;
    case ActorMover::DiveState::Stoping:
      // Only a jump value still at 4 is cleared, so a state another event has already set does not
      // start the routine.
      if (a->GetInteger(jumpId()) == 4 && gameObject()->activeInHierarchy()) StartRoutine(ClearDiveJump());
      break;
    default:
      break;
  }
}

void ActorAnimation::Mover_onChangeClimbState(ActorMover::ClimbState state) {
  engine::Animator* a = animator.get();
  if (!a) return;
  switch (state) {
    case ActorMover::ClimbState::Grab:
      // Grabbing ends any jump or dive pose before the climb begins.
      if (a->GetInteger(jumpId()) != 0) a->SetInteger(jumpId(), 0);
      a->SetInteger(climbId(), 1);
      break;
    case ActorMover::ClimbState::Climbing:
      a->SetInteger(climbId(), 2);
      break;
    case ActorMover::ClimbState::Release:
      a->SetInteger(climbId(), 0);
      break;
    case ActorMover::ClimbState::Idle:
      break;
  }
}

// ---- ActorAnimationEvent ------------------------------------------------------------------------

void ActorAnimationEvent::VisitFields(engine::FieldVisitor& v) {
  engine::Behaviour::VisitFields(v);
  v("maxDistance", maxDistance);
}

void ActorAnimationEvent::Awake() {
  if (auto* a = GetComponent<engine::Animator>()) a->RegisterEvent("PlaySound", this, &ActorAnimationEvent::PlaySound);
}

void ActorAnimationEvent::PlaySound(const std::string& soundName) {
  PoolingSoundPlayer::Play(soundName, transform()->position(), 1.0f, AudioGroup{}, true, maxDistance, true);
}
