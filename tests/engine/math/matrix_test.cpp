/*
 * Checks 4x4 transforms by pushing known points and directions through them and comparing with
 * hand-computed positions. Building, inverting and decomposing are tested against each other, so a
 * change of storage order or multiplication order shows up in several tests. Projection results
 * are checked after the perspective divide, where the visible volume spans -1 to 1 on each axis.
 */
#include "engine/math/matrix4x4.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace engine {
namespace {

using engine::testing::Near;
using engine::testing::SameRotation;

bool NearMatrix(const Matrix4x4& a, const Matrix4x4& b, float tol = 1e-4f) {
  for (int i = 0; i < 16; ++i)
    if (std::fabs(a[i] - b[i]) > tol) return false;
  return true;
}

TEST(Matrix4x4, TrsMapsPointsAndVectorsByHand) {
  Matrix4x4 m = Matrix4x4::TRS({1, 2, 3}, Quaternion::Euler(0, 90, 0), {2, 2, 2});
  // (1,0,0) scaled to (2,0,0), turned to (0,0,-2), moved by (1,2,3).
  EXPECT_TRUE(Near(m.MultiplyPoint({1, 0, 0}), {1, 2, 1}));
  EXPECT_TRUE(Near(m.MultiplyPoint3x4({1, 0, 0}), {1, 2, 1}));
  EXPECT_TRUE(Near(m.MultiplyVector({1, 0, 0}), {0, 0, -2}));
  EXPECT_TRUE(Near(m.GetPosition(), {1, 2, 3}));
  EXPECT_FLOAT_EQ(m(1, 3), 2.0f);  // (row, column): translation sits in column 3
  EXPECT_FLOAT_EQ(m[13], 2.0f);    // column-major storage
  // The rightmost factor acts first, so points are scaled, then rotated, then translated.
  EXPECT_TRUE(NearMatrix(m, Matrix4x4::Translate({1, 2, 3}) * Matrix4x4::Rotate(Quaternion::Euler(0, 90, 0)) *
                                Matrix4x4::Scale({2, 2, 2})));
}

TEST(Matrix4x4, InverseUndoesTrs) {
  Matrix4x4 m = Matrix4x4::TRS({1, -2, 3}, Quaternion::Euler(10, 20, 30), {2, 3, 0.5f});
  Matrix4x4 inv = m.inverse();
  EXPECT_TRUE(NearMatrix(m * inv, Matrix4x4::identity()));
  EXPECT_TRUE(NearMatrix(inv * m, Matrix4x4::identity()));
  for (Vector3 p : {Vector3{0, 0, 0}, Vector3{5, -1, 2}, Vector3{-3, 7, 11}})
    EXPECT_TRUE(Near(inv.MultiplyPoint(m.MultiplyPoint(p)), p, 1e-3f));
  // A zero scale on one axis makes the determinant 0, so no inverse exists and the zero matrix is
  // returned.
  EXPECT_EQ(Matrix4x4::Scale({0, 1, 1}).inverse(), Matrix4x4::zero());  // singular
  EXPECT_NEAR(Matrix4x4::Scale({2, 3, 4}).determinant(), 24.0f, 1e-5);
}

TEST(Matrix4x4, TransposeDecomposeAndRows) {
  Matrix4x4 m = Matrix4x4::TRS({4, 5, 6}, Quaternion::Euler(30, 40, 50), {1, 2, 3});
  EXPECT_EQ(m.transpose().transpose(), m);
  EXPECT_FLOAT_EQ(m.transpose()(3, 0), m(0, 3));
  EXPECT_TRUE(Near(m.lossyScale(), {1, 2, 3}));
  // The matrix columns have lengths 1, 2 and 3, so scale has to be removed before a rotation can
  // be read from them.
  EXPECT_TRUE(SameRotation(m.rotation(), Quaternion::Euler(30, 40, 50)));
  Matrix4x4 r;
  r.SetRow(2, {1, 2, 3, 4});
  EXPECT_EQ(r.GetRow(2), Vector4(1, 2, 3, 4));
  // Column 1 holds only the 2 from row 2, which relies on a new matrix starting with zeros there.
  EXPECT_EQ(r.GetColumn(1), Vector4(0, 0, 2, 0));
  EXPECT_TRUE(Matrix4x4::identity().isIdentity());
  Vector4 h = Matrix4x4::Translate({1, 2, 3}) * Vector4(1, 1, 1, 1);
  EXPECT_EQ(h, Vector4(2, 3, 4, 1));
}

TEST(Matrix4x4, ProjectionsMapTheFrustumToClipSpace) {
  Matrix4x4 p = Matrix4x4::Perspective(90, 2.0f, 1.0f, 100.0f);
  // The camera looks down -z: the near plane at z = -1 maps to -1 and the far plane at z = -100 to
  // 1.
  EXPECT_NEAR(p.MultiplyPoint({0, 0, -1}).z, -1.0f, 1e-5);
  EXPECT_NEAR(p.MultiplyPoint({0, 0, -100}).z, 1.0f, 1e-4);
  // 90 degrees vertical: the top edge at depth d is y = d; aspect 2 makes the right edge x = 2d.
  EXPECT_TRUE(Near(p.MultiplyPoint({20, 10, -10}), {1, 1, p.MultiplyPoint({0, 0, -10}).z}));
  EXPECT_EQ(Matrix4x4::Perspective(60, 0.0f, 1, 10), Matrix4x4::identity());
  Matrix4x4 o = Matrix4x4::Ortho(-4, 4, -2, 2, 0.1f, 10);
  EXPECT_TRUE(Near(o.MultiplyPoint({4, 2, -10}), {1, 1, 1}));
  EXPECT_TRUE(Near(o.MultiplyPoint({-4, -2, -0.1f}), {-1, -1, -1}));
}

TEST(Matrix4x4, LookAtPlacesAndAims) {
  // This is an object-to-world placement, not a view matrix: the local origin lands on the eye
  // position.
  Matrix4x4 m = Matrix4x4::LookAt({0, 5, -10}, {0, 5, 0}, Vector3::up());
  EXPECT_TRUE(Near(m.MultiplyPoint(Vector3::zero()), {0, 5, -10}));
  EXPECT_TRUE(Near(m.MultiplyVector(Vector3::forward()), Vector3::forward()));
  Matrix4x4 side = Matrix4x4::LookAt({0, 0, 0}, {3, 0, 0}, Vector3::up());
  EXPECT_TRUE(Near(side.MultiplyPoint({0, 0, 3}), {3, 0, 0}));
}

}  // namespace
}  // namespace engine
