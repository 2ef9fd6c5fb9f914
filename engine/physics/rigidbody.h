#pragma once
// Rigidbody: puts its object (and the colliders on it and its children) under the physics
// simulation. A dynamic body is moved by the world, which writes its pose back to the transform
// after every step; a kinematic body is moved by the game (MovePosition/MoveRotation carry and
// push what it touches; writing the transform teleports it). Forces act at the next step.
// Disabling the component or its object takes the body out of the world; its colliders then
// belong to the next body up the hierarchy, or become static.
#include "engine/core/behaviour.h"
#include "engine/math/bounds.h"
#include "engine/math/quaternion.h"
#include "engine/math/vector3.h"
#include "engine/physics/physics_types.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/raycast_hit.h"

namespace engine {

class PhysicsSystem;

class Rigidbody : public Behaviour {
 public:
  Rigidbody() = default;
  ~Rigidbody() override;

  float mass() const { return mass_; }
  void mass(float value);
  float drag() const { return drag_; }
  void drag(float value);
  float angularDrag() const { return angularDrag_; }
  void angularDrag(float value);
  bool useGravity() const { return useGravity_; }
  void useGravity(bool value);
  bool isKinematic() const { return isKinematic_; }
  void isKinematic(bool value);
  // Off: the body's colliders meet nothing (queries still find them).
  bool detectCollisions() const { return detectCollisions_; }
  void detectCollisions(bool value);
  RigidbodyConstraints constraints() const { return constraints_; }
  void constraints(RigidbodyConstraints value);
  bool freezeRotation() const { return HasAny(constraints_, RigidbodyConstraints::FreezeRotation); }
  void freezeRotation(bool value);
  RigidbodyInterpolation interpolation() const { return interpolation_; }
  void interpolation(RigidbodyInterpolation value) { interpolation_ = value; }
  CollisionDetectionMode collisionDetectionMode() const { return collisionDetectionMode_; }
  void collisionDetectionMode(CollisionDetectionMode value);
  float maxAngularVelocity() const { return maxAngularVelocity_; }
  void maxAngularVelocity(float value);
  // Speed limit of the push that separates overlapping bodies.
  float maxDepenetrationVelocity() const { return maxDepenetrationVelocity_; }
  void maxDepenetrationVelocity(float value);
  // Kinetic energy per unit mass (v^2 / 2) below which the body falls asleep after a moment at
  // rest; 0 keeps it awake.
  float sleepThreshold() const { return sleepThreshold_; }
  void sleepThreshold(float value);

  Vector3 velocity() const;
  void velocity(Vector3 value);
  Vector3 angularVelocity() const;  // radians per second, world space
  void angularVelocity(Vector3 value);
  // In the body's local frame (position and rotation, no scale); computed from the colliders
  // until set, and again after ResetCenterOfMass.
  Vector3 centerOfMass() const;
  void centerOfMass(Vector3 value);
  void ResetCenterOfMass();
  Vector3 worldCenterOfMass() const;
  // Diagonal of the inertia tensor in the body frame (from the colliders, uniform density).
  Vector3 inertiaTensor() const;

  // The simulation's pose (the transform follows after each step).
  Vector3 position() const;
  void position(Vector3 value);
  Quaternion rotation() const;
  void rotation(Quaternion value);
  // Moves to the target at the next step: kinematic bodies travel there (pushing and carrying
  // dynamic bodies), dynamic bodies are placed there.
  void MovePosition(Vector3 position);
  void MoveRotation(Quaternion rotation);

  void AddForce(Vector3 force, ForceMode mode = ForceMode::Force);
  void AddForce(float x, float y, float z, ForceMode mode = ForceMode::Force) { AddForce({x, y, z}, mode); }
  void AddRelativeForce(Vector3 force, ForceMode mode = ForceMode::Force);
  void AddTorque(Vector3 torque, ForceMode mode = ForceMode::Force);
  void AddTorque(float x, float y, float z, ForceMode mode = ForceMode::Force) { AddTorque({x, y, z}, mode); }
  void AddRelativeTorque(Vector3 torque, ForceMode mode = ForceMode::Force);
  void AddForceAtPosition(Vector3 force, Vector3 position, ForceMode mode = ForceMode::Force);
  // Pushes away from `explosionPosition`, fading linearly to nothing at the radius (0: no
  // fade); `upwardsModifier` lowers the apparent centre to add lift.
  void AddExplosionForce(float explosionForce, Vector3 explosionPosition, float explosionRadius,
                         float upwardsModifier = 0.0f, ForceMode mode = ForceMode::Force);

  Vector3 GetPointVelocity(Vector3 worldPoint) const;
  Vector3 GetRelativePointVelocity(Vector3 relativePoint) const;
  // Nearest point of the box around the body's colliders.
  Vector3 ClosestPointOnBounds(Vector3 position) const;

  bool IsSleeping() const;
  void Sleep();
  void WakeUp();

  void VisitFields(FieldVisitor& v) override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

  // Engine internals.
  physics_detail::BodyProxy* proxy() const { return proxy_; }
  physics_detail::BodyProxy* EnsureProxy();

 private:
  friend class PhysicsSystem;
  void PushAll();
  void Release();

  float mass_ = 1.0f;
  float drag_ = 0.0f;
  float angularDrag_ = 0.05f;
  bool useGravity_ = true;
  bool isKinematic_ = false;
  bool detectCollisions_ = true;
  RigidbodyConstraints constraints_ = RigidbodyConstraints::None;
  RigidbodyInterpolation interpolation_ = RigidbodyInterpolation::None;
  CollisionDetectionMode collisionDetectionMode_ = CollisionDetectionMode::Discrete;
  float maxAngularVelocity_ = 7.0f;
  float maxDepenetrationVelocity_ = 1e32f;
  float sleepThreshold_ = 0.005f;
  bool automaticCenterOfMass_ = true;
  Vector3 centerOfMass_;
  Vector3 velocity_;         // kept while outside the world
  Vector3 angularVelocity_;

  PhysicsSystem* system_ = nullptr;
  physics_detail::BodyProxy* proxy_ = nullptr;
  bool inWorld_ = false;
  physics_detail::Pose lastPose_;       // transform pose at the last sync or write-back
  physics_detail::Pose lastSimulated_;  // body pose last written to the transform
  bool poseKnown_ = false;
};

}  // namespace engine
