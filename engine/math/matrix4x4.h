#pragma once
// Matrix4x4: column-major 4x4 float matrix for transforms and camera projection. Element (row, col)
// lives at m[col * 4 + row]; vectors are columns, so `a * b` applies b first.
// Projections follow the OpenGL clip convention (z in [-1, 1], camera looks down -z in view space).
#include <array>
#include <string>

#include "engine/math/quaternion.h"
#include "engine/math/vector3.h"
#include "engine/math/vector4.h"

namespace engine {

struct Matrix4x4 {
  std::array<float, 16> m{};  // column-major, zero by default

  constexpr Matrix4x4() = default;
  // Builds from four columns.
  Matrix4x4(Vector4 c0, Vector4 c1, Vector4 c2, Vector4 c3);

  static Matrix4x4 identity();
  static Matrix4x4 zero() { return {}; }

  float& operator()(int row, int col) { return m[static_cast<std::size_t>(col * 4 + row)]; }
  float operator()(int row, int col) const { return m[static_cast<std::size_t>(col * 4 + row)]; }
  // Flat column-major index 0..15.
  float& operator[](int i) { return m[static_cast<std::size_t>(i)]; }
  float operator[](int i) const { return m[static_cast<std::size_t>(i)]; }

  Vector4 GetColumn(int col) const;
  Vector4 GetRow(int row) const;
  void SetColumn(int col, Vector4 v);
  void SetRow(int row, Vector4 v);
  Vector3 GetPosition() const { return {(*this)(0, 3), (*this)(1, 3), (*this)(2, 3)}; }

  // Full projective transform of a point (divides by w; w == 0 leaves the point undivided).
  Vector3 MultiplyPoint(Vector3 p) const;
  // Affine transform of a point (ignores the bottom row).
  Vector3 MultiplyPoint3x4(Vector3 p) const;
  // Transforms a direction (no translation).
  Vector3 MultiplyVector(Vector3 v) const;

  // General inverse; a singular matrix gives the zero matrix.
  Matrix4x4 inverse() const;
  Matrix4x4 transpose() const;
  float determinant() const;
  bool isIdentity() const;
  // Rotation and scale of a TRS matrix (scale is always positive here; mirrored axes fold into rotation).
  Quaternion rotation() const;
  Vector3 lossyScale() const;

  friend Matrix4x4 operator*(const Matrix4x4& a, const Matrix4x4& b);
  friend Vector4 operator*(const Matrix4x4& a, Vector4 v);
  // Exact element comparison.
  friend bool operator==(const Matrix4x4& a, const Matrix4x4& b) { return a.m == b.m; }
  friend bool operator!=(const Matrix4x4& a, const Matrix4x4& b) { return !(a == b); }

  std::string ToString() const;

  static Matrix4x4 TRS(Vector3 pos, Quaternion q, Vector3 s);
  static Matrix4x4 Translate(Vector3 v);
  static Matrix4x4 Rotate(Quaternion q);
  static Matrix4x4 Scale(Vector3 v);
  static Matrix4x4 Inverse(const Matrix4x4& a) { return a.inverse(); }
  static Matrix4x4 Transpose(const Matrix4x4& a) { return a.transpose(); }
  // Perspective projection; fov is the vertical field of view in degrees. Degenerate input
  // (fov, aspect or depth range of zero) gives identity instead of infinities.
  static Matrix4x4 Perspective(float fovDeg, float aspect, float zNear, float zFar);
  static Matrix4x4 Ortho(float left, float right, float bottom, float top, float zNear, float zFar);
  // Object-to-world matrix placed at `from` and facing `to` (+z towards the target), like a camera
  // transform; invert it for a view matrix.
  static Matrix4x4 LookAt(Vector3 from, Vector3 to, Vector3 up);
};

}  // namespace engine
