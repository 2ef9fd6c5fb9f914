/*
 * Answers geometry questions about vectors, throws, lines and rotations, keeping no state between
 * calls. The vector force conversions split their input into direction and length and pass the
 * length to the scalar versions. The throw formulas split speed vs into a level part cos(cs) * vs
 * and a rising part sin(cs) * vs, and take height 0 as the ground. Circle and
 * GetParabolaInitialVelocity take their angles in degrees, while the formulas with a cs argument
 * take radians.
 */
#include "game/core/vector3_helper.h"

#include <cmath>
#include <cstdint>

#include "engine/physics/rigidbody.h"
#include "engine/time/time.h"

using engine::Quaternion;
using engine::Vector2;
using engine::Vector3;

namespace {
// The integer cast drops the fraction toward zero: 1.2349 becomes 1234.9, then 1234, then 1.234,
// and -1.2349 becomes -1.234. NaN and infinity go back unchanged, because casting them to an
// integer is undefined.
float Trunc3(float c) {
  double scaled = static_cast<double>(c) * 1000.0;
  if (!std::isfinite(scaled)) return c;
  return static_cast<float>(static_cast<double>(static_cast<int64_t>(scaled)) / 1000.0);
}
// A length of 1e-5 or less, or NaN, gives zero instead of a division, so callers need no check of
// their own.
Vector3 UnitOrZero(Vector3 v) {
  float m = v.magnitude();
  return m > 1e-5f ? v / m : Vector3::zero();
}
// Without a body the conversions count the mass as 1.
float MassOf(const engine::Rigidbody* body) { return body ? body->mass() : 1.0f; }
}  // namespace

bool Vector3_Helper::IsNaN(Vector3 v) { return std::isnan(v.x) || std::isnan(v.y) || std::isnan(v.z); }

Vector3 Vector3_Helper::Floor3(Vector3 v) { return {Trunc3(v.x), Trunc3(v.y), Trunc3(v.z)}; }

Quaternion Vector3_Helper::Floor3(Quaternion q) { return {Trunc3(q.x), Trunc3(q.y), Trunc3(q.z), Trunc3(q.w)}; }

Vector3 Vector3_Helper::Circle(float angle, float radius) {
  float a = angle * 0.017453292f;
  return {std::cos(a) * radius, 0.0f, std::sin(a) * radius};
}

// With mass 2, speed 3 and a step of 0.02 s, Force mode gives 2 * 3 / 0.02 = 300; the other modes
// give 6. ForceToSpeed undoes this and must change together with it.
float Vector3_Helper::SpeedToForce(float speed, const engine::Rigidbody* body, engine::ForceMode mode) {
  float f = MassOf(body) * speed;
  return mode == engine::ForceMode::Force ? f / engine::Time::fixedDeltaTime() : f;
}

float Vector3_Helper::ForceToSpeed(float force, const engine::Rigidbody* body, engine::ForceMode mode) {
  float m = MassOf(body);
  return mode == engine::ForceMode::Force ? force / (m / engine::Time::fixedDeltaTime()) : force / m;
}

Vector3 Vector3_Helper::SpeedToForce(Vector3 speed, const engine::Rigidbody* body, engine::ForceMode mode) {
  return UnitOrZero(speed) * SpeedToForce(speed.magnitude(), body, mode);
}

Vector3 Vector3_Helper::ForceToSpeed(Vector3 force, const engine::Rigidbody* body, engine::ForceMode mode) {
  return UnitOrZero(force) * ForceToSpeed(force.magnitude(), body, mode);
}

// h is how high a straight line at the launch angle climbs over the level distance d, and the root
// finds the speed at which gravity bends that line down to end. For d = 10, 45 degrees, g = 10 and
// equal heights: h = 10 and v = sqrt(1000 / 10) = 10.
Vector3 Vector3_Helper::GetParabolaInitialVelocity(Vector3 start, Vector3 end, float angle, float g) {
  float a = angle * 3.1415927f / 180.0f;
  float dx = end.x - start.x, dz = end.z - start.z;
  float d = std::sqrt(dx * dx + dz * dz);
  float h = d * std::tan(a);
  float c = std::cos(a);
  float v = std::sqrt(d * d * g / (c * c * 2.0f * (start.y - end.y + h)));
  // A target above the launch line makes the root negative, so zero velocity means that no throw
  // at this angle reaches it.
  if (std::isnan(v)) return Vector3::zero();
  return UnitOrZero(Vector3{dx, h, dz}) * v;
}

Vector2 Vector3_Helper::GetParaboraPosition(float vs, float cs, float g, float t) {
  return {std::cos(cs) * vs * t, std::sin(cs) * vs * t - 0.5f * g * t * t};
}

// Height gained is s * s / 2g on top of the start height: rising speed 10, g 10 and hs 2 give 100
// / 20 + 2 = 7.
float Vector3_Helper::GetParabolaReachH(float vs, float cs, float hs, float g) {
  float s = std::sin(cs) * vs;
  return s * s / (2.0f * g) + hs;
}

float Vector3_Helper::GetParabolaLandingV(float vs, float cs, float hs, float g) {
  float c = std::cos(cs) * vs, s = std::sin(cs) * vs;
  // b is the squared falling speed at height 0: what the throw started with plus what the drop
  // from hs adds.
  float b = s * s + 2.0f * g * hs;
  return std::sqrt(c * c + b);
}

float Vector3_Helper::GetParabolaLandingAngle(float vs, float cs, float hs, float g) {
  float c = std::cos(cs) * vs, s = std::sin(cs) * vs;
  float b = s * s + 2.0f * g * hs;
  // The result is in degrees below the horizon, although cs is in radians. Level speed 10 and
  // falling speed 10 give 45.
  return std::atan(std::sqrt(b) / c) * 57.29578f;
}

float Vector3_Helper::GetParabolaReachDistance(float vs, float cs, float hs, float g) {
  // Kept exactly as the navigation agent's comparisons were tuned against it, the odd scaling of
  // the second sine included.
  float c = std::cos(cs), s = std::sin(cs);
  // The bracket is the peak height, so b is the squared falling speed at the ground and l the
  // squared landing speed.
  float b = 2.0f * g * ((s * vs) * (s * vs) / (2.0f * g) + hs);
  float phi = std::atan(std::sqrt(b) / (c * vs));
  float l = (c * vs) * (c * vs) + b;
  return (vs * vs * std::sin(2.0f * cs) + l * std::sin(phi * -57.29578f * 2.0f)) / (2.0f * g);
}

float Vector3_Helper::GetParabolaStayTime(float vs, float cs, float hs, float g) {
  float h = GetParabolaReachH(vs, cs, hs, g);
  // Adds the fall from the peak to the ground and the rise from hs to the peak. With rising speed
  // 10, g 10 and hs 0 the peak is 5, which gives (10 + 10) / 10 = 2 seconds.
  return (std::sqrt(2.0f * g * h) + std::sqrt(2.0f * g * (h - hs))) / g;
}

Vector3 Vector3_Helper::GetNearestPointInLine(Vector3 lineSt, Vector3 lineEd, Vector3 point, bool limited) {
  Vector3 d = UnitOrZero(lineEd - lineSt);
  // As d has length 1, t is a distance along the line, negative before lineSt. If both ends
  // coincide, d is zero and the result is lineSt.
  float t = Vector3::Dot(point - lineSt, d);
  if (limited) t = engine::Mathf::Clamp(t, 0.0f, (lineEd - lineSt).magnitude());
  return lineSt + d * t;
}

// The result is signed, positive on the side lineNormal points to, and is a true distance only if
// lineNormal has length 1.
float Vector3_Helper::GetNearestDistanceInLine(Vector3 lineSt, Vector3 lineNormal, Vector3 point) {
  return Vector3::Dot(lineNormal, point - lineSt);
}

bool Vector3_Helper::IsNearestPointInLine(Vector3 lineSt, Vector3 lineEd, Vector3 point) {
  Vector3 d = UnitOrZero(lineEd - lineSt);
  float t = Vector3::Dot(point - lineSt, d);
  // The start counts as inside and the end does not; a line of zero length contains nothing.
  return t >= 0.0f && t * t < (lineEd - lineSt).sqrMagnitude();
}

Quaternion Quaternion_Helper::Limit(Quaternion q, Quaternion limitBase, float maxAngle) {
  // q and -q are the same rotation, so the sign of the dot is dropped; the cap at 1 keeps rounding
  // from pushing acos out of its range.
  float dot = engine::Mathf::Min(std::fabs(Quaternion::Dot(q, limitBase)), 1.0f);
  float angle = dot > 0.999999f ? 0.0f : 2.0f * std::acos(dot) * engine::Mathf::Rad2Deg;
  // For rotations 90 degrees apart and a limit of 30, this goes 30 / 90, a third of the way, from
  // limitBase to q.
  if (maxAngle < angle) return Quaternion::SlerpUnclamped(limitBase, q, engine::Mathf::Min(maxAngle / angle, 1.0f));
  return q;
}
