#pragma once
// Quaternion: rotations. Euler angles are degrees applied Z, then X, then Y (rotation = Y * X * Z),
// the convention game engines use for transforms. `a * b` rotates by b first, then by a.
// == is approximate: equal when |dot| of the two (unit) quaternions exceeds 1 - 1e-6, so q and -q
// (the same rotation) compare equal. A default-constructed Quaternion is the identity, not all zeros.
#include <string>

#include "engine/math/mathf.h"
#include "engine/math/vector3.h"

namespace engine {

struct Quaternion {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  float w = 1.0f;

  static constexpr float kEpsilon = 0.000001f;

  constexpr Quaternion() = default;
  constexpr Quaternion(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}

  static constexpr Quaternion identity() { return {0.0f, 0.0f, 0.0f, 1.0f}; }

  void Set(float nx, float ny, float nz, float nw) { x = nx; y = ny; z = nz; w = nw; }

  // Euler angles in degrees, each in [0, 360).
  Vector3 eulerAngles() const;
  void eulerAngles(Vector3 degrees) { *this = Euler(degrees); }
  Quaternion normalized() const { return Normalize(*this); }
  void Normalize() { *this = Normalize(*this); }
  // Angle in degrees (0..360) and unit axis; identity gives angle 0 and axis (1,0,0).
  void ToAngleAxis(float& angle, Vector3& axis) const;
  void SetLookRotation(Vector3 view, Vector3 up = Vector3::up()) { *this = LookRotation(view, up); }
  void SetFromToRotation(Vector3 from, Vector3 to) { *this = FromToRotation(from, to); }

  std::string ToString() const;

  friend Quaternion operator*(Quaternion l, Quaternion r) {
    return {l.w * r.x + l.x * r.w + l.y * r.z - l.z * r.y,
            l.w * r.y + l.y * r.w + l.z * r.x - l.x * r.z,
            l.w * r.z + l.z * r.w + l.x * r.y - l.y * r.x,
            l.w * r.w - l.x * r.x - l.y * r.y - l.z * r.z};
  }
  Quaternion& operator*=(Quaternion r) { return *this = *this * r; }
  // Rotates a point or direction.
  friend Vector3 operator*(Quaternion q, Vector3 p) {
    float x2 = q.x * 2.0f, y2 = q.y * 2.0f, z2 = q.z * 2.0f;
    float xx = q.x * x2, yy = q.y * y2, zz = q.z * z2;
    float xy = q.x * y2, xz = q.x * z2, yz = q.y * z2;
    float wx = q.w * x2, wy = q.w * y2, wz = q.w * z2;
    return {(1.0f - (yy + zz)) * p.x + (xy - wz) * p.y + (xz + wy) * p.z,
            (xy + wz) * p.x + (1.0f - (xx + zz)) * p.y + (yz - wx) * p.z,
            (xz - wy) * p.x + (yz + wx) * p.y + (1.0f - (xx + yy)) * p.z};
  }
  friend bool operator==(Quaternion a, Quaternion b) { return IsEqualUsingDot(Dot(a, b)); }
  friend bool operator!=(Quaternion a, Quaternion b) { return !(a == b); }

  static float Dot(Quaternion a, Quaternion b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }
  static bool IsEqualUsingDot(float dot) { return dot > 1.0f - kEpsilon || dot < -1.0f + kEpsilon; }
  // Angle in degrees between two rotations, 0..180.
  static float Angle(Quaternion a, Quaternion b) {
    float dot = Mathf::Min(std::fabs(Dot(a, b)), 1.0f);
    return IsEqualUsingDot(dot) ? 0.0f : std::acos(dot) * 2.0f * Mathf::Rad2Deg;
  }
  // Inverse rotation; for a unit quaternion this is the conjugate. Zero gives zero.
  static Quaternion Inverse(Quaternion q) {
    float n = Dot(q, q);
    if (n <= 0.0f) return {0.0f, 0.0f, 0.0f, 0.0f};
    return {-q.x / n, -q.y / n, -q.z / n, q.w / n};
  }
  // Unit length, or identity when too short to normalise.
  static Quaternion Normalize(Quaternion q) {
    float m = std::sqrt(Dot(q, q));
    if (m < Mathf::Epsilon || !std::isfinite(m)) return identity();
    return {q.x / m, q.y / m, q.z / m, q.w / m};
  }

  static Quaternion Euler(float xDeg, float yDeg, float zDeg);
  static Quaternion Euler(Vector3 degrees) { return Euler(degrees.x, degrees.y, degrees.z); }
  // Rotation of `angle` degrees around `axis` (normalised here); a zero axis gives identity.
  static Quaternion AngleAxis(float angle, Vector3 axis);
  // Rotation whose forward (+z) looks along `forward` with +y as close to `upwards` as possible.
  // A zero forward gives identity; an up parallel to forward falls back to the shortest turn.
  static Quaternion LookRotation(Vector3 forward, Vector3 upwards = Vector3::up());
  // Shortest rotation turning direction `from` onto direction `to`.
  static Quaternion FromToRotation(Vector3 from, Vector3 to);
  static Quaternion Slerp(Quaternion a, Quaternion b, float t) { return SlerpUnclamped(a, b, Mathf::Clamp01(t)); }
  static Quaternion SlerpUnclamped(Quaternion a, Quaternion b, float t);
  // Normalised linear blend along the shorter arc.
  static Quaternion Lerp(Quaternion a, Quaternion b, float t) { return LerpUnclamped(a, b, Mathf::Clamp01(t)); }
  static Quaternion LerpUnclamped(Quaternion a, Quaternion b, float t);
  // Turns `from` towards `to` by at most maxDegreesDelta (never past `to`).
  static Quaternion RotateTowards(Quaternion from, Quaternion to, float maxDegreesDelta);
};

}  // namespace engine
