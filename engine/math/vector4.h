/*
 * Does component-wise arithmetic on four floats held and passed by value; apart from ToString, the
 * bodies sit here in the header. The plain operators and static helpers return a new vector, while
 * the compound operators, Set, Normalize and the one-argument Scale change the object they are
 * called on. Length, dot product and distance count w like the other three components, so a
 * homogeneous point with w = 1 is longer than its xyz part alone.
 */
#pragma once
// Vector4: a 4D float vector (homogeneous points, packed parameters).
// == and != are approximate: equal when the squared distance is below 1e-10.
#include <cassert>
#include <string>

#include "engine/math/mathf.h"
#include "engine/math/vector2.h"
#include "engine/math/vector3.h"

namespace engine {

struct Vector4 {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  float w = 0.0f;

  static constexpr float kEpsilon = 0.00001f;
  static constexpr float kEqualSqrDistance = 1e-10f;

  constexpr Vector4() = default;
  constexpr Vector4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
  // w becomes 0, not 1, so a homogeneous point that should pick up a translation needs the
  // four-argument form.
  constexpr Vector4(float x_, float y_, float z_) : x(x_), y(y_), z(z_), w(0.0f) {}
  // Widening fills with zeros; narrowing drops the trailing components. Both implicit.
  constexpr Vector4(Vector3 v) : x(v.x), y(v.y), z(v.z), w(0.0f) {}  // NOLINT(google-explicit-constructor)
  constexpr Vector4(Vector2 v) : x(v.x), y(v.y), z(0.0f), w(0.0f) {}  // NOLINT(google-explicit-constructor)
  constexpr operator Vector3() const { return {x, y, z}; }             // NOLINT(google-explicit-constructor)
  constexpr operator Vector2() const { return {x, y}; }                // NOLINT(google-explicit-constructor)

  static constexpr Vector4 zero() { return {0.0f, 0.0f, 0.0f, 0.0f}; }
  static constexpr Vector4 one() { return {1.0f, 1.0f, 1.0f, 1.0f}; }

  // Returns a reference, so v[2] = 5 writes z. The range is checked only by the assert; with
  // NDEBUG defined, an index other than 0, 1 or 2 falls through to w.
  float& operator[](int i) {
    assert(i >= 0 && i < 4 && "Vector4 index must be 0..3");
    return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w));
  }
  float operator[](int i) const {
    assert(i >= 0 && i < 4 && "Vector4 index must be 0..3");
    return i == 0 ? x : (i == 1 ? y : (i == 2 ? z : w));
  }
  void Set(float nx, float ny, float nz, float nw) { x = nx; y = ny; z = nz; w = nw; }

  float sqrMagnitude() const { return x * x + y * y + z * z + w * w; }
  float magnitude() const { return std::sqrt(sqrMagnitude()); }
  // A length of 1e-5 or less gives zero, which also avoids dividing by zero. (0, 3, 0, 4) has
  // length 5 and becomes (0, 0.6, 0, 0.8).
  Vector4 normalized() const {
    float m = magnitude();
    return m > kEpsilon ? Vector4{x / m, y / m, z / m, w / m} : zero();
  }
  void Normalize() { *this = normalized(); }
  void Scale(Vector4 s) { x *= s.x; y *= s.y; z *= s.z; w *= s.w; }

  Vector4 operator-() const { return {-x, -y, -z, -w}; }
  Vector4& operator+=(Vector4 o) { x += o.x; y += o.y; z += o.z; w += o.w; return *this; }
  Vector4& operator-=(Vector4 o) { x -= o.x; y -= o.y; z -= o.z; w -= o.w; return *this; }
  Vector4& operator*=(float d) { x *= d; y *= d; z *= d; w *= d; return *this; }
  Vector4& operator/=(float d) { x /= d; y /= d; z /= d; w /= d; return *this; }
  friend Vector4 operator+(Vector4 a, Vector4 b) { return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; }
  friend Vector4 operator-(Vector4 a, Vector4 b) { return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w}; }
  friend Vector4 operator*(Vector4 a, float d) { return {a.x * d, a.y * d, a.z * d, a.w * d}; }
  friend Vector4 operator*(float d, Vector4 a) { return {a.x * d, a.y * d, a.z * d, a.w * d}; }
  friend Vector4 operator/(Vector4 a, float d) { return {a.x / d, a.y / d, a.z / d, a.w / d}; }
  // A vector with a NaN component equals nothing, itself included, because the comparison with NaN
  // is false. The tolerance also makes equality non-transitive: a == b and b == c do not give a ==
  // c.
  friend bool operator==(Vector4 a, Vector4 b) { return (a - b).sqrMagnitude() < kEqualSqrDistance; }
  friend bool operator!=(Vector4 a, Vector4 b) { return !(a == b); }

  std::string ToString() const;

  static float Dot(Vector4 a, Vector4 b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
  static float Distance(Vector4 a, Vector4 b) { return (a - b).magnitude(); }
  static Vector4 Lerp(Vector4 a, Vector4 b, float t) { return LerpUnclamped(a, b, Mathf::Clamp01(t)); }
  // t outside 0..1 extrapolates: from 2 to 6 with t = 1.5 gives 8.
  static Vector4 LerpUnclamped(Vector4 a, Vector4 b, float t) {
    return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t};
  }
  static Vector4 Scale(Vector4 a, Vector4 b) { return {a.x * b.x, a.y * b.y, a.z * b.z, a.w * b.w}; }
  static Vector4 Min(Vector4 a, Vector4 b) {
    return {Mathf::Min(a.x, b.x), Mathf::Min(a.y, b.y), Mathf::Min(a.z, b.z), Mathf::Min(a.w, b.w)};
  }
  static Vector4 Max(Vector4 a, Vector4 b) {
    return {Mathf::Max(a.x, b.x), Mathf::Max(a.y, b.y), Mathf::Max(a.z, b.z), Mathf::Max(a.w, b.w)};
  }
  // b need not be unit length, since dividing by its squared length cancels its scale: a = (2, 3,
  // 0, 0) on b = (4, 0, 0, 0) gives 8 / 16 = 0.5, so (2, 0, 0, 0).
  static Vector4 Project(Vector4 a, Vector4 b) {
    float sqr = Dot(b, b);
    if (sqr < Mathf::Epsilon) return zero();
    return b * (Dot(a, b) / sqr);
  }
  static Vector4 MoveTowards(Vector4 current, Vector4 target, float maxDistanceDelta) {
    Vector4 d = target - current;
    float sqDist = d.sqrMagnitude();
    // Returning target itself makes arrival exact and keeps a zero distance out of the division
    // below. The sign test is needed because squaring hides it: with target 10 away, a delta of 12
    // arrives (100 <= 144), while -12 must fall through and move 12 units away from target.
    if (sqDist == 0.0f || (maxDistanceDelta >= 0.0f && sqDist <= maxDistanceDelta * maxDistanceDelta)) return target;
    return current + d / std::sqrt(sqDist) * maxDistanceDelta;
  }
};

}  // namespace engine
