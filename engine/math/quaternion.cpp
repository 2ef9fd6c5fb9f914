// Quaternion construction from angles and directions, Euler extraction and interpolation.
#include "engine/math/quaternion.h"

#include <cstdio>

namespace engine {

namespace {

// Quaternion of a rotation matrix given by its rows (m[row][col]), orthonormal.
Quaternion FromRotationMatrix(const double m[3][3]) {
  // The trace equals 4w² - 1, so a positive trace means w is large enough to divide by. The other
  // branches start from the largest diagonal entry, which marks the largest of x, y and z, and so
  // keep the divisor away from zero.
  double trace = m[0][0] + m[1][1] + m[2][2];
  double qx, qy, qz, qw;
  if (trace > 0.0) {
    // Here s is 1 / (4w). The identity matrix has trace 3, so s = 0.25 and w = 1.
    double s = 0.5 / std::sqrt(trace + 1.0);
    qw = 0.25 / s;
    qx = (m[2][1] - m[1][2]) * s;
    qy = (m[0][2] - m[2][0]) * s;
    qz = (m[1][0] - m[0][1]) * s;
  } else if (m[0][0] > m[1][1] && m[0][0] > m[2][2]) {
    // In this branch s is four times x. A half turn about x has diagonal (1, -1, -1), so s = 2 *
    // sqrt(4) = 4 and x = 1.
    double s = 2.0 * std::sqrt(1.0 + m[0][0] - m[1][1] - m[2][2]);
    qw = (m[2][1] - m[1][2]) / s;
    qx = 0.25 * s;
    qy = (m[0][1] + m[1][0]) / s;
    qz = (m[0][2] + m[2][0]) / s;
  } else if (m[1][1] > m[2][2]) {
    double s = 2.0 * std::sqrt(1.0 + m[1][1] - m[0][0] - m[2][2]);
    qw = (m[0][2] - m[2][0]) / s;
    qx = (m[0][1] + m[1][0]) / s;
    qy = 0.25 * s;
    qz = (m[1][2] + m[2][1]) / s;
  } else {
    double s = 2.0 * std::sqrt(1.0 + m[2][2] - m[0][0] - m[1][1]);
    qw = (m[1][0] - m[0][1]) / s;
    qx = (m[0][2] + m[2][0]) / s;
    qy = (m[1][2] + m[2][1]) / s;
    qz = 0.25 * s;
  }
  // Absorbs the rounding of the narrowing to float, and any small drift in the matrix axes.
  return Quaternion::Normalize(
      {static_cast<float>(qx), static_cast<float>(qy), static_cast<float>(qz), static_cast<float>(qw)});
}

// Degrees wrapped into [0, 360).
float WrapDegrees(double deg) {
  // fmod keeps the sign of its input, so -390 gives -30, and the next line turns that into 330.
  double r = std::fmod(deg, 360.0);
  if (r < 0.0) r += 360.0;
  float f = static_cast<float>(r);
  // A tiny negative angle such as -1e-9 becomes just under 360 in double but rounds to 360 in
  // float, which would break the half-open range.
  if (f >= 360.0f) f = 0.0f;
  return f == 0.0f ? 0.0f : f;  // no -0
}

}  // namespace

Quaternion Quaternion::AngleAxis(float angle, Vector3 axis) {
  float len = axis.magnitude();
  if (len < Vector3::kEpsilon) return identity();
  float half = angle * Mathf::Deg2Rad * 0.5f;
  // Dividing by the length here normalises the axis in passing: 90 degrees about (0, 0, 2) gives
  // (0, 0, 0.7071, 0.7071).
  float s = std::sin(half) / len;
  return {axis.x * s, axis.y * s, axis.z * s, std::cos(half)};
}

Quaternion Quaternion::Euler(float xDeg, float yDeg, float zDeg) {
  float hx = xDeg * Mathf::Deg2Rad * 0.5f;
  float hy = yDeg * Mathf::Deg2Rad * 0.5f;
  float hz = zDeg * Mathf::Deg2Rad * 0.5f;
  Quaternion qx{std::sin(hx), 0.0f, 0.0f, std::cos(hx)};
  Quaternion qy{0.0f, std::sin(hy), 0.0f, std::cos(hy)};
  Quaternion qz{0.0f, 0.0f, std::sin(hz), std::cos(hz)};
  // eulerAngles() takes apart this same product, so the order of the factors must change in both
  // places or the angles no longer round-trip.
  return qy * qx * qz;
}

Vector3 Quaternion::eulerAngles() const {
  // Rotation matrix of R = Ry * Rx * Rz: m12 = -sin(x), m02/m22 give y, m10/m11 give z.
  Quaternion q = Normalize(*this);
  double qx = q.x, qy = q.y, qz = q.z, qw = q.w;
  double m00 = 1.0 - 2.0 * (qy * qy + qz * qz);
  double m01 = 2.0 * (qx * qy - qw * qz);
  double m02 = 2.0 * (qx * qz + qw * qy);
  double m10 = 2.0 * (qx * qy + qw * qz);
  double m11 = 1.0 - 2.0 * (qx * qx + qz * qz);
  double m12 = 2.0 * (qy * qz - qw * qx);
  double m22 = 1.0 - 2.0 * (qx * qx + qy * qy);
  // Rounding can push the sine slightly beyond 1, where asin would return NaN.
  double sx = -m12;
  if (sx > 1.0) sx = 1.0;
  if (sx < -1.0) sx = -1.0;
  const double rad2deg = 180.0 / 3.14159265358979323846;
  double ax, ay, az;
  // The limit lies about 0.06 degrees from the pole. Away from it, both arguments of each atan2
  // carry the same positive factor cos(x), which cancels; at the pole they all shrink to zero and
  // hold no angle.
  if (std::fabs(sx) < 0.9999995) {
    ax = std::asin(sx);
    ay = std::atan2(m02, m22);
    az = std::atan2(m10, m11);
  } else {
    // Looking straight up or down: y and z turn about the same axis; put it all in y.
    ax = sx > 0.0 ? 3.14159265358979323846 / 2.0 : -3.14159265358979323846 / 2.0;
    // With x at +90 these entries are the sine and cosine of y - z, and at -90 of y + z. Euler(90,
    // 50, 20) therefore reads back as (90, 30, 0), the same rotation.
    ay = sx > 0.0 ? std::atan2(m01, m00) : std::atan2(-m01, m00);
    az = 0.0;
  }
  return {WrapDegrees(ax * rad2deg), WrapDegrees(ay * rad2deg), WrapDegrees(az * rad2deg)};
}

void Quaternion::ToAngleAxis(float& angle, Vector3& axis) const {
  Quaternion q = Normalize(*this);
  float cw = Mathf::Clamp(q.w, -1.0f, 1.0f);
  angle = 2.0f * std::acos(cw) * Mathf::Rad2Deg;
  // This is the sine of the half angle, the length of the vector part, so dividing by it leaves a
  // unit axis.
  float s = std::sqrt(Mathf::Max(0.0f, 1.0f - cw * cw));
  // No axis can be recovered here, so x is reported. The case covers w near 1 and also w near -1,
  // where the angle stays near 360 instead of being reset.
  if (s < 1e-6f) {
    axis = Vector3::right();
    if (angle < 1e-3f) angle = 0.0f;
  } else {
    axis = Vector3{q.x / s, q.y / s, q.z / s};
  }
}

Quaternion Quaternion::LookRotation(Vector3 forward, Vector3 upwards) {
  Vector3 f = forward.normalized();
  if (f.sqrMagnitude() == 0.0f) return identity();
  Vector3 r = Vector3::Cross(upwards, f);
  // The cross product vanishes when upwards is zero or parallel to f, which leaves no right axis
  // to build on.
  if (r.sqrMagnitude() < 1e-12f) return FromToRotation(Vector3::forward(), f);
  r.Normalize();
  // f and r are perpendicular unit vectors, so u already has unit length.
  Vector3 u = Vector3::Cross(f, r);
  // Columns are the rotated right, up and forward axes.
  const double m[3][3] = {{r.x, u.x, f.x}, {r.y, u.y, f.y}, {r.z, u.z, f.z}};
  return FromRotationMatrix(m);
}

Quaternion Quaternion::FromToRotation(Vector3 from, Vector3 to) {
  Vector3 a = from.normalized();
  Vector3 b = to.normalized();
  if (a.sqrMagnitude() == 0.0f || b.sqrMagnitude() == 0.0f) return identity();
  float d = Vector3::Dot(a, b);
  if (d >= 1.0f - kEpsilon) return identity();
  // For opposite directions the cross product of a and b gives no usable axis, so any
  // perpendicular one serves. Crossing with right fails only when a lies along x, and up covers
  // that case. AngleAxis normalises the result.
  if (d <= -1.0f + kEpsilon) {
    Vector3 axis = Vector3::Cross(a, Vector3::right());
    if (axis.sqrMagnitude() < 1e-6f) axis = Vector3::Cross(a, Vector3::up());
    return AngleAxis(180.0f, axis);
  }
  // s is twice the cosine of the half angle, so dividing the cross product by it leaves the sine
  // of the half angle. For a 90 degree turn d = 0, s = 1.4142, and both w and the vector length
  // come out as 0.7071.
  float s = std::sqrt((1.0f + d) * 2.0f);
  Vector3 c = Vector3::Cross(a, b) / s;
  return Normalize({c.x, c.y, c.z, s * 0.5f});
}

Quaternion Quaternion::SlerpUnclamped(Quaternion a, Quaternion b, float t) {
  a = Normalize(a);
  b = Normalize(b);
  float dot = Dot(a, b);
  // b and -b are the same rotation; flipping the sign makes the blend take the shorter arc.
  if (dot < 0.0f) {
    b = {-b.x, -b.y, -b.z, -b.w};
    dot = -dot;
  }
  float s0, s1;
  if (dot > 0.9995f) {
    // Nearly the same rotation: a normalised lerp is accurate and avoids dividing by ~0.
    s0 = 1.0f - t;
    s1 = t;
  } else {
    float theta = std::acos(Mathf::Clamp(dot, -1.0f, 1.0f));
    float sinTheta = std::sin(theta);
    // The weights keep the turning speed constant over t. A t outside 0..1 extrapolates along the
    // same arc.
    s0 = std::sin((1.0f - t) * theta) / sinTheta;
    s1 = std::sin(t * theta) / sinTheta;
  }
  return Normalize({a.x * s0 + b.x * s1, a.y * s0 + b.y * s1, a.z * s0 + b.z * s1, a.w * s0 + b.w * s1});
}

Quaternion Quaternion::LerpUnclamped(Quaternion a, Quaternion b, float t) {
  // The inputs are blended as they come, so quaternions of unequal length pull the result towards
  // the longer one.
  if (Dot(a, b) < 0.0f) b = {-b.x, -b.y, -b.z, -b.w};
  float s = 1.0f - t;
  return Normalize({a.x * s + b.x * t, a.y * s + b.y * t, a.z * s + b.z * t, a.w * s + b.w * t});
}

Quaternion Quaternion::RotateTowards(Quaternion from, Quaternion to, float maxDegreesDelta) {
  float angle = Angle(from, to);
  // Returning here also keeps the division below away from zero.
  if (angle == 0.0f) return to;
  // With 90 degrees to go and a step of 30, t is 1/3. Only the upper end is capped, so a negative
  // step turns away from `to`.
  return SlerpUnclamped(from, to, Mathf::Min(1.0f, maxDegreesDelta / angle));
}

std::string Quaternion::ToString() const {
  char buf[128];
  std::snprintf(buf, sizeof buf, "(%.5f, %.5f, %.5f, %.5f)", static_cast<double>(x), static_cast<double>(y),
                static_cast<double>(z), static_cast<double>(w));
  return buf;
}

}  // namespace engine
