#pragma once
// RaycastHit: one result of a ray or shape cast. The collider is held by a generation-checked
// handle, so a hit kept across frames (batched casts) reads none once the collider is gone.
#include "engine/core/ref.h"
#include "engine/math/vector2.h"
#include "engine/math/vector3.h"

namespace engine {

class Collider;
class Rigidbody;
class Transform;

struct Ray {
  Vector3 origin;
  Vector3 direction{0.0f, 0.0f, 1.0f};  // unit length (normalised by the constructor)
  Ray() = default;
  Ray(Vector3 o, Vector3 d) : origin(o), direction(d.normalized()) {}
  Vector3 GetPoint(float distance) const { return origin + direction * distance; }
};

struct RaycastHit {
  Vector3 point;
  Vector3 normal;
  float distance = 0.0f;
  int triangleIndex = -1;  // hit triangle of a triangle-mesh collider, else -1
  Ref<Collider> collider_;

  // none when nothing was hit (or the collider has since been destroyed).
  Collider* collider() const { return collider_.get(); }
  Rigidbody* rigidbody() const;
  // The rigidbody's transform when the collider has one, else the collider's.
  Transform* transform() const;
  explicit operator bool() const { return collider() != nullptr; }
};

}  // namespace engine
