#pragma once
// PhysicsUtility: two small physics tests.
#include "engine/math/vector3.h"

namespace engine {
class Collider;
}

class PhysicsUtility {
 public:
  // Whether the two colliders overlap at their objects' current positions and rotations (read
  // from the transforms, not from the last physics step). False when either is none.
  static bool HitTest(engine::Collider* collider, engine::Collider* otherCollider);

  // Where the ray origin + t * direction (t >= 0) enters and leaves the sphere. No hit (false,
  // both points set to origin) for a zero direction, a miss, a sphere behind the origin, or an
  // origin inside the sphere.
  static bool RaycastSphere(engine::Vector3 origin, engine::Vector3 direction, engine::Vector3 center, float radius,
                            engine::Vector3& hit1, engine::Vector3& hit2);
};
