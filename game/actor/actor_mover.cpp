/*
 * Drives an actor's rigid body from movement requests: walking, turning, jumping, diving, ledge
 * climbing, and being knocked down, stunned or carried. Update takes over the request once a
 * frame; each physics step then counts down the timers, probes the ground, settles flying and
 * falling, and runs walk, jump and climb in that order on the ground state just found. Climb,
 * dive, down and carried states change through setters that ignore repeats and raise an event.
 * Pushes add to the walking force and, when hard enough, stun the actor.
 */
#include "game/actor/actor_mover.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "engine/core/component_registry.h"
#include "engine/core/object_api.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/math/mathf.h"
#include "engine/math/random.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics.h"
#include "engine/physics/primitive_colliders.h"
#include "engine/physics/rigidbody.h"
#include "engine/render/camera.h"
#include "engine/render/camera_rig.h"
#include "engine/time/time.h"
#include "game/actor/actor_action_lift.h"
#include "game/actor/actor_animation.h"
#include "game/core/physics_utility.h"
#include "game/core/transform_helper.h"
#include "game/core/vector3_helper.h"
#include "game/actor/bounce_object.h"
#include "game/presentation/pooling_sound_player.h"

ENGINE_REGISTER_COMPONENT(ActorMoverConfig, "ActorMoverConfig");
ENGINE_REGISTER_COMPONENT(ActorMover, "ActorMover");

using engine::Quaternion;
using engine::Vector3;
using QTI = engine::QueryTriggerInteraction;

namespace {

// Angle between two vectors, 0 when either is (nearly) zero.
float AngleOf(Vector3 a, Vector3 b) { return Vector3::Angle(a, b); }

Vector3 Horizontal(Vector3 v) { return {v.x, 0.0f, v.z}; }

float BounceOf(const engine::Collider* c) { return c && c->sharedMaterial() ? c->sharedMaterial()->bounciness() : 0.0f; }

void SetBounce(engine::Collider* c, float bounce) {
  if (c) c->material()->bounciness(bounce);
}
}  // namespace

// ---- tuning ----

void ActorMoverConfig::VisitFields(engine::FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("moveSpeed", moveSpeed)("jumpSpeed", jumpSpeed)("jumpMoveRate", jumpMoveRate)("rotationSpeed", rotationSpeed);
  v("divingMoveRate", divingMoveRate)("divingAngRate", divingAngRate);
  v("moveRateWhenBodyOnGround", moveRateWhenBodyOnGround)("moveRateWhenFlying", moveRateWhenFlying);
  v("moveRateWhenDiving", moveRateWhenDiving)("moveDamping", moveDamping);
  v("influenceRateOfGroundFriction", influenceRateOfGroundFriction)("amountForJumpInput", amountForJumpInput);
  v("allowTimeForJumpInput", allowTimeForJumpInput)("minTimeForJumpInput", minTimeForJumpInput);
  v("angularDragWhenStanding", angularDragWhenStanding)("angularDragWhenDown", angularDragWhenDown);
  v("angularDragWhenFlying", angularDragWhenFlying)("angularDragWhenDiving", angularDragWhenDiving);
  v("angularDragWhenGetUp", angularDragWhenGetUp)("onGroundAngle", onGroundAngle)("onGroundHeight", onGroundHeight);
  v("brakeRate", brakeRate)("moveGroundAngle", moveGroundAngle)("freezeRotationCapacity", freezeRotationCapacity);
  v("impactVelocityOnLanding", impactVelocityOnLanding)("groundLayer", groundLayer);
  v("groundRaycastLayer", groundRaycastLayer)("avoidLayer", avoidLayer)("downRate", downRate)("downTime", downTime);
  v("friezeTimeWasFall", friezeTimeWasFall)("friezeTimeWasDown", friezeTimeWasDown);
  v("getupRotationSpeedRate", getupRotationSpeedRate)("waterDrag", waterDrag)("diveBouncePower", diveBouncePower);
  v("diveHeight", diveHeight)("diveStopDelay", diveStopDelay)("diveMass", diveMass)("climbGrabAngle", climbGrabAngle);
  v("climbGrabTime", climbGrabTime)("climbGrabVelocity", climbGrabVelocity)("climbStickingTime", climbStickingTime);
  v("climbingTime", climbingTime)("climbBusyTime", climbBusyTime)("climbCurveXZ", climbCurveXZ);
  v("climbCurveY", climbCurveY)("physicBody_stand", physicBody_stand)("physicBody_noSlip", physicBody_noSlip);
  v("jumpTorqueRate", jumpTorqueRate)("diveTimeForJumpInput", diveTimeForJumpInput)("climbDelayTime", climbDelayTime);
}

// ---- movement modifiers ----

void ActorMover::MoveEffect::gravityInvalid(bool value) {
  if (gravityInvalid_ == value) return;
  gravityInvalid_ = value;
  onGravityInvalid.Invoke(value);
}

void ActorMover::MoveEffect::AddDushEffect(const std::shared_ptr<Dush>& dush, bool isAdd) {
  if (!dush) return;
  if (isAdd) {
    dushEffects.push_back(dush);
  } else {
    auto it = std::find(dushEffects.begin(), dushEffects.end(), dush);
    if (it != dushEffects.end()) dushEffects.erase(it);
  }
  onDushEffectChanged.Invoke();
}

// ---- queries ----

bool ActorMover::onGround() const { return _onGround || effect.gravityInvalid(); }
// Without gravity the actor counts as standing even with nothing below it, so it keeps its walking
// control in the air.
bool ActorMover::onGroundCollision() const { return _onGroundCollision || effect.gravityInvalid(); }

float ActorMover::scale() const { return transform()->localScale().x; }
Vector3 ActorMover::centerPoint() const { return owner_ ? owner_->centerPoint() : transform()->position(); }
bool ActorMover::IsActionPlaying() const { return owner_ && owner_->IsActionPlaying(); }
bool ActorMover::IsSit() const { return animation && animation->IsSit(); }
bool ActorMover::IsLieDown() const { return animation && animation->IsLieDown(); }
Vector3 ActorMover::GetVelocity() const { return body_ ? body_->velocity() : Vector3(); }

// Rates of running dashes add up rather than multiply: a moveSpeed of 4 with dashes of 0.5 and
// 0.25 gives 4 * 1.75 = 7.
float ActorMover::GetCurrentMoveSpeed() const {
  float rate = 1.0f;
  for (const auto& d : effect.dushEffects) rate += d->moveRate;
  return cfg().moveSpeed * rate;
}
float ActorMover::GetCurrentMoveSpeedRate() const {
  return cfg().moveSpeed > 0.0f ? GetCurrentMoveSpeed() / cfg().moveSpeed : 0.0f;
}

// True when the body moves faster than the walking force accounts for, on a surface with friction
// of at most 0.1. UpdateWalk then leaves out braking and obstacle probing.
bool ActorMover::IsSlideFriction() const {
  if (!onGroundCollision() || !body_) return false;
  float speedSqr = body_->velocity().sqrMagnitude();
  return currentForce.sqrMagnitude() < speedSqr && groundFriction <= 0.1f && speedSqr > slidingSpeed * slidingSpeed;
}

bool ActorMover::isDownRate() const { return standRate < cfg().downRate; }
bool ActorMover::IsAbnormalState() const { return isParalysis() || isFrieze() || isDown || isFall; }

// A dive needs a second press: isJumpInput is set by StartJump and cleared when the button is let
// go. The actor must also be sinking and at least diveHeight above the ground; with no ground
// found, groundHeight is dropHeight.
bool ActorMover::CanDive() const {
  return diveState == DiveState::Idle && useDive && isFlying && !isJumpInput && !inWater && !onGroundCollision() &&
         GetVelocity().y < 0.0f && groundHeight >= cfg().diveHeight;
}

bool ActorMover::IsClimbGrabBusy() const { return _climbState == ClimbState::Grab && climbTimer < cfg().climbGrabTime; }

Vector3 ActorMover::climbGrabPoint() const {
  if (!climbCheckPoint) return climbStartPosition;
  Vector3 local = climbCheckPoint->localPosition();
  return climbStartPosition + Transform_Helper::GetHorizontalDirection(climbCheckPoint.get()) * local.z +
         Vector3::up() * local.y;
}

float ActorMover::rampageValueRate() const {
  return (rampageValue - rampageMinValue) / (rampageMaxValue - rampageMinValue);
}

// ---- body switches ----

void ActorMover::SetKinematic(bool kinematic) {
  if (!body_ || body_->isKinematic() == kinematic) return;
  if (kinematic) {
    // Remembers the detection mode to put back later; the early return above keeps a second call
    // from overwriting it with the speculative mode.
    oldDetectionMode = body_->collisionDetectionMode();
    body_->collisionDetectionMode(engine::CollisionDetectionMode::ContinuousSpeculative);
    body_->isKinematic(true);
  } else {
    body_->isKinematic(false);
    body_->collisionDetectionMode(oldDetectionMode);
    body_->velocity(Vector3());
    body_->angularVelocity(Vector3());
  }
}

void ActorMover::SetDetectCollisions(bool enable) {
  if (body_) body_->detectCollisions(enable);
}

void ActorMover::UseGravity(bool use) {
  if (body_ && (_climbState == ClimbState::Idle || _climbState == ClimbState::Release)) body_->useGravity(use);
}

// Locks tilting about X and Z but leaves Y free, so a frozen actor can still turn. The other
// constraint bits are kept.
void ActorMover::SetFreezeRotation(bool enable) {
  if (enable == _isFreezeRotation || !body_) return;
  _isFreezeRotation = enable;
  auto bits = engine::RigidbodyConstraints::FreezeRotationX | engine::RigidbodyConstraints::FreezeRotationZ;
  auto c = body_->constraints();
  body_->constraints(enable ? (c | bits) : (c & ~bits));
}

void ActorMover::SetInWater(bool enable) {
  if (inWater == enable) return;
  inWater = enable;
  if (body_) body_->drag(enable ? cfg().waterDrag : 0.5f);
  if (!enable) _jumpDelayTimer = jumpFriezeTimeOutWater;
}

void ActorMover::SetInLava(bool enable) {
  if (inLava == enable) return;
  inLava = enable;
  if (!body_) return;
  body_->drag(enable ? 100.0f : 0.5f);
  body_->angularDrag(0.01f);
  if (enable) {
    float theta = static_cast<float>(engine::Random::Range(0, 360)) * engine::Mathf::Deg2Rad;
    Vector3 axis = Vector3::Cross(Vector3::up(), Vector3(std::cos(theta), 0.0f, std::sin(theta)));
    body_->AddTorque(axis * lavaTorqueMagnitude, engine::ForceMode::Force);
  }
}

void ActorMover::ResetMass() {
  if (body_) body_->mass(defaultMass);
}

void ActorMover::ResetBounce() {
  SetBounce(footCollider.get(), defaultFootBounce);
  SetBounce(bodyCollider.get(), defaultBodyBounce);
}

// ---- pushes ----

void ActorMover::AddForce(Vector3 force, engine::ForceMode mode) {
  // A shielded or carried actor takes no push. A hanging actor lets go first, and the body is made
  // dynamic before the force, since a kinematic body ignores forces; the freed rotation lets the
  // hit tip it over.
  if (effect.forceSheld || _isBeingCaught || !body_) return;
  if (_climbState == ClimbState::Grab) SetClimbState(ClimbState::Release);
  SetKinematic(false);
  SetFreezeRotation(false);
  body_->AddForce(force, mode);
  if (!isMine()) return;
  // The push is added to the walking force as a speed, so UpdateWalk eases it away step by step.
  // An actor for which isMine is false returns above: its body gets the push, but neither this nor
  // a stun follows.
  currentForce += Vector3_Helper::ForceToSpeed(force, body_.get(), mode);
  OnForce(force);
}

void ActorMover::AddForceAtPoint(Vector3 force, Vector3 point, engine::ForceMode mode) {
  if (effect.forceSheld || _isBeingCaught || !body_) return;
  if (_climbState == ClimbState::Grab) SetClimbState(ClimbState::Release);
  SetKinematic(false);
  SetFreezeRotation(false);
  body_->AddForceAtPosition(force, point, mode);
  if (!isMine()) return;
  currentForce += Vector3_Helper::ForceToSpeed(force, body_.get(), mode);
  OnForce(force);
}

// Stuns the actor if the push is strong enough and not close to straight up. The stun grows with
// the force: with paralysisPerForce at 10, a force of 25 would stun for 2.5 seconds. The collision
// callback calls this too, for hits the physics has already applied.
void ActorMover::OnForce(Vector3 force) {
  if (isDiving()) return;
  float magnitude = force.magnitude();
  if (magnitude < forceToBeParalyzed || AngleOf(force, Vector3::up()) <= nonParalyzingImpactAngle) return;
  AddParalysis(magnitude / paralysisPerForce);
  isFlying = false;
  useDive = false;
  if (diveState == DiveState::Diving) SetDiveState(DiveState::Fire);
  GenerateImpulse(magnitude / impulsePerForce);
  onBlow.Invoke(force);
}

void ActorMover::AddForceTorque(float force, engine::ForceMode mode) {
  if (effect.forceSheld || !body_) return;
  if (_climbState == ClimbState::Grab) SetClimbState(ClimbState::Release);
  SetFreezeRotation(false);
  body_->AddRelativeForce(Vector3::forward() * force, engine::ForceMode::Impulse);
  body_->AddRelativeTorque(Vector3::right() * force, mode);
  AddParalysis(force / paralysisPerTorque);
}

void ActorMover::GenerateImpulse(float gain) {
  engine::CameraImpulseSource* source = impulse.get();
  if (!isUseImpulse || !source) return;
  source->amplitudeGain = impulseStartGain * gain;
  source->impulseDuration = (impulseStartSustainTime + impulseStartDecayTime) * gain;
  source->GenerateImpulse();
}

// ---- placement ----

void ActorMover::SetPosition(Vector3 position) {
  if (body_) body_->MovePosition(position);
}

// Teleports the actor and clears what it was doing: fall, down state, stun, water, lava, grab and
// dive. The one-argument form only asks the body to move and keeps all of that.
void ActorMover::SetPosition(Vector3 position, Quaternion rotation) {
  if (isControllerReady && body_) {
    body_->position(position);
    body_->rotation(rotation);
  }
  transform()->SetPositionAndRotation(position, rotation);
  if (body_ && !body_->isKinematic()) {
    body_->velocity(Vector3(0.0f, -0.1f, 0.0f));
    body_->angularVelocity(Vector3());
  }
  isFall = false;
  OnDown(false);
  ResetParalysis(false);
  // Must follow OnDown(false), which starts the get-up freeze when the actor was down.
  _friezeTimer = 0.0f;
  // The drop is measured from here; an old, higher fallPoint could trigger a new fall at once.
  lastPoint = fallPoint = position;
  SetInWater(false);
  SetInLava(false);
  if (_climbState == ClimbState::Grab) SetClimbState(ClimbState::Release);
  DisarmAndStopDive();
  _flyingTimer = 0.0f;
  onRetry.Invoke();
}

void ActorMover::ReturnFallPosition() { SetPosition(lastPoint + Vector3(0.0f, 1.0f, 0.0f), startRotation); }
void ActorMover::ReturnStartPosition() { SetPosition(startPoint, startRotation); }

// ---- ground ----

float ActorMover::GroundFrictionOf(const engine::Collider* collider) const {
  // The actor's own friction is the foot collider's, or 0.6 without one, and it is returned alone
  // when there is no ground collider or the collider is not ground. Otherwise the ground's combine
  // mode decides: foot 0.6 on a surface of 0 gives 0.3 for Average, 0 for Multiply, 0.05 for
  // Minimum and 0.6 for Maximum.
  float f = footCollider ? (footCollider->sharedMaterial() ? footCollider->sharedMaterial()->staticFriction()
                                                           : engine::PhysicMaterial::Default().staticFriction())
                         : 0.6f;
  if (!collider) return f;
  int layer = collider->gameObject()->layer();
  if (layer == gameObject()->layer() || !cfg().groundLayer.Contains(layer)) return f;
  const auto& m = collider->sharedMaterial();
  const engine::PhysicMaterial& mat = m ? *m : engine::PhysicMaterial::Default();
  float g = mat.staticFriction();
  switch (mat.frictionCombine()) {
    case engine::PhysicMaterialCombine::Average: return (f + g) * 0.5f;
    case engine::PhysicMaterialCombine::Multiply: return f * g;
    case engine::PhysicMaterialCombine::Minimum: return std::max(std::min(f, g), 0.05f);
    case engine::PhysicMaterialCombine::Maximum: return std::max(f, g);
  }
  return f;
}

// Tries four probes, from feet to body and from touching to casting, and the first hit wins. A
// foot hit can set _onGround; a body hit can at most set _onGroundCollision, which is how a lying
// actor differs from a standing one. Without a hit, groundHeight stays at dropHeight and the
// normal points up.
void ActorMover::CheckGround() {
  // Kept before the reset: UpdateWalk compares it with the new state to notice a step over an
  // edge.
  lastOnGround = onGround();
  _onGround = false;
  _onGroundCollision = false;
  groundHeight = dropHeight;
  groundNormal = Vector3::up();
  if (!body_) return;

  const float s = scale();
  const Vector3 p = body_->position();
  const Quaternion q = body_->rotation();
  const Vector3 up = transform()->up();
  const ActorMoverConfig& c = cfg();

  std::optional<BodyHit> hit;
  auto contactHit = [&](const engine::Collider* own) -> std::optional<BodyHit> {
    if (!own) return std::nullopt;
    for (const ContactObject& co : contactObjects) {
      for (const engine::ContactPoint& cp : co.contactPoints) {
        engine::Collider* other = cp.otherCollider();
        if (!other || cp.thisCollider() != own) continue;
        if (AngleOf(Vector3::up(), cp.normal) < c.onGroundAngle)
          return BodyHit{other->gameObject()->layer(), cp.normal, cp.point, 0.0f, other, own == footCollider.get()};
      }
    }
    return std::nullopt;
  };

  // 1. contacts of the feet
  hit = contactHit(footCollider.get());
  // 2. a box cast under the feet
  if (!hit && footCollider) {
    Vector3 size = footCollider->size() * s;
    // The box starts an eighth of its height higher, so that a sole resting on the ground does not
    // start inside it: 0.05 up for a height of 0.4. The measured distance includes this lift.
    Vector3 origin = p + q * (footCollider->center() * s) + up * (size.y * 0.5f * 0.25f);
    engine::RaycastHit h;
    if (engine::Physics::BoxCast(origin, size * 0.5f, Vector3::down(), h, q, dropHeight, c.groundRaycastLayer,
                                 QTI::Ignore) &&
        h.distance < c.onGroundHeight * s && AngleOf(Vector3::up(), h.normal) <= c.onGroundAngle) {
      hit = BodyHit{h.collider()->gameObject()->layer(), h.normal, h.point, h.distance, h.collider(), true};
    }
  }
  // 3. contacts of the body
  if (!hit) hit = contactHit(bodyCollider.get());
  // 4. a sphere cast under the body
  if (!hit && bodyCollider) {
    float r = bodyCollider->radius() * s;
    Vector3 origin = p + q * (bodyCollider->center() * s) + up * (r * 0.25f);
    engine::RaycastHit h;
    if (engine::Physics::SphereCast(origin, r, Vector3::down(), h, dropHeight, c.groundRaycastLayer, QTI::Ignore) &&
        AngleOf(Vector3::up(), h.normal) <= c.onGroundAngle) {
      // Taken at whatever distance the cast finds, unlike the foot hit, so groundHeight also tells
      // how high a flying actor is. The height test follows below.
      hit = BodyHit{h.collider()->gameObject()->layer(), h.normal, h.point, h.distance, h.collider(), false};
    }
  }
  if (!hit) return;

  groundHeight = hit->distance;
  // A body rising faster than half of gravity's value is leaving the ground, not standing on it;
  // with gravity at -9.81 the limit is 4.905 upwards.
  _onGroundCollision = body_->velocity().y <= -0.5f * engine::Physics::gravity().y && groundHeight <= c.onGroundHeight * s;
  _onGround = hit->fromFoot && onGroundCollision();
  groundNormal = hit->normal;
  groundPosition = hit->point;
  groundFriction = GroundFrictionOf(hit->collider.get());
  // Not updated during a fall, so that ReturnFallPosition still finds the last ground the actor
  // stood on.
  if (onGroundCollision() && !isFall && c.groundRaycastLayer.Contains(hit->layer)) lastPoint = fallPoint = hit->point;
}

// ---- leaving the ground, landing and falling ----

void ActorMover::SetFall() {
  if (isFall) return;
  if (_climbState == ClimbState::Grab) SetClimbState(ClimbState::Release);
  DisarmAndStopDive();
  isFall = true;
  onFall.Invoke();
}

void ActorMover::Land() {
  isFlying = false;
  useDive = false;
  if (diveState == DiveState::Diving) SetDiveState(DiveState::Fire);
  _jumpDelayTimer = jumpDelayTimeOnLand;
  Vector3 v = body_->velocity();
  // Judged on the speed before the next line removes the level part. With a limit of 8, touching
  // down at -9 counts as an impact if the feet are on the ground and the actor is not in water.
  bool impact = v.y <= -cfg().impactVelocityOnLanding && !inWater && onGround();
  if (!body_->isKinematic()) body_->velocity(Vector3(0.0f, v.y, 0.0f));
  onLanding.Invoke(impact);
}

// A fall begins when the body is more than dropHeight below fallPoint: with fallPoint at y 3 and
// dropHeight 10, below y -7. Flying areas, water and being carried move fallPoint along with the
// actor, so the count starts when that ends.
void ActorMover::UpdateFlyingAndFall() {
  const float y = body_->position().y;
  if (!isFall && !inFlyingArea && !_isBeingCaught && !inWater && fallPoint.y - y > dropHeight) SetFall();
  if (inFlyingArea || inWater || _isBeingCaught) fallPoint = transform()->position();
  if (isFall && !body_->isKinematic() && lastPoint.y - y > stopHeight) SetKinematic(true);
  // The jump delay must be over; in the first steps of a jump the ground is still close enough to
  // count as a landing.
  if (isFlying && _jumpDelayTimer <= 0.0f &&
      (onGround() || (onGroundCollision() && body_->velocity().y >= -0.1f))) {
    Land();
  }
}

// 1 upright, 0.5 at a tilt of 45 degrees and 0 from 90 on. In the air it is 1, so tilting there
// does not knock the actor down.
void ActorMover::UpdateStandRate() {
  standRate = 1.0f - AngleOf(transform()->up(), Vector3::up()) / 90.0f;
  standRate = onGroundCollision() ? std::max(standRate, 0.0f) : 1.0f;
}

void ActorMover::UpdateBodyMaterial() {
  bool wantNoSlip = isDown || diveState != DiveState::Idle;
  if (wantNoSlip == isBodyPhysicNoSlip) return;
  isBodyPhysicNoSlip = wantNoSlip;
  if (bodyCollider) bodyCollider->sharedMaterial(wantNoSlip ? cfg().physicBody_noSlip : cfg().physicBody_stand);
}

// ---- walking ----

float ActorMover::BodyLinearDragForCap() const { return body_ ? body_->drag() : 0.0f; }

namespace {
// The speed the drag would take off during the step, added back to the current speed: without
// drag nothing is taken, so the current speed puts no limit (and a resting body none either).
float DragCap(float horizontalSpeed, float dt, float drag) {
  if (drag > Vector3::kEpsilon) return horizontalSpeed * (1.0f + dt / drag);
  return horizontalSpeed > 0.0f ? std::numeric_limits<float>::infinity() : 0.0f;
}
}  // namespace

// Turns the request into a wanted velocity, eases currentForce towards it, corrects the result for
// braking and obstacles, and applies it: by moving the position on the ground, by forces in the
// air or in water. UpdateRotation and the rotation freeze follow.
void ActorMover::UpdateWalk(float dt) {
  const ActorMoverConfig& c = cfg();
  const Vector3 v = localInput.velocity;
  const Vector3 d = (v.sqrMagnitude() > 0.01f) ? v.normalized() : Vector3();
  const Vector3 forward = transform()->forward();
  const Vector3 p = body_->position();
  const float s = scale();

  float f = AngleOf(forward, Vector3::up()) > 90.0f ? 0.25f : 1.0f;
  float a = AngleOf(forward, d);
  // Slows the actor when it tilts or has yet to turn. Upright, the rate is 1 straight ahead, 0.625
  // at a right angle and 0.25 backwards; a forward axis pointing below the horizon weakens the
  // effect to a quarter.
  float rate = onGroundCollision() ? std::max(0.0f, (1.0f - f) + f * standRate * ((1.0f - a / 180.0f) * 0.75f + 0.25f))
                                   : 1.0f;

  // Runs before the speed is set, because getting up starts a freeze that must stop the actor in
  // this same step.
  UpdateDownState();

  float speed = rate * c.moveSpeed;
  if (_paralysisTimer > 0.0f || (_friezeTimer > 0.0f && onGroundCollision() && !isFlying) || isFall) speed = 0.0f;

  Vector3 m = v * speed;
  // A dash without its own direction follows the request. Its share is taken from speed, so a
  // stunned or frozen actor does not dash. At speed 4 and moveRate 0.5 it adds 2.
  if (effect.IsDuringDushEffects() && onGroundCollision()) {
    for (const auto& dush : effect.dushEffects) {
      Vector3 dir = dush->direction.sqrMagnitude() > 0.0f ? dush->direction : d;
      m += dir * (speed * dush->moveRate);
    }
  }

  // Share of the gap to the wanted velocity closed per physics step. With moveDamping 0.5,
  // influence 0.5 and friction 0.2 it is 0.5 * (0.5 + 0.1) = 0.3; slippery ground lowers it, so
  // the actor drifts. It is not scaled by dt, so another step length changes how fast the actor
  // speeds up.
  float k = engine::Mathf::Clamp01(c.moveDamping * ((1.0f - c.influenceRateOfGroundFriction) +
                                                    c.influenceRateOfGroundFriction * groundFriction));
  currentForce = currentForce + (m - currentForce) * k;
  tryForce = m;
  Vector3 F = currentForce;

  if (m.sqrMagnitude() > 0.2f && !IsSlideFriction()) {
    if (onGround()) {
      Vector3 w = body_->velocity() - engine::Physics::gravity() * dt;
      // Brakes against motion that points elsewhere: by nothing when the body already moves the
      // wanted way, by the full brakeRate when it moves the opposite way. w leaves out this step's
      // gravity.
      if (w.sqrMagnitude() > 0.1f) F = F - w * (AngleOf(w, m) / 180.0f * c.brakeRate);
    }
    float r = radius * s;
    Vector3 step = m * dt;
    // Looks two steps ahead, at most one radius. The sphere starts one radius back, which the cast
    // length makes up for, so a wall the actor already touches is found. At 5 per second and dt
    // 0.02 the probe is 0.2.
    float probe = std::min(2.0f * step.magnitude(), r);
    float centreY = p.y + r;
    Vector3 dir = m.normalized();
    Vector3 origin = Vector3(p.x, centreY, p.z) - dir * r;
    int count = engine::Physics::SphereCastNonAlloc(origin, r, dir, rayResuts, probe + r, c.avoidLayer, QTI::Ignore);
    for (int i = 0; i < count; ++i) {
      const engine::RaycastHit& h = rayResuts[static_cast<std::size_t>(i)];
      if (h.distance <= 0.0f) continue;
      if (onGround()) {
        if (AngleOf(h.normal, Vector3::up()) <= c.moveGroundAngle &&
            h.normal.sqrMagnitude() >= std::numeric_limits<float>::epsilon()) {
          // Takes out the part of F that points into or off the slope, leaving motion along it: F
          // (2, 0, 0) against the normal (-0.6, 0.8, 0) becomes (1.28, 0.96, 0).
          F = F - h.normal * (Vector3::Dot(F, h.normal) / h.normal.sqrMagnitude());
        }
      } else {
        // In the air the level push is dropped, so the actor slides down an obstacle and is not
        // held against it.
        F.x = 0.0f;
        F.z = 0.0f;
      }
      if (standRate >= c.downRate && h.point.y < centreY) F.y = m.magnitude() * 0.5f;
    }
  }

  if (F.sqrMagnitude() > 0.2f && isControllerReady) {
    if (onGround() && !inWater) {
      Vector3 next = p + F * dt;
      onMoveNext.Invoke(next);
      body_->MovePosition(next);
    } else {
      Vector3 vel = body_->velocity();
      // First step past an edge without a jump: the walking force of the last step is handed over
      // once as velocity, so the actor carries on outwards. lastOnGround is true for this one
      // step.
      if (!isFlying && lastOnGround && !inWater && vel.y <= 0.0f && lastForce.sqrMagnitude() > 0.2f &&
          !(_friezeTimer > 0.0f)) {
        body_->AddForce(lastForce * c.jumpMoveRate, engine::ForceMode::VelocityChange);
      }
      float controlRate = c.moveRateWhenFlying;
      if (onGroundCollision() && Vector3::Dot(groundPosition - p, forward) > 0.0f && vel.y <= 0.0f) {
        controlRate = c.moveRateWhenBodyOnGround;
      } else if (isDiving()) {
        controlRate = c.moveRateWhenDiving;
      }
      float h = Horizontal(vel).magnitude();
      float cap = std::max(DragCap(h, dt, BodyLinearDragForCap()), controlRate * GetCurrentMoveSpeed());
      Vector3 A = F.normalized() * std::min(cap, F.magnitude() * controlRate);
      if (inWater && onGroundCollision()) A -= engine::Physics::gravity();
      body_->AddForce(A, engine::ForceMode::Acceleration);
    }
  }

  UpdateRotation(dt, d);

  if (_nonslipTimer > 0.0f && onGround() && !body_->isKinematic()) {
    body_->velocity(Vector3(0.0f, body_->velocity().y, 0.0f));
  }

  float cap = c.freezeRotationCapacity;
  // Tilting is locked once the spin is slow and the actor stands on its feet; a stunned or downed
  // actor stays free to topple.
  if (body_->angularVelocity().sqrMagnitude() < cap * cap && onGround() && !isDown) {
    SetFreezeRotation(_paralysisTimer <= 0.0f);
  } else {
    SetFreezeRotation(false);
  }
  lastForce = F;
}

// ---- turning ----

void ActorMover::UpdateRotation(float dt, Vector3 d) {
  // Picks the angular drag and whether to turn, most restrictive state first: stunned, falling,
  // diving, down and lying actors do not steer. During the get-up freeze the target is the present
  // facing, which stands the body upright; otherwise it is the requested direction.
  const ActorMoverConfig& c = cfg();
  float baseDrag = divingTimer > 0.0f ? c.angularDragWhenDiving : c.angularDragWhenFlying;
  if (_nonslipTimer > 0.0f) baseDrag = c.angularDragWhenGetUp;

  float drag = baseDrag;
  float turnSpeed = 0.0f;
  bool turn = false;
  Vector3 facing = Transform_Helper::GetHorizontalDirection(transform());
  Vector3 target = facing;
  if (_paralysisTimer > 0.0f) {
    drag = _friezeTimer > 0.0f ? 0.0f : (onGround() ? c.angularDragWhenStanding : baseDrag);
  } else if (isFall || isDiving()) {
    drag = baseDrag;
  } else if (isDown) {
    drag = c.angularDragWhenDown;
  } else if (IsLieDown()) {
    drag = c.angularDragWhenStanding;
  } else if (_friezeTimer > 0.0f && onGroundCollision() && !isFlying) {
    drag = c.angularDragWhenGetUp;
    turn = true;
    turnSpeed = getupRotationSpeed;
  } else {
    drag = c.angularDragWhenStanding;
    turn = true;
    turnSpeed = inWater ? c.rotationSpeed * 0.5f : c.rotationSpeed;
    if (d.sqrMagnitude() >= 0.01f) target = d;
  }

  if (turn && target.sqrMagnitude() > 0.0f && !body_->isKinematic()) {
    Quaternion goal = Quaternion::LookRotation(target, Vector3::up());
    if (inWater && !onGroundCollision()) goal = goal * Quaternion::AngleAxis(35.0f, Vector3::right());
    Quaternion current = body_->rotation();
    if (onGroundCollision()) {
      // Turns at a steady rate: with 90 degrees to go, a turnSpeed of 360 and dt 0.02 it covers
      // 7.2 / 90 = 0.08 of the way. The test for an angle of 0 avoids dividing by it.
      float angle = Quaternion::Angle(current, goal);
      float dot = Quaternion::Dot(current, goal);
      Quaternion next = (Quaternion::IsEqualUsingDot(dot) || angle == 0.0f)
                            ? goal
                            : Quaternion::SlerpUnclamped(current, goal, std::min(1.0f, turnSpeed * dt / angle));
      body_->MoveRotation(next);
    } else {
      float yawSpeed = Vector3::Dot(body_->angularVelocity(), Vector3::up());
      Quaternion predicted = Quaternion::AngleAxis(yawSpeed * dt * predictedAngleTime, Vector3::up()) * current;
      Quaternion delta = goal * Quaternion::Inverse(predicted);
      float angle = 0.0f;
      Vector3 axis;
      delta.ToAngleAxis(angle, axis);
      if (angle > 180.0f) angle -= 360.0f, axis = -axis;
      if (angle > 0.0f && angle < 360.0f) {
        float amount = std::min(turnSpeed * dt, angle * dt);
        body_->AddTorque(axis.normalized() * amount, engine::ForceMode::VelocityChange);
      }
    }
  }
  body_->angularDrag(drag);
}

// ---- down state ----

void ActorMover::UpdateDownState() {
  // A falling actor is not down. Otherwise it goes down when it touches ground while tilted beyond
  // downRate, and gets up once dive, stun and downTime are over and it touches ground.
  if (isFall) {
    if (isDown) OnDown(false);
    return;
  }
  if (!isDown) {
    if (_friezeTimer <= 0.0f && !isFlying && !effect.forceSheld && !isDiving() && onGroundCollision() &&
        standRate < cfg().downRate) {
      OnDown(true);
    }
  } else {
    bool stay = isDiving() || _paralysisTimer > 0.0f || _downTimer > 0.0f || !onGroundCollision();
    if (!stay) OnDown(false);
  }
}

// Both directions end flying and a dive. Getting up stops the spin and starts a freeze, during
// which UpdateRotation turns the body upright.
void ActorMover::OnDown(bool down) {
  if (isDown == down) return;
  isDown = down;
  isFlying = false;
  DisarmAndStopDive();
  if (down) {
    _downTimer = cfg().downTime;
  } else {
    if (body_ && !body_->isKinematic()) body_->angularVelocity(Vector3());
    AddFrieze(cfg().friezeTimeWasDown);
  }
  onDown.Invoke(down);
}

// ---- jumping ----

void ActorMover::UpdateJump(float dt) {
  const ActorMoverConfig& c = cfg();
  bool held = false;
  // A value of 0 means no jump is running. The lift goes on until forceJumpTime even if the button
  // is let go: with 0.1, a tap released at 0.04 lifts until 0.1, then the timer returns to 0.
  // While the button stays down the timer keeps counting, so holding it does not start a second
  // jump.
  if (jumpContinueTimer > 0.0f) {
    float t = jumpContinueTimer;
    jumpContinueTimer += dt;
    if (localInput.jump > 0.0f) {
      held = t < forceJumpTime;
    } else {
      isJumpInput = false;
      if (t < forceJumpTime) {
        held = true;
      } else {
        held = false;
        jumpContinueTimer = 0.0f;
      }
    }
  }
  bool pressed = localInput.jump > 0.0f;
  bool grounded = onGroundCollision() || _climbState == ClimbState::Grab;
  // After a dive, which clears useJump, the actor must touch ground or hang with the button up
  // before it can jump again.
  if (jumpContinueTimer == 0.0f && !pressed && grounded) useJump = true;
  if (divingTimer > 0.0f) divingTimer -= dt;
  if (_isBeingCaught || !isControllerReady) return;

  if ((pressed || held) && useJump && !isDiving()) {
    bool posture = inWater || standRate >= c.downRate;
    bool allowed = (inWater || (grounded && !isFlying)) && !isFall && !isParalysis() && _friezeTimer <= 0.0f &&
                   _jumpDelayTimer <= 0.0f;
    if (posture && allowed && jumpContinueTimer == 0.0f) {
      StartJump(localInput.jump, 1.0f, true);
    } else if (jumpContinueTimer > 0.0f && isFlying) {
      float amount = jumpContinueTimer < c.allowTimeForJumpInput
                         ? c.amountForJumpInput.Evaluate(jumpContinueTimer / c.allowTimeForJumpInput)
                         : 0.0f;
      // The held lift is a rate per second: added whole in every step it would launch the
      // actor several times higher than the jump itself.
      amount *= currentJumpRate * c.jumpSpeed * dt;
      if (amount > 0.0f) body_->AddForce(transform()->up() * amount, engine::ForceMode::VelocityChange);
    }
  }

  if (pressed && CanDive() && isFlying && !isDiving()) SetDiveState(DiveState::Diving);

  // Covers leaving the ground without a jump, such as walking off a ledge: after flyingTime
  // without contact and with the ground far enough below, the actor counts as flying, and onJump
  // gets false.
  if (onGround() || onCollision() || isFlying || isParalysis() || _friezeTimer > 0.0f || IsClimbing()) {
    _flyingTimer = 0.0f;
  } else {
    _flyingTimer += dt;
    if (_flyingTimer >= flyingTime && groundHeight > c.onGroundHeight * scale()) {
      onJump.Invoke(false);
      _flyingTimer = 0.0f;
      isFlying = true;
      if (body_->velocity().y > 0.0f) useDive = true;
    }
  }
}

void ActorMover::StartJump(float jumpRate, float moveRate, bool isAutoJump) {
  if (!body_) return;
  const ActorMoverConfig& c = cfg();
  const float dt = engine::Time::fixedDeltaTime();
  // Kept because letting go changes the state, and onJump has to tell a jump from the ground
  // (true) from one off a ledge (false).
  ClimbState climbBefore = _climbState;
  if (_climbState == ClimbState::Grab) SetClimbState(ClimbState::Release);
  for (const auto& d : effect.dushEffects) jumpRate += d->jumpRate;
  currentJumpRate = jumpRate;
  float t = inWater ? 0.45f : jumpFriezeTime;
  if (jumpRate * c.jumpSpeed > 0.0f) {
    SetKinematic(false);
    body_->angularVelocity(Vector3());
    Vector3 vel = body_->velocity();
    Vector3 h = Horizontal(vel) + currentForce * (moveRate * c.jumpMoveRate);
    float cap = std::max(DragCap(Horizontal(vel).magnitude(), dt, BodyLinearDragForCap()), GetCurrentMoveSpeed());
    h = h.normalized() * std::min(cap, h.magnitude());
    // Clears the old velocity, whose level part is already in h, so the jump has the same strength
    // whether the body was rising or sinking.
    body_->velocity(Vector3());
    body_->AddForce(h + transform()->up() * (jumpRate * c.jumpSpeed), engine::ForceMode::VelocityChange);
    AddFrieze(t);
  }
  onJump.Invoke(climbBefore == ClimbState::Idle);
  effect.gravityInvalid(false);
  // The same delay blocks the next jump and the landing test while the actor is still near the
  // ground.
  _jumpDelayTimer = t;
  isJumpInput = true;
  isFlying = true;
  if (!inWater) useDive = true;
  // The ground probe of this step is out of date now; the flying test and UpdateClimbing that
  // follow must see an airborne actor.
  _onGround = _onGroundCollision = _onCollision = false;
  forceJumpTime = isAutoJump ? c.allowTimeForJumpInput : c.minTimeForJumpInput;
  jumpContinueTimer = dt;
}

// ---- stun, freeze, non-slip ----

void ActorMover::AddParalysis(float seconds) {
  // Stun times do not add up: 1 second on top of 2 remaining leaves 2. The event goes out when a
  // stun begins, not when it is extended.
  if (!isMine()) return;
  if (seconds > 0.0f && _paralysisTimer <= 0.0f) onParalysis.Invoke(true);
  _paralysisTimer = std::max(_paralysisTimer, seconds);
}

void ActorMover::ResetParalysis(bool isForce) {
  if (!isMine()) return;
  if (!isForce && _paralysisTimer <= 0.0f) return;
  _paralysisTimer = 0.0f;
  onParalysis.Invoke(false);
}

void ActorMover::OnNoticeParalysis(bool enable) {
  _paralysisTimer = enable ? 1.0f : 0.0f;
  onParalysis.Invoke(enable);
}

void ActorMover::AddFrieze(float seconds) {
  // The longer time wins, but the turning speed follows the latest call: 0.5 seconds at rate 1
  // gives 360 degrees per second, enough for half a turn within the freeze.
  _friezeTimer = std::max(_friezeTimer, seconds);
  // A zero time would make the get-up turn unbounded; callers pass positive times.
  getupRotationSpeed = seconds > 0.0f ? 180.0f / seconds * cfg().getupRotationSpeedRate : 0.0f;
}

void ActorMover::AddNonslip(float seconds) {
  if (!isMine()) return;
  _nonslipTimer = std::max(_nonslipTimer, seconds);
}

// ---- climbing ----

bool ActorMover::IsInputDirection(Vector3 direction) const {
  Vector3 v = localInput.velocity;
  if (v.sqrMagnitude() < 0.1f) return false;
  // True within about 26 degrees of the direction, as the cosine must reach 0.9. The root of the
  // product normalises both vectors at once; a zero direction gives false.
  float denom = std::sqrt(v.sqrMagnitude() * direction.sqrMagnitude());
  return denom > 0.0f && Vector3::Dot(v, direction) / denom >= 0.9f;
}

void ActorMover::SetCollisionTrigger(bool enable) {
  if (bodyCollider) bodyCollider->isTrigger(enable);
}

void ActorMover::ReleaseClimbling() {
  if (_climbState == ClimbState::Grab) SetClimbState(ClimbState::Release);
}

// Looks for a ledge with three rays: forwards for a wall, down for its top edge, and up for room
// above. The stored points and target can change even when it fails, so callers go by the result.
bool ActorMover::CheckClimbPosition(bool isGrap) {
  isClimbPoint = false;
  if (!climbCheckPoint || !climbCheckUpPoint || !bodyCollider) return false;
  const ActorMoverConfig& c = cfg();
  const float h = bodyCollider->height() * scale();
  const Vector3 center = centerPoint();
  const float fixedReach = isDiving() ? 0.55f : 0.2f;
  const float reach = fixedReach + climbCheckUpPoint->localPosition().z;
  const Vector3 dir = Transform_Helper::GetHorizontalDirection(climbCheckPoint.get()).normalized();

  Vector3 from(center.x, std::max(climbCheckPoint->position().y - 0.2f, center.y), center.z);
  engine::RaycastHit wall;
  if (!engine::Physics::Raycast(from, dir, wall, reach, c.groundRaycastLayer, QTI::Ignore)) return false;
  if (std::abs(AngleOf(wall.normal, Vector3::up()) - 90.0f) > c.climbGrabAngle) return false;

  climbStartPosition = wall.point - climbCheckPoint->position() + transform()->position();
  climbTarget = wall.collider()->gameObject();
  climbDirection = -wall.normal;

  float o = (isGrap ? fixedReach : 0.0f) + climbCheckUpPoint->localPosition().z;
  // The ray down starts 0.2 above the upper check point and ends at the height of the wall hit.
  // With the point at 2.0 and the hit at 1.5 it covers 0.7; a wall that rises above that start
  // yields no top edge.
  float md = climbCheckUpPoint->position().y - wall.point.y + 0.2f;
  engine::RaycastHit top;
  Vector3 topFrom = wall.point + dir * o + Vector3::up() * md;
  if (md <= 0.0f || !engine::Physics::Raycast(topFrom, Vector3::down(), top, md, c.groundRaycastLayer, QTI::Ignore))
    return false;
  climbStartPosition.y = top.point.y - climbCheckPoint->localPosition().y;
  climbGoalPosition = top.point;

  Vector3 headFrom = wall.point + dir * o;
  if (!engine::Physics::Raycast(headFrom, Vector3::up(), h + md, c.groundRaycastLayer, QTI::Ignore)) isClimbPoint = true;
  return isClimbPoint;
}

// Repeats the top search from the anchor, which is a child of the grabbed object, so the climb
// follows a moving one. If no top is found any more, the caller lets go.
bool ActorMover::UpdateClimbPosition(engine::Transform* anchor, bool isGrap) {
  isClimbPoint = false;
  if (!anchor || !climbCheckPoint || !climbCheckUpPoint) return false;
  Vector3 offset = Horizontal(anchor->position() - centerPoint());
  Vector3 dir = offset.sqrMagnitude() > 0.01f ? offset.normalized()
                                              : Transform_Helper::GetHorizontalDirection(climbCheckPoint.get()).normalized();
  climbStartPosition = anchor->position() - climbCheckPoint->position() + transform()->position();
  climbDirection = anchor->forward();
  float o = (isGrap ? 0.2f : 0.0f) + climbCheckUpPoint->localPosition().z;
  float d = climbCheckUpPoint->position().y - anchor->position().y + 0.1f;
  engine::RaycastHit hit;
  Vector3 from = anchor->position() + dir * o + Vector3::up() * d;
  if (engine::Physics::Raycast(from, Vector3::down(), hit, d + 0.1f, cfg().groundRaycastLayer, QTI::Ignore)) {
    climbStartPosition.y = hit.point.y - climbCheckPoint->localPosition().y;
    climbGoalPosition = hit.point;
    isClimbPoint = true;
  }
  return isClimbPoint;
}

// The state is set and announced before the work in the switch, so a listener sees the new state
// while the body and colliders are still in the old one. Release lasts until UpdateClimbing next
// runs and turns it into Idle.
void ActorMover::SetClimbState(ClimbState state) {
  if (_climbState == state) return;
  _climbState = state;
  onChangeClimbState.Invoke(state);
  switch (state) {
    case ClimbState::Grab: {
      DisarmAndStopDive();
      isFlying = false;
      if (engine::SceneObject* target = climbTarget.get(); target && climbCheckPoint) {
        engine::SceneObject* anchor = engine::SceneObject::Create("climbTarget");
        anchor->transform()->SetParent(target->transform(), true);
        Vector3 wallPoint = climbStartPosition - transform()->position() + climbCheckPoint->position();
        anchor->transform()->position(wallPoint);
        if (climbDirection.sqrMagnitude() > 0.0f)
          anchor->transform()->rotation(Quaternion::LookRotation(climbDirection, Vector3::up()));
        climbTargetObject = anchor;
      }
      // From here the body is moved by position, and as a trigger its collider neither pushes nor
      // is pushed by what it touches.
      SetKinematic(true);
      SetCollisionTrigger(true);
      // A request held while grabbing must be let go before it counts, or the run-up would start
      // the climb by itself.
      climbInputed = input.velocity.sqrMagnitude() > 0.0f || localInput.velocity.sqrMagnitude() > 0.0f;
      climbTimer = 0.0f;
      break;
    }
    case ClimbState::Climbing:
      climbTimer = 0.0f;
      break;
    case ClimbState::Release:
      if (climbTargetObject) engine::Destroy(climbTargetObject.get());
      climbTargetObject = nullptr;
      climbBusy = cfg().climbBusyTime;
      SetKinematic(false);
      SetCollisionTrigger(false);
      break;
    case ClimbState::Idle:
      break;
  }
}

void ActorMover::UpdateClimbing(float dt) {
  const ActorMoverConfig& c = cfg();
  if (climbBusy > 0.0f) climbBusy -= dt;
  if (climbInputed && localInput.velocity.sqrMagnitude() < 0.1f) climbInputed = false;
  const Vector3 forward = transform()->forward();
  const bool noRequest = localInput.velocity.sqrMagnitude() < 0.1f;

  switch (_climbState) {
    case ClimbState::Idle: {
      bool tryGrab = (onGround() && IsInputDirection(forward)) || !onGround();
      if (!tryGrab || isFall || isParalysis() || _isBeingCaught || isDown || inWater || _jumpDelayTimer > 0.0f ||
          IsSit() || IsLieDown() || IsActionPlaying() || GetVelocity().y > c.climbGrabVelocity || climbBusy > 0.0f)
        return;
      if (CheckClimbPosition(true)) SetClimbState(ClimbState::Grab);
      break;
    }
    case ClimbState::Grab: {
      engine::SceneObject* anchor = climbTargetObject.get();
      // The anchor goes with the grabbed object when that is destroyed.
      if (!anchor) {
        isClimbPoint = false;
        SetClimbState(ClimbState::Release);
        return;
      }
      if (!UpdateClimbPosition(anchor->transform(), false)) {
        SetClimbState(ClimbState::Release);
        return;
      }
      climbTimer += dt;
      float t = std::min(climbTimer / c.climbGrabTime, 1.0f);
      body_->MovePosition(Vector3::Lerp(body_->position(), climbStartPosition, t));
      if (climbDirection.sqrMagnitude() > 0.0f)
        body_->MoveRotation(Quaternion::Slerp(body_->rotation(), Quaternion::LookRotation(climbDirection), t));
      // Hanging too long is tested first, so holding on cannot outlast climbStickingTime. After
      // that a forward request climbs, a backward one lets go, and a sideways one keeps hanging.
      if (climbTimer >= c.climbStickingTime) {
        SetClimbState(ClimbState::Release);
      } else if (climbTimer < c.climbGrabTime || climbInputed || noRequest) {
        // hang on
      } else if (IsInputDirection(forward)) {
        SetClimbState(ClimbState::Climbing);
      } else if (IsInputDirection(-forward)) {
        SetClimbState(ClimbState::Release);
      }
      break;
    }
    case ClimbState::Climbing: {
      if (engine::SceneObject* anchor = climbTargetObject.get()) {
        if (!UpdateClimbPosition(anchor->transform(), false)) {
          SetClimbState(ClimbState::Release);
          return;
        }
      }
      climbTimer += dt;
      float t = c.climbingTime > 0.0f ? climbTimer / c.climbingTime : 1.0f;
      // Separate curves let the body rise first and move in later: with a at 0 and b at 0.8 it is
      // four fifths up and still outside the edge.
      float a = engine::Mathf::Clamp01(c.climbCurveXZ.Evaluate(t));
      float b = engine::Mathf::Clamp01(c.climbCurveY.Evaluate(t));
      Vector3 span = climbGoalPosition - climbStartPosition;
      body_->MovePosition(climbStartPosition + Vector3(a * span.x, b * span.y, a * span.z));
      if (climbDirection.sqrMagnitude() > 0.0f)
        body_->MoveRotation(Quaternion::Slerp(body_->rotation(), Quaternion::LookRotation(climbDirection), t));
      if (climbTimer >= c.climbingTime) SetClimbState(ClimbState::Release);
      break;
    }
    case ClimbState::Release:
      SetClimbState(ClimbState::Idle);
      break;
  }
}

void ActorMover::OnClimbingCollide(engine::Collider* other) {
  // A hanging actor lets go when another ground collider hits its body, for example a passing
  // wall. Its own colliders and the grabbed object are left out, since it touches those anyway.
  if (_climbState != ClimbState::Grab || !other || !bodyCollider || !climbTargetObject) return;
  if (other->attachedRigidbody() == body_.get()) return;
  if (other->gameObject() == climbTarget.get()) return;
  if (!cfg().groundLayer.Contains(other->gameObject()->layer())) return;
  if (PhysicsUtility::HitTest(bodyCollider.get(), other)) SetClimbState(ClimbState::Release);
}

// ---- diving ----

void ActorMover::DisarmAndStopDive() {
  // Ends a running dive at once; a dive already in Fire is left to DiveStopRoutine.
  useDive = false;
  if (diveState == DiveState::Diving) SetDiveState(DiveState::Stoping);
}

void ActorMover::StartDive() {
  if (isFlying && diveState == DiveState::Idle) SetDiveState(DiveState::Diving);
}

void ActorMover::FireDive() {
  useDive = false;
  if (diveState == DiveState::Diving) SetDiveState(DiveState::Fire);
}

void ActorMover::StopDive() { DisarmAndStopDive(); }

IngameObject::BounceObject* ActorMover::AddBounce(float bouncePower, PoolingSoundPlayer* sound) {
  auto* bounce = gameObject()->AddComponent<IngameObject::BounceObject>();
  bounce->bouncePower = bouncePower;
  bounce->boundSe = sound;
  bounce->SetMinImpactForce(0.0f);
  return bounce;
}

// The usual way is Idle, Diving, Fire, Stoping and back to Idle, and DisarmAndStopDive goes from
// Diving straight to Stoping. What Diving changes (mass, bounce and the bounce component) is put
// back by Stoping, so a path that skips Stoping would keep those changes.
void ActorMover::SetDiveState(DiveState state) {
  if (diveState == state) return;
  diveState = state;
  onChangeDiveState.Invoke(state);
  switch (state) {
    case DiveState::Diving:
      if (body_) {
        SetKinematic(false);
        body_->velocity(Vector3());
        body_->mass(cfg().diveMass);
        body_->AddForce(transform()->forward().normalized() * (cfg().moveSpeed * cfg().divingMoveRate),
                        engine::ForceMode::VelocityChange);
      }
      SetBounce(footCollider.get(), 0.0f);
      SetBounce(bodyCollider.get(), 0.0f);
      useJump = false;
      divingTimer = 1.0f;
      diveBounce = AddBounce(cfg().diveBouncePower, nullptr);
      break;
    case DiveState::Fire:
      if (isMine() && isActiveAndEnabled()) diveStopRoutine_ = StartRoutine(DiveStopRoutine());
      break;
    case DiveState::Stoping:
      ResetMass();
      ResetBounce();
      if (diveBounce) engine::Destroy(diveBounce.get());
      diveBounce = nullptr;
      if (isMine()) SetDiveState(DiveState::Idle);
      break;
    case DiveState::Idle:
      break;
  }
}

engine::Routine ActorMover::DiveStopRoutine() {
  co_await engine::Seconds{cfg().diveStopDelay};
  if (diveState == DiveState::Fire) SetDiveState(DiveState::Stoping);
}

// ---- carried and struggle ----

void ActorMover::isBeingCaught(bool value) {
  if (_isBeingCaught == value) return;
  _isBeingCaught = value;
  OnChangeBecaught();
}

void ActorMover::OnChangeBecaught() {
  // The body becomes kinematic and stops colliding while it is carried, and a stun, freeze or dive
  // still running is ended first.
  if (_isBeingCaught) {
    ResetParalysis(false);
    _friezeTimer = 0.0f;
    isFlying = false;
    DisarmAndStopDive();
    isBeingCaughtEscape = false;
    rampageValue = 1.0f;
    // Cleared here, so the carrier has to be set after isBeingCaught(true).
    beingCaughtOwner = nullptr;
    SetKinematic(true);
    SetDetectCollisions(false);
  } else {
    SetKinematic(false);
    SetDetectCollisions(true);
    lastPoint = fallPoint = transform()->position();
  }
  onBeCaught.Invoke(_isBeingCaught);
}

void ActorMover::ReleaseChangeBecaught() {
  if (_isBeingCaught && beingCaughtOwner) beingCaughtOwner->Release();
}

// A press refills the struggle value; a shielded actor gets ten times as much. Breaking free needs
// isJump and, where isMine is true, also a carrier that allows it. The release then comes before
// the half-strength jump, and onRampage reports the outcome in either case.
void ActorMover::SetRampage(bool isJump) {
  rampageValue = effect.forceSheld ? rampageMaxValue * 10.0f : rampageMaxValue;
  ActorActionLift* carrier = beingCaughtOwner.get();
  bool escaped = isJump && (!isMine() || (carrier && carrier->IsLiftPossibleEscape()));
  if (escaped && carrier) {
    carrier->Release();
    OnDown(false);
    StartJump(0.5f, 1.0f, false);
  }
  onRampage.Invoke(escaped);
}

void ActorMover::UpdateRampage() {
  if (rampageValue <= rampageMinValue) return;
  float perSecond = (rampageMaxValue - rampageMinValue) / rampageRecoveryTime;
  rampageValue = std::max(rampageMinValue, rampageValue - perSecond * engine::Time::deltaTime());
}

// ---- contacts ----

void ActorMover::RecordContact(const engine::Collision& collision, bool replace) {
  engine::SceneObject* other = collision.collider() ? collision.collider()->gameObject() : nullptr;
  if (!other || !cfg().groundLayer.Contains(other->layer())) return;
  if (replace) std::erase_if(contactObjects, [other](const ContactObject& c) { return c.gameObject.get() == other; });
  contactObjects.push_back(ContactObject{other, collision.contacts()});
  _onCollision = !contactObjects.empty();
}

void ActorMover::OnCollisionEnter(const engine::Collision& collision) {
  RecordContact(collision, false);
  OnClimbingCollide(collision.collider());
  // A hard hit from a staggering layer is a blow, though the physics already pushed the body.
  engine::SceneObject* other = collision.gameObject();
  if (isControllerReady && !isFlying && !isDiving() && other && staggerImpactLayer.Contains(other->layer()) &&
      !effect.forceSheld) {
    Vector3 j = collision.impulse();
    if (AngleOf(j, Vector3::up()) > staggerImpactAngle && j.sqrMagnitude() >= staggerImpactForce * staggerImpactForce)
      OnForce(j);
  }
}

void ActorMover::OnCollisionStay(const engine::Collision& collision) { RecordContact(collision, true); }

void ActorMover::OnCollisionExit(const engine::Collision& collision) {
  engine::SceneObject* other = collision.collider() ? collision.collider()->gameObject() : collision.gameObject();
  std::erase_if(contactObjects, [other](const ContactObject& c) { return c.gameObject.get() == other; });
  _onCollision = !contactObjects.empty();
}

void ActorMover::OnTriggerEnter(engine::Collider* other) { OnClimbingCollide(other); }

// ---- lifecycle ----

void ActorMover::Awake() {
  for (engine::Component* c : gameObject()->GetComponents<engine::Component>())
    if ((owner_ = dynamic_cast<IActorMoverOwner*>(c))) break;
  animation = GetComponent<ActorAnimation>();
  body_ = GetComponent<engine::Rigidbody>();
  if (!config) config = GetComponent<ActorMoverConfig>();
  if (!config) config = gameObject()->AddComponent<ActorMoverConfig>();
  if (body_) {
    body_->maxAngularVelocity(maxAngularVelocity);
    body_->maxDepenetrationVelocity(maxDepenetrationVelocity);
    oldDetectionMode = body_->collisionDetectionMode();
    defaultMass = body_->mass();
  }
  defaultBodyBounce = BounceOf(bodyCollider.get());
  defaultFootBounce = BounceOf(footCollider.get());
  if (!impulse) impulse = gameObject()->GetComponentInChildren<engine::CameraImpulseSource>(true);
  if (engine::CameraImpulseSource* source = impulse.get()) {
    impulseStartGain = source->amplitudeGain;
    impulseStartSustainTime = source->impulseDuration;
    impulseStartDecayTime = 0.0f;
  }
}

void ActorMover::Start() {
  if (!mainCamera) mainCamera = engine::Camera::main();
  radius = bodyCollider ? bodyCollider->radius() : 0.0f;
  Vector3 p = body_ ? body_->position() : transform()->position();
  fallPoint = lastPoint = startPoint = p;
  startRotation = body_ ? body_->rotation() : transform()->rotation();
  effect.onGravityInvalid.Add(this, &ActorMover::OnGravityInvalidChanged);
}

void ActorMover::OnGravityInvalidChanged(bool on) { UseGravity(!on); }

void ActorMover::Update() {
  // Requests last for one frame: they move to localInput, which the physics steps read, and input
  // is emptied for the next. An actor that gets no new request slows to a stop.
  localInput = input;
  input = MoveInput{};
}

void ActorMover::LateUpdate() {
  // Objects destroyed or switched off while touching may send no exit, and would otherwise stay in
  // the list as contacts.
  std::erase_if(contactObjects, [](const ContactObject& c) {
    return !c.gameObject || !c.gameObject->activeInHierarchy();
  });
  if (diveState == DiveState::Diving && body_ && !body_->isKinematic()) {
    // Tips a diving body towards lying flat: upright gives the full 90 degrees times
    // divingAngRate, level gives 0, and beyond level the sign turns.
    float pitch = (90.0f - AngleOf(transform()->up(), Vector3::up())) * cfg().divingAngRate;
    body_->AddRelativeTorque(Vector3::right() * (pitch * engine::Mathf::Deg2Rad), engine::ForceMode::VelocityChange);
  }
}

void ActorMover::FixedUpdate() {
  if (!body_) return;
  const float dt = engine::Time::fixedDeltaTime();
  if (_paralysisTimer > 0.0f) {
    _paralysisTimer -= dt;
    if (_paralysisTimer <= 0.0f) ResetParalysis(true);
  }
  if (_friezeTimer > 0.0f) {
    _friezeTimer -= dt;
    if (_friezeTimer <= 0.0f) _friezeTimer = 0.0f;
  }
  if (_nonslipTimer > 0.0f) _nonslipTimer -= dt;
  if (_jumpDelayTimer > 0.0f) _jumpDelayTimer -= dt;
  if (_downTimer > 0.0f) _downTimer -= dt;

  // The order counts: the steps below rely on this step's ground state, and landing is settled
  // before walking and jumping read isFlying.
  CheckGround();
  UpdateFlyingAndFall();
  if (_isBeingCaught) {
    UpdateJump(dt);
  } else {
    UpdateStandRate();
    if (_climbState == ClimbState::Idle) UpdateWalk(dt);
    UpdateJump(dt);
    UpdateClimbing(dt);
  }
  UpdateBodyMaterial();
  _currentVectoryRate = cfg().moveSpeed > 0.0f ? tryForce.magnitude() / cfg().moveSpeed : 0.0f;
}

void ActorMover::OnDestroy() {
  // The anchor hangs below another object, so it would stay behind when the actor goes.
  if (climbTargetObject) engine::Destroy(climbTargetObject.get());
}

void ActorMover::VisitFields(engine::FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("maxAngularVelocity", maxAngularVelocity)("maxDepenetrationVelocity", maxDepenetrationVelocity);
  v("config", config)("mainCamera", mainCamera)("impulse", impulse)("isUseImpulse", isUseImpulse);
  v("footCollider", footCollider)("bodyCollider", bodyCollider)("dropHeight", dropHeight);
  v("climbCheckPoint", climbCheckPoint)("climbCheckUpPoint", climbCheckUpPoint);
  v("lavaTorqueMagnitude", lavaTorqueMagnitude)("predictedAngleTime", predictedAngleTime);
  v("staggerImpactLayer", staggerImpactLayer);
}
