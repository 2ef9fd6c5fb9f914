// Matrix4x4 arithmetic, inversion and the standard constructors.
#include "engine/math/matrix4x4.h"

#include <cstdio>

namespace engine {

// The arguments are columns, not rows: four vectors typed out in reading order give the transpose
// of what the source seems to show.
Matrix4x4::Matrix4x4(Vector4 c0, Vector4 c1, Vector4 c2, Vector4 c3) {
  SetColumn(0, c0);
  SetColumn(1, c1);
  SetColumn(2, c2);
  SetColumn(3, c3);
}

Matrix4x4 Matrix4x4::identity() {
  Matrix4x4 r;
  // Only the diagonal is written, so the other cells must already be zero from the default
  // constructor.
  r(0, 0) = r(1, 1) = r(2, 2) = r(3, 3) = 1.0f;
  return r;
}

Vector4 Matrix4x4::GetColumn(int c) const { return {(*this)(0, c), (*this)(1, c), (*this)(2, c), (*this)(3, c)}; }
Vector4 Matrix4x4::GetRow(int r) const { return {(*this)(r, 0), (*this)(r, 1), (*this)(r, 2), (*this)(r, 3)}; }
void Matrix4x4::SetColumn(int c, Vector4 v) {
  (*this)(0, c) = v.x;
  (*this)(1, c) = v.y;
  (*this)(2, c) = v.z;
  (*this)(3, c) = v.w;
}
void Matrix4x4::SetRow(int r, Vector4 v) {
  (*this)(r, 0) = v.x;
  (*this)(r, 1) = v.y;
  (*this)(r, 2) = v.z;
  (*this)(r, 3) = v.w;
}

Vector3 Matrix4x4::MultiplyPoint(Vector3 p) const {
  const Matrix4x4& a = *this;
  Vector3 r{a(0, 0) * p.x + a(0, 1) * p.y + a(0, 2) * p.z + a(0, 3),
            a(1, 0) * p.x + a(1, 1) * p.y + a(1, 2) * p.z + a(1, 3),
            a(2, 0) * p.x + a(2, 1) * p.y + a(2, 2) * p.z + a(2, 3)};
  float w = a(3, 0) * p.x + a(3, 1) * p.y + a(3, 2) * p.z + a(3, 3);
  // Projection matrices give a w other than 1, and dividing by it applies the perspective. When w
  // is 0 the undivided result is returned instead of infinities.
  if (w != 0.0f) r /= w;
  return r;
}

// Skips the bottom row and the divide, so it matches MultiplyPoint only when that row is (0, 0, 0,
// 1), as TRS and Ortho produce. Use MultiplyPoint for Perspective matrices.
Vector3 Matrix4x4::MultiplyPoint3x4(Vector3 p) const {
  const Matrix4x4& a = *this;
  return {a(0, 0) * p.x + a(0, 1) * p.y + a(0, 2) * p.z + a(0, 3),
          a(1, 0) * p.x + a(1, 1) * p.y + a(1, 2) * p.z + a(1, 3),
          a(2, 0) * p.x + a(2, 1) * p.y + a(2, 2) * p.z + a(2, 3)};
}

// Leaves out column 3, so translation has no effect on a direction, while rotation and scale still
// apply. The result is not normalised.
Vector3 Matrix4x4::MultiplyVector(Vector3 v) const {
  const Matrix4x4& a = *this;
  return {a(0, 0) * v.x + a(0, 1) * v.y + a(0, 2) * v.z,
          a(1, 0) * v.x + a(1, 1) * v.y + a(1, 2) * v.z,
          a(2, 0) * v.x + a(2, 1) * v.y + a(2, 2) * v.z};
}

// With column vectors the right-hand matrix acts first: (a * b) * v equals a * (b * v). Sums go
// into a separate result, so a and b may be the same matrix.
Matrix4x4 operator*(const Matrix4x4& a, const Matrix4x4& b) {
  Matrix4x4 r;
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 4; ++col) {
      float s = 0.0f;
      for (int k = 0; k < 4; ++k) s += a(row, k) * b(k, col);
      r(row, col) = s;
    }
  return r;
}

// Keeps w and does not divide by it, unlike MultiplyPoint; a v.w of 1 includes the translation and
// 0 drops it.
Vector4 operator*(const Matrix4x4& a, Vector4 v) {
  return {a(0, 0) * v.x + a(0, 1) * v.y + a(0, 2) * v.z + a(0, 3) * v.w,
          a(1, 0) * v.x + a(1, 1) * v.y + a(1, 2) * v.z + a(1, 3) * v.w,
          a(2, 0) * v.x + a(2, 1) * v.y + a(2, 2) * v.z + a(2, 3) * v.w,
          a(3, 0) * v.x + a(3, 1) * v.y + a(3, 2) * v.z + a(3, 3) * v.w};
}

Matrix4x4 Matrix4x4::transpose() const {
  Matrix4x4 r;
  for (int row = 0; row < 4; ++row)
    for (int col = 0; col < 4; ++col) r(row, col) = (*this)(col, row);
  return r;
}

namespace {

// Cofactor expansion in double for accuracy; out receives the adjugate (column-major).
double Adjugate(const std::array<float, 16>& f, double out[16]) {
  // Widened before any product is formed, because the minors subtract nearly equal terms and float
  // would lose digits there.
  double m[16];
  for (int i = 0; i < 16; ++i) m[i] = f[static_cast<std::size_t>(i)];
  double* inv = out;
  inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
           m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
  // Each entry is a signed 3x3 minor taken from the transposed position: inv[4], at row 0 and
  // column 1, is what remains after removing row 1 and column 0, with its sign flipped. The signs
  // alternate like a chessboard, so an edit to one entry must keep both the index pattern and the
  // sign.
  inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
           m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
  inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
           m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
  inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
            m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
  inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
           m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
  inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
           m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
  inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
           m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
  inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
            m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
  inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
           m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
  inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
           m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
  inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
            m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
  inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
            m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
  inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
           m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
  inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
           m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
  inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
            m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
  inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
            m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
  // Row 0 of the adjugate times column 0 of the matrix gives the determinant, so the minors
  // computed above are reused.
  return m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
}

}  // namespace

// Computes the full adjugate and discards it, so calling this before inverse() does that work
// twice.
float Matrix4x4::determinant() const {
  double adj[16];
  return static_cast<float>(Adjugate(m, adj));
}

Matrix4x4 Matrix4x4::inverse() const {
  double adj[16];
  double det = Adjugate(m, adj);
  // A singular or non-finite matrix yields the zero matrix, which callers can test for. The
  // comparison is exact, so a nearly singular matrix still gets inverted and may have very large
  // entries.
  if (det == 0.0 || !std::isfinite(det)) return zero();
  Matrix4x4 r;
  // For Scale(2, 3, 4), adj[0] is 3 * 4 = 12 and det is 24, so the first cell becomes 0.5.
  for (int i = 0; i < 16; ++i) r.m[static_cast<std::size_t>(i)] = static_cast<float>(adj[i] / det);
  return r;
}

bool Matrix4x4::isIdentity() const { return *this == identity(); }

// Measures the lengths of the three axis columns, so signs are lost: Scale(-2, 1, 1) reports (2,
// 1, 1).
Vector3 Matrix4x4::lossyScale() const {
  return {Vector3{(*this)(0, 0), (*this)(1, 0), (*this)(2, 0)}.magnitude(),
          Vector3{(*this)(0, 1), (*this)(1, 1), (*this)(2, 1)}.magnitude(),
          Vector3{(*this)(0, 2), (*this)(1, 2), (*this)(2, 2)}.magnitude()};
}

// Rebuilds the rotation from the Z and Y axis columns alone. Column 0 is never read, so mirroring
// along X does not show in the result.
Quaternion Matrix4x4::rotation() const {
  Vector3 fwd{(*this)(0, 2), (*this)(1, 2), (*this)(2, 2)};
  Vector3 up{(*this)(0, 1), (*this)(1, 1), (*this)(2, 1)};
  return Quaternion::LookRotation(fwd, up);
}

// Each column is a local axis, scaled and then rotated, and column 3 holds the position. Points
// are therefore scaled first, rotated next and moved last: with scale 2, no rotation and pos (10,
// 0, 0), the point (1, 0, 0) lands at (12, 0, 0).
Matrix4x4 Matrix4x4::TRS(Vector3 pos, Quaternion q, Vector3 s) {
  Matrix4x4 r;
  Vector3 cx = q * Vector3{s.x, 0.0f, 0.0f};
  Vector3 cy = q * Vector3{0.0f, s.y, 0.0f};
  Vector3 cz = q * Vector3{0.0f, 0.0f, s.z};
  r.SetColumn(0, {cx.x, cx.y, cx.z, 0.0f});
  r.SetColumn(1, {cy.x, cy.y, cy.z, 0.0f});
  r.SetColumn(2, {cz.x, cz.y, cz.z, 0.0f});
  r.SetColumn(3, {pos.x, pos.y, pos.z, 1.0f});
  return r;
}

Matrix4x4 Matrix4x4::Translate(Vector3 v) { return TRS(v, Quaternion::identity(), Vector3::one()); }
Matrix4x4 Matrix4x4::Rotate(Quaternion q) { return TRS(Vector3::zero(), q, Vector3::one()); }
Matrix4x4 Matrix4x4::Scale(Vector3 v) { return TRS(Vector3::zero(), Quaternion::identity(), v); }

// Follows the OpenGL convention: the camera looks down -Z and depth runs from -1 at the near plane
// to 1 at the far plane. With planes 1 and 3, r(2, 2) is -2 and r(2, 3) is -3, so z = -3 gives 3,
// divided by w = 3. fovDeg is the vertical angle, since only the x scale is divided by aspect.
Matrix4x4 Matrix4x4::Perspective(float fovDeg, float aspect, float zNear, float zFar) {
  float tanHalf = std::tan(fovDeg * Mathf::Deg2Rad * 0.5f);
  // Each of these values would cause a division by zero or non-finite cells, so the caller gets
  // identity instead.
  if (tanHalf == 0.0f || aspect == 0.0f || zNear == zFar || !std::isfinite(tanHalf)) return identity();
  float cot = 1.0f / tanHalf;
  float depth = zNear - zFar;
  Matrix4x4 r;
  r(0, 0) = cot / aspect;
  r(1, 1) = cot;
  r(2, 2) = (zFar + zNear) / depth;
  r(2, 3) = 2.0f * zFar * zNear / depth;
  // Makes w equal to -z, the distance in front of the camera, which MultiplyPoint then divides by.
  r(3, 2) = -1.0f;
  return r;
}

// Maps the box to -1..1 on each axis, looking down -Z like Perspective, but w stays 1 and size
// does not change with depth. With left 0 and right 10, x = 10 gives 2 - 1 = 1.
Matrix4x4 Matrix4x4::Ortho(float left, float right, float bottom, float top, float zNear, float zFar) {
  if (left == right || bottom == top || zNear == zFar) return identity();
  Matrix4x4 r = identity();
  r(0, 0) = 2.0f / (right - left);
  r(1, 1) = 2.0f / (top - bottom);
  r(2, 2) = -2.0f / (zFar - zNear);
  r(0, 3) = -(right + left) / (right - left);
  r(1, 3) = -(top + bottom) / (top - bottom);
  r(2, 3) = -(zFar + zNear) / (zFar - zNear);
  return r;
}

// Places an object at from with its +Z axis towards to. This is a local-to-world matrix, not a
// view matrix; world-to-local needs inverse().
Matrix4x4 Matrix4x4::LookAt(Vector3 from, Vector3 to, Vector3 up) {
  return TRS(from, Quaternion::LookRotation(to - from, up), Vector3::one());
}

std::string Matrix4x4::ToString() const {
  std::string out;
  char buf[96];
  // Printed row by row with tabs between cells, so the translation appears in the last column;
  // every row ends in a newline, the final one included.
  for (int row = 0; row < 4; ++row) {
    std::snprintf(buf, sizeof buf, "%.5f\t%.5f\t%.5f\t%.5f\n", static_cast<double>((*this)(row, 0)),
                  static_cast<double>((*this)(row, 1)), static_cast<double>((*this)(row, 2)),
                  static_cast<double>((*this)(row, 3)));
    out += buf;
  }
  return out;
}

}  // namespace engine
