#pragma once
// Collision: what a collision call (OnCollisionEnter/Stay/Exit) is told about the other party,
// as seen from the receiving collider: contact normals point from the other collider towards
// the receiver, the impulse is what the receiver was pushed with. Built after the physics step;
// the referenced objects may have been destroyed by an earlier handler, so the accessors answer
// none then. Valid for the duration of the call.
#include <vector>

#include "engine/core/ref.h"
#include "engine/math/vector3.h"

namespace engine {

class Collider;
class Rigidbody;
class SceneObject;
class Transform;

struct ContactPoint {
  Vector3 point;
  Vector3 normal;
  Vector3 impulse;         // along the normal, on the receiver
  float separation = 0.0f;  // negative while penetrating
  Ref<Collider> thisCollider_;
  Ref<Collider> otherCollider_;

  Collider* thisCollider() const { return thisCollider_.get(); }
  Collider* otherCollider() const { return otherCollider_.get(); }
};

class Collision {
 public:
  // The other party.
  Collider* collider() const { return collider_.get(); }
  Rigidbody* rigidbody() const { return rigidbody_.get(); }
  // The other rigidbody's object when it has one, else the other collider's object.
  SceneObject* gameObject() const;
  Transform* transform() const;

  // Velocity of the other body minus the receiver's, entering the step that made the contact.
  Vector3 relativeVelocity() const { return relativeVelocity_; }
  // Sum of the contact impulses on the receiver.
  Vector3 impulse() const { return impulse_; }

  int contactCount() const { return static_cast<int>(contacts_.size()); }
  const ContactPoint& GetContact(int index) const { return contacts_.at(static_cast<std::size_t>(index)); }
  const std::vector<ContactPoint>& contacts() const { return contacts_; }
  // Copies the contacts into `out` (cleared first); returns how many.
  int GetContacts(std::vector<ContactPoint>& out) const {
    out = contacts_;
    return contactCount();
  }

  // Filled by the physics system.
  Ref<Collider> collider_;
  Ref<Rigidbody> rigidbody_;
  Vector3 relativeVelocity_;
  Vector3 impulse_;
  std::vector<ContactPoint> contacts_;
};

}  // namespace engine
