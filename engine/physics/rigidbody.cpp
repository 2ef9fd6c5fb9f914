/*
 * Keeps a body's settings in fields and mirrors them to a proxy in the physics world, so they can
 * be set before the proxy exists. OnEnable creates the proxy if needed, pushes the settings, adds
 * the body and restores its velocities; OnDisable saves the velocities and takes the body out but
 * keeps the proxy; Release destroys it. Settings reach the world whenever there is a proxy and a
 * live system, while velocity and pose also need inWorld_ and otherwise fall back to the cached
 * fields or the transform.
 */
#include "engine/physics/rigidbody.h"

#include <cmath>

#include "engine/core/component_registry.h"
#include "engine/core/fields.h"
#include "engine/core/log.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics_system.h"

ENGINE_REGISTER_COMPONENT(engine::Rigidbody, "Rigidbody");

namespace engine {

namespace {
bool Finite(Vector3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
}  // namespace

Rigidbody::~Rigidbody() { Release(); }

// Runs from both OnDestroy and the destructor; the second call finds proxy_ null and has nothing
// left to destroy. If the system is already gone, only the pointers are cleared, because system_
// can't be used any more.
void Rigidbody::Release() {
  if (proxy_ && PhysicsSystem::Alive(system_)) {
    system_->Unregister(this);
    system_->world().DestroyBody(proxy_);
  }
  proxy_ = nullptr;
  system_ = nullptr;
  inWorld_ = false;
}

// Creates the proxy on first use and returns the same one afterwards. Returns null while there is
// no physics system, so callers must check.
physics_detail::BodyProxy* Rigidbody::EnsureProxy() {
  if (proxy_) return proxy_;
  system_ = PhysicsSystem::Get();
  if (!system_) return nullptr;
  proxy_ = system_->world().CreateBody(this);
  PushAll();
  return proxy_;
}

// Needs system_ and proxy_ to be set, as it checks neither. A new setting that the world must know
// about belongs here as well as in its setter, or it's lost when the proxy is created.
void Rigidbody::PushAll() {
  auto& w = system_->world();
  w.SetMass(proxy_, mass_);
  w.SetDrag(proxy_, drag_);
  w.SetAngularDrag(proxy_, angularDrag_);
  w.SetUseGravity(proxy_, useGravity_);
  w.SetKinematic(proxy_, isKinematic_);
  w.SetDetectCollisions(proxy_, detectCollisions_);
  w.SetConstraints(proxy_, constraints_);
  w.SetCollisionDetectionMode(proxy_, collisionDetectionMode_);
  w.SetMaxAngularVelocity(proxy_, maxAngularVelocity_);
  w.SetMaxDepenetrationVelocity(proxy_, maxDepenetrationVelocity_);
  w.SetSleepThreshold(proxy_, sleepThreshold_);
  // Only one of the two is sent: centerOfMass_ counts only while the automatic mode is off.
  if (automaticCenterOfMass_) w.ResetCenterOfMass(proxy_);
  else w.SetCenterOfMass(proxy_, centerOfMass_);
}

void Rigidbody::VisitFields(FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("mass", mass_)("drag", drag_)("angularDrag", angularDrag_)("useGravity", useGravity_)("isKinematic", isKinematic_)(
      "detectCollisions", detectCollisions_)("constraints", constraints_)("interpolation", interpolation_)(
      "collisionDetectionMode", collisionDetectionMode_)("maxAngularVelocity", maxAngularVelocity_)(
      "maxDepenetrationVelocity", maxDepenetrationVelocity_)("automaticCenterOfMass", automaticCenterOfMass_)(
      "centerOfMass", centerOfMass_);
  if (v.reading()) {
    // Written as a negated comparison so that NaN fails too; mass_ then falls back to 1.
    if (!(mass_ > 0.0f) || !std::isfinite(mass_)) {
      v.Error("field 'mass': must be a positive number");
      mass_ = 1.0f;
    }
    if (drag_ < 0.0f || angularDrag_ < 0.0f) v.Error("drag and angularDrag must not be negative");
  }
}

void Rigidbody::OnEnable() {
  if (!EnsureProxy()) return;
  // Repeated even for an existing proxy, because VisitFields writes the fields without telling the
  // world.
  PushAll();
  physics_detail::Pose pose = PhysicsSystem::WorldPose(transform());
  system_->world().AddBody(proxy_, pose);
  inWorld_ = true;
  lastPose_ = pose;
  lastSimulated_ = pose;
  poseKnown_ = true;
  system_->Register(this);
  system_->world().Flush();
  // Restores what OnDisable saved, or what the velocity setters stored while the body was out of
  // the world.
  system_->world().SetVelocity(proxy_, velocity_);
  system_->world().SetAngularVelocity(proxy_, angularVelocity_);
  // Colliders on this object and below attach to it now (others re-check at the next step).
  for (Collider* c : GetComponentsInChildren<Collider>()) system_->SyncCollider(c);
}

void Rigidbody::OnDisable() {
  if (!proxy_ || !PhysicsSystem::Alive(system_)) return;
  // Must be read before RemoveBody: from here until the next OnEnable, the getters and the restore
  // rely on these copies.
  velocity_ = system_->world().Velocity(proxy_);
  angularVelocity_ = system_->world().AngularVelocity(proxy_);
  system_->world().RemoveBody(proxy_);
  inWorld_ = false;
  system_->Unregister(this);
  // With the object still active (only this component went off) its colliders re-attach now.
  for (Collider* c : GetComponentsInChildren<Collider>()) system_->SyncCollider(c);
}

void Rigidbody::OnDestroy() { Release(); }

// ---- settings ----
#define RB_WORLD(call)                                   \
  do {                                                   \
    if (proxy_ && PhysicsSystem::Alive(system_)) {        \
      auto& w = system_->world();                        \
      call;                                              \
    }                                                    \
  } while (0)

void Rigidbody::mass(float value) {
  // Zero, negative, NaN and infinite masses are all refused, and the old mass stays in force.
  if (!(value > 0.0f) || !std::isfinite(value)) {
    Log::Warning("Rigidbody.mass > must be a positive number; kept " + std::to_string(mass_));
    return;
  }
  mass_ = value;
  RB_WORLD(w.SetMass(proxy_, value));
}
void Rigidbody::drag(float value) {
  if (!std::isfinite(value)) return;
  // Negative values are clamped, so -1 becomes 0.
  drag_ = std::max(0.0f, value);
  RB_WORLD(w.SetDrag(proxy_, drag_));
}
void Rigidbody::angularDrag(float value) {
  if (!std::isfinite(value)) return;
  angularDrag_ = std::max(0.0f, value);
  RB_WORLD(w.SetAngularDrag(proxy_, angularDrag_));
}
void Rigidbody::useGravity(bool value) {
  useGravity_ = value;
  RB_WORLD(w.SetUseGravity(proxy_, value));
}
void Rigidbody::isKinematic(bool value) {
  if (isKinematic_ == value) return;
  isKinematic_ = value;
  // Leaving kinematic mode clears the cached velocities, so a body that is disabled at that moment
  // starts from rest when enabled.
  if (!value) velocity_ = angularVelocity_ = Vector3::zero();
  RB_WORLD(w.SetKinematic(proxy_, value); w.Flush());
}
void Rigidbody::detectCollisions(bool value) {
  detectCollisions_ = value;
  RB_WORLD(w.SetDetectCollisions(proxy_, value));
}
void Rigidbody::constraints(RigidbodyConstraints value) {
  constraints_ = value;
  RB_WORLD(w.SetConstraints(proxy_, value));
}
void Rigidbody::freezeRotation(bool value) {
  // Only the rotation bits change; other constraints already set are kept.
  constraints(value ? constraints_ | RigidbodyConstraints::FreezeRotation
                    : constraints_ & ~RigidbodyConstraints::FreezeRotation);
}
void Rigidbody::collisionDetectionMode(CollisionDetectionMode value) {
  collisionDetectionMode_ = value;
  RB_WORLD(w.SetCollisionDetectionMode(proxy_, value));
}
void Rigidbody::maxAngularVelocity(float value) {
  if (!std::isfinite(value)) return;
  maxAngularVelocity_ = std::max(0.0f, value);
  RB_WORLD(w.SetMaxAngularVelocity(proxy_, maxAngularVelocity_));
}
void Rigidbody::maxDepenetrationVelocity(float value) {
  // Refuses NaN alone, so infinity is accepted here, unlike in the neighbouring setters.
  if (std::isnan(value)) return;
  maxDepenetrationVelocity_ = std::max(0.0f, value);
  RB_WORLD(w.SetMaxDepenetrationVelocity(proxy_, maxDepenetrationVelocity_));
}
void Rigidbody::sleepThreshold(float value) {
  if (!std::isfinite(value)) return;
  sleepThreshold_ = std::max(0.0f, value);
  RB_WORLD(w.SetSleepThreshold(proxy_, sleepThreshold_));
}

// ---- state ----
Vector3 Rigidbody::velocity() const {
  if (proxy_ && inWorld_ && PhysicsSystem::Alive(system_)) return system_->world().Velocity(proxy_);
  return velocity_;
}
void Rigidbody::velocity(Vector3 value) {
  if (!Finite(value)) return;
  // Stored even when the body is out of the world, so that OnEnable can apply it.
  velocity_ = value;
  if (proxy_ && inWorld_ && PhysicsSystem::Alive(system_)) {
    system_->world().Flush();
    system_->world().SetVelocity(proxy_, value);
  }
}
Vector3 Rigidbody::angularVelocity() const {
  if (proxy_ && inWorld_ && PhysicsSystem::Alive(system_)) return system_->world().AngularVelocity(proxy_);
  return angularVelocity_;
}
void Rigidbody::angularVelocity(Vector3 value) {
  if (!Finite(value)) return;
  angularVelocity_ = value;
  if (proxy_ && inWorld_ && PhysicsSystem::Alive(system_)) {
    system_->world().Flush();
    system_->world().SetAngularVelocity(proxy_, value);
  }
}

Vector3 Rigidbody::centerOfMass() const {
  if (proxy_ && PhysicsSystem::Alive(system_)) {
    system_->world().Flush();
    return proxy_->centerOfMass;
  }
  return centerOfMass_;
}
void Rigidbody::centerOfMass(Vector3 value) {
  if (!Finite(value)) return;
  centerOfMass_ = value;
  // Switching the automatic mode off makes later PushAll calls send this value instead of
  // resetting it.
  automaticCenterOfMass_ = false;
  RB_WORLD(w.SetCenterOfMass(proxy_, value));
}
void Rigidbody::ResetCenterOfMass() {
  automaticCenterOfMass_ = true;
  RB_WORLD(w.ResetCenterOfMass(proxy_));
}
Vector3 Rigidbody::worldCenterOfMass() const {
  if (proxy_ && PhysicsSystem::Alive(system_)) {
    system_->world().Flush();
    return system_->world().WorldCenterOfMass(proxy_);
  }
  physics_detail::Pose p = PhysicsSystem::WorldPose(transform());
  // Without a proxy, the stored local centre is rotated and offset by the pose: position (0, 1,
  // 0), no rotation and centre (0, 0.5, 0) give (0, 1.5, 0).
  return p.position + p.rotation * centerOfMass_;
}
Vector3 Rigidbody::inertiaTensor() const {
  if (proxy_ && PhysicsSystem::Alive(system_)) {
    system_->world().Flush();
    return proxy_->inertia;
  }
  // With no body to ask, a tensor of ones is returned, not a computed one.
  return Vector3::one();
}

Vector3 Rigidbody::position() const {
  if (proxy_ && inWorld_ && PhysicsSystem::Alive(system_)) return system_->world().BodyPosition(proxy_);
  return transform()->position();
}
void Rigidbody::position(Vector3 value) {
  if (!Finite(value)) return;
  if (proxy_ && inWorld_ && PhysicsSystem::Alive(system_)) {
    // Starts from the current pose so that the teleport changes the position and keeps the
    // rotation.
    physics_detail::Pose p = system_->world().BodyPose(proxy_);
    p.position = value;
    system_->world().TeleportBody(proxy_, p);
  } else {
    transform()->position(value);
  }
}
Quaternion Rigidbody::rotation() const {
  if (proxy_ && inWorld_ && PhysicsSystem::Alive(system_)) return system_->world().BodyPose(proxy_).rotation;
  return transform()->rotation();
}
void Rigidbody::rotation(Quaternion value) {
  if (proxy_ && inWorld_ && PhysicsSystem::Alive(system_)) {
    physics_detail::Pose p = system_->world().BodyPose(proxy_);
    p.rotation = value.normalized();
    system_->world().TeleportBody(proxy_, p);
  } else {
    transform()->rotation(value);
  }
}
// Does nothing without a proxy; unlike position(), it has no fallback that moves the transform.
void Rigidbody::MovePosition(Vector3 p) { RB_WORLD(w.MovePosition(proxy_, p)); }
void Rigidbody::MoveRotation(Quaternion q) { RB_WORLD(w.MoveRotation(proxy_, q)); }

// ---- forces ----
void Rigidbody::AddForce(Vector3 force, ForceMode mode) { RB_WORLD(w.AddForce(proxy_, force, mode)); }
// Turns the local force into world axes with the current rotation, then goes through AddForce.
void Rigidbody::AddRelativeForce(Vector3 force, ForceMode mode) { AddForce(rotation() * force, mode); }
void Rigidbody::AddTorque(Vector3 torque, ForceMode mode) { RB_WORLD(w.AddTorque(proxy_, torque, mode)); }
void Rigidbody::AddRelativeTorque(Vector3 torque, ForceMode mode) { AddTorque(rotation() * torque, mode); }
void Rigidbody::AddForceAtPosition(Vector3 force, Vector3 position, ForceMode mode) {
  RB_WORLD(w.Flush(); w.AddForceAtPosition(proxy_, force, position, mode));
}

// Pushes the body away from a point, weakening linearly with distance. With force 100, radius 10,
// upwardsModifier 2, the explosion at (0, 0, 0) and the centre of mass at (3, 2, 0), origin is (0,
// -2, 0), distance 5, falloff 0.5 and direction (0.6, 0.8, 0), giving (30, 40, 0).
void Rigidbody::AddExplosionForce(float explosionForce, Vector3 explosionPosition, float explosionRadius,
                                  float upwardsModifier, ForceMode mode) {
  if (!proxy_ || !PhysicsSystem::Alive(system_)) return;
  Vector3 center = worldCenterOfMass();
  Vector3 origin = explosionPosition - Vector3::up() * upwardsModifier;
  Vector3 toBody = center - origin;
  float distance = toBody.magnitude();
  // The cut-off measures from the real explosion point, while falloff uses the lowered origin,
  // hence the clamp below. A radius of zero or less means no cut-off and full force at any
  // distance.
  if (explosionRadius > 0.0f && Vector3::Distance(center, explosionPosition) > explosionRadius) return;
  float falloff = explosionRadius > 0.0f ? 1.0f - Mathf::Clamp01(distance / explosionRadius) : 1.0f;
  // Avoids dividing by a distance near zero when the centre lies on the origin; the push then goes
  // straight up.
  Vector3 dir = distance > 1e-5f ? toBody / distance : Vector3::up();
  // Applied at the point of the bounds nearest the origin, not at the centre of mass, so the push
  // can also spin the body.
  AddForceAtPosition(dir * (explosionForce * falloff), ClosestPointOnBounds(origin), mode);
}

Vector3 Rigidbody::GetPointVelocity(Vector3 worldPoint) const {
  if (proxy_ && inWorld_ && PhysicsSystem::Alive(system_)) return system_->world().PointVelocity(proxy_, worldPoint);
  // Out of the world, the cached linear velocity is returned for any point, with no part from
  // rotation.
  return velocity_;
}
Vector3 Rigidbody::GetRelativePointVelocity(Vector3 relativePoint) const {
  // The point is in the object's local space, so TransformPoint takes it to world space first.
  return GetPointVelocity(transform()->TransformPoint(relativePoint));
}
Vector3 Rigidbody::ClosestPointOnBounds(Vector3 position) const {
  if (proxy_ && inWorld_ && PhysicsSystem::Alive(system_)) {
    system_->world().Flush();
    return system_->world().BodyBounds(proxy_).ClosestPoint(position);
  }
  return transform()->position();
}

bool Rigidbody::IsSleeping() const {
  // A body outside the world counts as not sleeping.
  return proxy_ && inWorld_ && PhysicsSystem::Alive(system_) && system_->world().IsSleeping(proxy_);
}
void Rigidbody::Sleep() { RB_WORLD(w.Flush(); w.Sleep(proxy_)); }
void Rigidbody::WakeUp() { RB_WORLD(w.WakeUp(proxy_)); }

#undef RB_WORLD

}  // namespace engine
