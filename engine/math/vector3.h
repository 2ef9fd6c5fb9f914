#pragma once
// Vector3: the 3D float vector of positions, directions and scales. Left-handed convention as
// game engines use it: x right, y up, z forward.
// == and != are approximate: equal when the squared distance is below 1e-10 (distance 1e-5).
#include <cassert>
#include <string>

#include "engine/math/mathf.h"
#include "engine/math/vector2.h"

namespace engine {

struct Vector3 {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;

  static constexpr float kEpsilon = 0.00001f;
  static constexpr float kEpsilonNormalSqrt = 1e-15f;
  static constexpr float kEqualSqrDistance = 1e-10f;

  constexpr Vector3() = default;
  constexpr Vector3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
  constexpr Vector3(float x_, float y_) : x(x_), y(y_), z(0.0f) {}
  // A Vector2 widens with z = 0 and a Vector3 narrows by dropping z, both implicitly.
  constexpr Vector3(Vector2 v) : x(v.x), y(v.y), z(0.0f) {}  // NOLINT(google-explicit-constructor)
  constexpr operator Vector2() const { return {x, y}; }      // NOLINT(google-explicit-constructor)

  static constexpr Vector3 zero() { return {0.0f, 0.0f, 0.0f}; }
  static constexpr Vector3 one() { return {1.0f, 1.0f, 1.0f}; }
  static constexpr Vector3 up() { return {0.0f, 1.0f, 0.0f}; }
  static constexpr Vector3 down() { return {0.0f, -1.0f, 0.0f}; }
  static constexpr Vector3 left() { return {-1.0f, 0.0f, 0.0f}; }
  static constexpr Vector3 right() { return {1.0f, 0.0f, 0.0f}; }
  static constexpr Vector3 forward() { return {0.0f, 0.0f, 1.0f}; }
  static constexpr Vector3 back() { return {0.0f, 0.0f, -1.0f}; }
  static constexpr Vector3 positiveInfinity() { return {Mathf::Infinity, Mathf::Infinity, Mathf::Infinity}; }
  static constexpr Vector3 negativeInfinity() {
    return {Mathf::NegativeInfinity, Mathf::NegativeInfinity, Mathf::NegativeInfinity};
  }

  float& operator[](int i) {
    assert(i >= 0 && i < 3 && "Vector3 index must be 0, 1 or 2");
    return i == 0 ? x : (i == 1 ? y : z);
  }
  float operator[](int i) const {
    assert(i >= 0 && i < 3 && "Vector3 index must be 0, 1 or 2");
    return i == 0 ? x : (i == 1 ? y : z);
  }
  void Set(float nx, float ny, float nz) { x = nx; y = ny; z = nz; }

  float sqrMagnitude() const { return x * x + y * y + z * z; }
  float magnitude() const { return std::sqrt(x * x + y * y + z * z); }
  // Unit vector in the same direction, or zero when too short to have one.
  Vector3 normalized() const {
    float m = magnitude();
    return m > kEpsilon ? Vector3{x / m, y / m, z / m} : zero();
  }
  void Normalize() { *this = normalized(); }
  void Scale(Vector3 s) { x *= s.x; y *= s.y; z *= s.z; }

  Vector3 operator-() const { return {-x, -y, -z}; }
  Vector3& operator+=(Vector3 o) { x += o.x; y += o.y; z += o.z; return *this; }
  Vector3& operator-=(Vector3 o) { x -= o.x; y -= o.y; z -= o.z; return *this; }
  Vector3& operator*=(float d) { x *= d; y *= d; z *= d; return *this; }
  Vector3& operator/=(float d) { x /= d; y /= d; z /= d; return *this; }
  friend Vector3 operator+(Vector3 a, Vector3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
  friend Vector3 operator-(Vector3 a, Vector3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
  friend Vector3 operator*(Vector3 a, float d) { return {a.x * d, a.y * d, a.z * d}; }
  friend Vector3 operator*(float d, Vector3 a) { return {a.x * d, a.y * d, a.z * d}; }
  friend Vector3 operator/(Vector3 a, float d) { return {a.x / d, a.y / d, a.z / d}; }
  friend bool operator==(Vector3 a, Vector3 b) { return (a - b).sqrMagnitude() < kEqualSqrDistance; }
  friend bool operator!=(Vector3 a, Vector3 b) { return !(a == b); }

  // "(x.xx, y.yy, z.zz)", for logs.
  std::string ToString() const;

  static float Dot(Vector3 a, Vector3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
  static Vector3 Cross(Vector3 a, Vector3 b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
  }
  static float Distance(Vector3 a, Vector3 b) { return (a - b).magnitude(); }
  static float SqrDistance(Vector3 a, Vector3 b) { return (a - b).sqrMagnitude(); }
  static float Magnitude(Vector3 v) { return v.magnitude(); }
  static float SqrMagnitude(Vector3 v) { return v.sqrMagnitude(); }
  static Vector3 Normalize(Vector3 v) { return v.normalized(); }
  static Vector3 Lerp(Vector3 a, Vector3 b, float t) { return LerpUnclamped(a, b, Mathf::Clamp01(t)); }
  static Vector3 LerpUnclamped(Vector3 a, Vector3 b, float t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t};
  }
  static Vector3 Scale(Vector3 a, Vector3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
  static Vector3 Min(Vector3 a, Vector3 b) { return {Mathf::Min(a.x, b.x), Mathf::Min(a.y, b.y), Mathf::Min(a.z, b.z)}; }
  static Vector3 Max(Vector3 a, Vector3 b) { return {Mathf::Max(a.x, b.x), Mathf::Max(a.y, b.y), Mathf::Max(a.z, b.z)}; }

  // The part of `vector` along `onNormal` (zero when the normal is zero).
  static Vector3 Project(Vector3 vector, Vector3 onNormal) {
    float sqrMag = Dot(onNormal, onNormal);
    if (sqrMag < Mathf::Epsilon) return zero();
    return onNormal * (Dot(vector, onNormal) / sqrMag);
  }
  // `vector` with its part along `planeNormal` removed.
  static Vector3 ProjectOnPlane(Vector3 vector, Vector3 planeNormal) {
    float sqrMag = Dot(planeNormal, planeNormal);
    if (sqrMag < Mathf::Epsilon) return vector;
    return vector - planeNormal * (Dot(vector, planeNormal) / sqrMag);
  }
  static Vector3 Reflect(Vector3 inDirection, Vector3 inNormal) {
    float factor = -2.0f * Dot(inNormal, inDirection);
    return inNormal * factor + inDirection;
  }
  // Unsigned angle in degrees, 0..180; 0 when either vector is (nearly) zero.
  static float Angle(Vector3 from, Vector3 to) {
    float denominator = std::sqrt(from.sqrMagnitude() * to.sqrMagnitude());
    if (denominator < kEpsilonNormalSqrt) return 0.0f;
    float dot = Mathf::Clamp(Dot(from, to) / denominator, -1.0f, 1.0f);
    return std::acos(dot) * Mathf::Rad2Deg;
  }
  // Angle in degrees, signed by which side of `axis` the turn from `from` to `to` goes.
  static float SignedAngle(Vector3 from, Vector3 to, Vector3 axis) {
    return Angle(from, to) * Mathf::Sign(Dot(axis, Cross(from, to)));
  }
  static Vector3 ClampMagnitude(Vector3 v, float maxLength) {
    float sqr = v.sqrMagnitude();
    if (sqr > maxLength * maxLength) {
      float m = std::sqrt(sqr);
      return v / m * maxLength;
    }
    return v;
  }
  static Vector3 MoveTowards(Vector3 current, Vector3 target, float maxDistanceDelta) {
    Vector3 d = target - current;
    float sqDist = d.sqrMagnitude();
    if (sqDist == 0.0f || (maxDistanceDelta >= 0.0f && sqDist <= maxDistanceDelta * maxDistanceDelta)) return target;
    float dist = std::sqrt(sqDist);
    return current + d / dist * maxDistanceDelta;
  }
  // Turns `current` towards `target` by at most maxRadiansDelta and moves its length towards
  // target's by at most maxMagnitudeDelta.
  static Vector3 RotateTowards(Vector3 current, Vector3 target, float maxRadiansDelta, float maxMagnitudeDelta);
  // Critically damped approach; never overshoots. Non-positive deltaTime leaves it unchanged.
  static Vector3 SmoothDamp(Vector3 current, Vector3 target, Vector3& currentVelocity, float smoothTime,
                            float maxSpeed, float deltaTime);
  // Makes `normal` unit length and `tangent` unit length and perpendicular to it.
  static void OrthoNormalize(Vector3& normal, Vector3& tangent);
};

}  // namespace engine
