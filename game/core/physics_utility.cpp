/*
 * Tests whether two colliders overlap and computes where a ray crosses a sphere. Neither test
 * keeps state between calls.
 */
#include "game/core/physics_utility.h"

#include <cmath>

#include "engine/core/transform.h"
#include "engine/physics/collider.h"
#include "engine/physics/physics.h"

using engine::Vector3;

bool PhysicsUtility::HitTest(engine::Collider* collider, engine::Collider* otherCollider) {
  if (!collider || !otherCollider) return false;
  engine::Transform* a = collider->transform();
  engine::Transform* b = otherCollider->transform();
  Vector3 direction;
  float distance = 0.0f;
  return engine::Physics::ComputePenetration(collider, a->position(), a->rotation(), otherCollider, b->position(),
                                             b->rotation(), direction, distance);
}

bool PhysicsUtility::RaycastSphere(Vector3 origin, Vector3 direction, Vector3 center, float radius, Vector3& hit1,
                                   Vector3& hit2) {
  hit1 = origin;
  hit2 = origin;
  const float a = direction.sqrMagnitude();
  if (!(a > 0.0f)) return false;
  const Vector3 l = center - origin;
  const float b = Vector3::Dot(direction, l);
  // Solves a*t*t - 2*b*t + c = 0 with the factor 2 cancelled out. Origin 0, direction (0,0,2),
  // center (0,0,10) and radius 2 give a = 4, b = 20, d = 400 - 4 * 96 = 16, so t is 4 and 6 and
  // the hits lie at z = 8 and z = 12.
  const float d = b * b - a * (l.sqrMagnitude() - radius * radius);
  // Written as "not >=" so non-finite input reads as a miss rather than a hit at NaN.
  if (!(d >= 0.0f)) return false;
  const float root = std::sqrt(d);
  const float t1 = (b - root) / a;
  const float t2 = (b + root) / a;
  // With a positive, t1 is the smaller root; an origin inside the sphere makes it negative and
  // ends here.
  if (!(t1 >= 0.0f) || !(t2 >= 0.0f)) return false;
  hit1 = origin + t1 * direction;
  hit2 = origin + t2 * direction;
  return true;
}
