#pragma once
// Vector2: a 2D float vector (UI positions, stick input, 2D directions).
// == and != are approximate: two vectors are equal when their squared distance is below
// 1e-10 (a distance of 1e-5), so values that went through a little arithmetic still compare equal.
#include <cassert>
#include <string>

#include "engine/math/mathf.h"

namespace engine {

struct Vector2 {
  float x = 0.0f;
  float y = 0.0f;

  static constexpr float kEpsilon = 0.00001f;
  static constexpr float kEpsilonNormalSqrt = 1e-15f;
  static constexpr float kEqualSqrDistance = 1e-10f;

  constexpr Vector2() = default;
  constexpr Vector2(float x_, float y_) : x(x_), y(y_) {}

  static constexpr Vector2 zero() { return {0.0f, 0.0f}; }
  static constexpr Vector2 one() { return {1.0f, 1.0f}; }
  static constexpr Vector2 up() { return {0.0f, 1.0f}; }
  static constexpr Vector2 down() { return {0.0f, -1.0f}; }
  static constexpr Vector2 left() { return {-1.0f, 0.0f}; }
  static constexpr Vector2 right() { return {1.0f, 0.0f}; }
  static constexpr Vector2 positiveInfinity() { return {Mathf::Infinity, Mathf::Infinity}; }
  static constexpr Vector2 negativeInfinity() { return {Mathf::NegativeInfinity, Mathf::NegativeInfinity}; }

  float& operator[](int i) {
    assert(i >= 0 && i < 2 && "Vector2 index must be 0 or 1");
    return i == 0 ? x : y;
  }
  float operator[](int i) const {
    assert(i >= 0 && i < 2 && "Vector2 index must be 0 or 1");
    return i == 0 ? x : y;
  }
  void Set(float nx, float ny) { x = nx; y = ny; }

  float sqrMagnitude() const { return x * x + y * y; }
  float magnitude() const { return std::sqrt(x * x + y * y); }
  // Unit vector in the same direction, or zero when too short to have one.
  Vector2 normalized() const {
    float m = magnitude();
    return m > kEpsilon ? Vector2{x / m, y / m} : zero();
  }
  void Normalize() { *this = normalized(); }
  void Scale(Vector2 s) { x *= s.x; y *= s.y; }

  Vector2 operator-() const { return {-x, -y}; }
  Vector2& operator+=(Vector2 o) { x += o.x; y += o.y; return *this; }
  Vector2& operator-=(Vector2 o) { x -= o.x; y -= o.y; return *this; }
  Vector2& operator*=(float d) { x *= d; y *= d; return *this; }
  Vector2& operator/=(float d) { x /= d; y /= d; return *this; }
  friend Vector2 operator+(Vector2 a, Vector2 b) { return {a.x + b.x, a.y + b.y}; }
  friend Vector2 operator-(Vector2 a, Vector2 b) { return {a.x - b.x, a.y - b.y}; }
  // Component-wise product, as 2D engines allow for Vector2.
  friend Vector2 operator*(Vector2 a, Vector2 b) { return {a.x * b.x, a.y * b.y}; }
  friend Vector2 operator/(Vector2 a, Vector2 b) { return {a.x / b.x, a.y / b.y}; }
  friend Vector2 operator*(Vector2 a, float d) { return {a.x * d, a.y * d}; }
  friend Vector2 operator*(float d, Vector2 a) { return {a.x * d, a.y * d}; }
  friend Vector2 operator/(Vector2 a, float d) { return {a.x / d, a.y / d}; }
  friend bool operator==(Vector2 a, Vector2 b) { return (a - b).sqrMagnitude() < kEqualSqrDistance; }
  friend bool operator!=(Vector2 a, Vector2 b) { return !(a == b); }

  // "(x.xx, y.yy)", for logs.
  std::string ToString() const;

  static float Dot(Vector2 a, Vector2 b) { return a.x * b.x + a.y * b.y; }
  static float Distance(Vector2 a, Vector2 b) { return (a - b).magnitude(); }
  static float SqrDistance(Vector2 a, Vector2 b) { return (a - b).sqrMagnitude(); }
  static Vector2 Lerp(Vector2 a, Vector2 b, float t) { return LerpUnclamped(a, b, Mathf::Clamp01(t)); }
  static Vector2 LerpUnclamped(Vector2 a, Vector2 b, float t) { return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}; }
  static Vector2 Scale(Vector2 a, Vector2 b) { return {a.x * b.x, a.y * b.y}; }
  static Vector2 Min(Vector2 a, Vector2 b) { return {Mathf::Min(a.x, b.x), Mathf::Min(a.y, b.y)}; }
  static Vector2 Max(Vector2 a, Vector2 b) { return {Mathf::Max(a.x, b.x), Mathf::Max(a.y, b.y)}; }
  // Rotated 90 degrees counter-clockwise.
  static Vector2 Perpendicular(Vector2 d) { return {-d.y, d.x}; }
  static Vector2 Reflect(Vector2 inDirection, Vector2 inNormal) {
    float factor = -2.0f * Dot(inNormal, inDirection);
    return {factor * inNormal.x + inDirection.x, factor * inNormal.y + inDirection.y};
  }
  // Unsigned angle in degrees, 0..180; 0 when either vector is (nearly) zero.
  static float Angle(Vector2 from, Vector2 to) {
    float denominator = std::sqrt(from.sqrMagnitude() * to.sqrMagnitude());
    if (denominator < kEpsilonNormalSqrt) return 0.0f;
    float dot = Mathf::Clamp(Dot(from, to) / denominator, -1.0f, 1.0f);
    return std::acos(dot) * Mathf::Rad2Deg;
  }
  // Signed angle in degrees, positive counter-clockwise from `from` to `to`.
  static float SignedAngle(Vector2 from, Vector2 to) {
    float sign = Mathf::Sign(from.x * to.y - from.y * to.x);
    return Angle(from, to) * sign;
  }
  static Vector2 ClampMagnitude(Vector2 v, float maxLength) {
    float sqr = v.sqrMagnitude();
    if (sqr > maxLength * maxLength) {
      float m = std::sqrt(sqr);
      return {v.x / m * maxLength, v.y / m * maxLength};
    }
    return v;
  }
  static Vector2 MoveTowards(Vector2 current, Vector2 target, float maxDistanceDelta) {
    Vector2 d = target - current;
    float sqDist = d.sqrMagnitude();
    if (sqDist == 0.0f || (maxDistanceDelta >= 0.0f && sqDist <= maxDistanceDelta * maxDistanceDelta)) return target;
    float dist = std::sqrt(sqDist);
    return current + d / dist * maxDistanceDelta;
  }
  // Critically damped approach; never overshoots. Non-positive deltaTime leaves it unchanged.
  static Vector2 SmoothDamp(Vector2 current, Vector2 target, Vector2& currentVelocity, float smoothTime,
                            float maxSpeed, float deltaTime);
};

}  // namespace engine
