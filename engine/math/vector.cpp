// Out-of-line parts of Vector2/3/4: formatting and the damping and turning helpers.
#include <cstdio>

#include "engine/math/vector2.h"
#include "engine/math/vector3.h"
#include "engine/math/vector4.h"

namespace engine {

namespace {

std::string FormatFloats(const float* v, int n) {
  std::string out = "(";
  // Large enough for the longest finite float, which takes 43 characters with its sign and
  // decimals.
  char buf[48];
  for (int i = 0; i < n; ++i) {
    std::snprintf(buf, sizeof buf, "%.2f", static_cast<double>(v[i]));
    if (i > 0) out += ", ";
    out += buf;
  }
  out += ")";
  return out;
}

// Moves a length towards another by at most clampedDelta.
float ClampedMove(float lhs, float rhs, float clampedDelta) {
  // Going from 5 towards 2 with a step of 1 gives 4; a step of 10 stops at 2.
  float delta = rhs - lhs;
  if (delta > 0.0f) return lhs + Mathf::Min(delta, clampedDelta);
  return lhs - Mathf::Min(-delta, clampedDelta);
}

// Rodrigues' rotation of v around the unit axis k by angle radians.
Vector3 RotateAround(Vector3 v, Vector3 k, float angle) {
  float c = std::cos(angle), s = std::sin(angle);
  // The first two terms turn the part of v perpendicular to k, and the last restores the part
  // along k.
  return v * c + Vector3::Cross(k, v) * s + k * (Vector3::Dot(k, v) * (1.0f - c));
}

// Some unit vector perpendicular to n (n unit length).
Vector3 AnyPerpendicular(Vector3 n) {
  Vector3 a = Vector3::Cross(n, Vector3::right());
  // When n lies along x the first cross product vanishes; n cannot be parallel to up as well.
  if (a.sqrMagnitude() < 1e-6f) a = Vector3::Cross(n, Vector3::up());
  return a.normalized();
}

}  // namespace

std::string Vector2::ToString() const {
  float v[2] = {x, y};
  return FormatFloats(v, 2);
}
std::string Vector3::ToString() const {
  float v[3] = {x, y, z};
  return FormatFloats(v, 3);
}
std::string Vector4::ToString() const {
  float v[4] = {x, y, z, w};
  return FormatFloats(v, 4);
}

namespace {

// The critically damped spring both vector kinds share; the velocity carries between calls.
template <class V>
V SmoothDampVector(V current, V target, V& currentVelocity, float smoothTime, float maxSpeed, float deltaTime) {
  // Written as a negation so that a NaN time step also returns here, with the velocity untouched.
  if (!(deltaTime > 0.0f)) return current;
  // The floor keeps omega finite when smoothTime is zero or negative.
  smoothTime = Mathf::Max(0.0001f, smoothTime);
  float omega = 2.0f / smoothTime;
  float x = omega * deltaTime;
  // Approximates e^-x without calling exp: x = 1 gives 1 / 2.715 = 0.3683, against 0.3679.
  float exp = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
  V change = current - target;
  // Kept for the overshoot test, since target is replaced below.
  V originalTo = target;
  float maxChange = maxSpeed * smoothTime;
  float sqr = change.sqrMagnitude();
  // Limits speed by shortening the offset. The spring then chases a nearer point, at most maxSpeed
  // * smoothTime away.
  if (sqr > maxChange * maxChange) change = change / std::sqrt(sqr) * maxChange;
  target = current - change;
  V temp = (currentVelocity + change * omega) * deltaTime;
  // temp has to be computed from the old velocity before this line overwrites it.
  currentVelocity = (currentVelocity - temp * omega) * exp;
  V output = target + (change + temp) * exp;
  // Past the target: stop on it.
  if (V::Dot(originalTo - current, output - originalTo) > 0.0f) {
    output = originalTo;
    currentVelocity = V::zero();
  }
  return output;
}

}  // namespace

Vector2 Vector2::SmoothDamp(Vector2 current, Vector2 target, Vector2& currentVelocity, float smoothTime,
                            float maxSpeed, float deltaTime) {
  return SmoothDampVector(current, target, currentVelocity, smoothTime, maxSpeed, deltaTime);
}

Vector3 Vector3::SmoothDamp(Vector3 current, Vector3 target, Vector3& currentVelocity, float smoothTime,
                            float maxSpeed, float deltaTime) {
  return SmoothDampVector(current, target, currentVelocity, smoothTime, maxSpeed, deltaTime);
}

Vector3 Vector3::RotateTowards(Vector3 current, Vector3 target, float maxRadiansDelta, float maxMagnitudeDelta) {
  float curLen = current.magnitude();
  float tgtLen = target.magnitude();
  if (curLen > kEpsilon && tgtLen > kEpsilon) {
    Vector3 curDir = current / curLen;
    Vector3 tgtDir = target / tgtLen;
    float dot = Dot(curDir, tgtDir);
    // Nearly parallel directions give no reliable turning axis, so only a straight move is made.
    if (dot > 1.0f - kEpsilon) return MoveTowards(current, target, maxMagnitudeDelta);
    // Length and direction change separately, each under its own limit.
    float newLen = ClampedMove(curLen, tgtLen, maxMagnitudeDelta);
    if (dot < -1.0f + kEpsilon) {
      // Opposite directions: any perpendicular axis is a shortest turn.
      return RotateAround(curDir, AnyPerpendicular(curDir), maxRadiansDelta) * newLen;
    }
    float angle = std::acos(Mathf::Clamp(dot, -1.0f, 1.0f));
    Vector3 axis = Cross(curDir, tgtDir).normalized();
    // Capping at the remaining angle makes the turn end on the target direction.
    return RotateAround(curDir, axis, Mathf::Min(maxRadiansDelta, angle)) * newLen;
  }
  // A vector this short has no direction to turn, so it is moved in a straight line instead.
  return MoveTowards(current, target, maxMagnitudeDelta);
}

void Vector3::OrthoNormalize(Vector3& normal, Vector3& tangent) {
  // The normal must be settled first, because the tangent is projected onto its plane. Normal (0,
  // 0, 2) and tangent (1, 0, 1) become (0, 0, 1) and (1, 0, 0).
  normal.Normalize();
  if (normal.sqrMagnitude() == 0.0f) normal = forward();
  tangent = ProjectOnPlane(tangent, normal).normalized();
  // A tangent that is zero or parallel to the normal projects to nothing, so a perpendicular one
  // is picked.
  if (tangent.sqrMagnitude() == 0.0f) tangent = AnyPerpendicular(normal);
}

}  // namespace engine
