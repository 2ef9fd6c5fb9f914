#pragma once
// Vector3_Helper and Quaternion_Helper: vector, throw and rotation formulas shared by the
// movement, navigation and network code.
#include "engine/math/quaternion.h"
#include "engine/math/vector2.h"
#include "engine/math/vector3.h"
#include "engine/physics/physics_types.h"

namespace engine {
class Rigidbody;
}

class Vector3_Helper {
 public:
  static bool IsNaN(engine::Vector3 v);
  // Each component truncated toward zero to three decimals (what synchronised poses carry).
  static engine::Vector3 Floor3(engine::Vector3 v);
  static engine::Quaternion Floor3(engine::Quaternion q);
  // A point on the ground circle: (cos a, 0, sin a) x radius, angle in degrees.
  static engine::Vector3 Circle(float angle, float radius);

  // Speed change <-> force for a body and force mode (continuous force spreads over one fixed step).
  static float SpeedToForce(float speed, const engine::Rigidbody* body, engine::ForceMode mode);
  static float ForceToSpeed(float force, const engine::Rigidbody* body, engine::ForceMode mode);
  static engine::Vector3 SpeedToForce(engine::Vector3 speed, const engine::Rigidbody* body, engine::ForceMode mode);
  static engine::Vector3 ForceToSpeed(engine::Vector3 force, const engine::Rigidbody* body, engine::ForceMode mode);

  // Throws: vs speed, cs angle in radians, hs start height, g gravity.
  static engine::Vector3 GetParabolaInitialVelocity(engine::Vector3 start, engine::Vector3 end, float angle, float g);
  static engine::Vector2 GetParaboraPosition(float vs, float cs, float g, float t);
  static float GetParabolaReachH(float vs, float cs, float hs, float g);
  static float GetParabolaLandingV(float vs, float cs, float hs, float g);
  static float GetParabolaLandingAngle(float vs, float cs, float hs, float g);
  static float GetParabolaReachDistance(float vs, float cs, float hs, float g);
  static float GetParabolaStayTime(float vs, float cs, float hs, float g);

  static engine::Vector3 GetNearestPointInLine(engine::Vector3 lineSt, engine::Vector3 lineEd, engine::Vector3 point,
                                               bool limited);
  static float GetNearestDistanceInLine(engine::Vector3 lineSt, engine::Vector3 lineNormal, engine::Vector3 point);
  static bool IsNearestPointInLine(engine::Vector3 lineSt, engine::Vector3 lineEd, engine::Vector3 point);
};

class Quaternion_Helper {
 public:
  // q, or the rotation maxAngle degrees from limitBase towards q when q is further away.
  static engine::Quaternion Limit(engine::Quaternion q, engine::Quaternion limitBase, float maxAngle);
};
