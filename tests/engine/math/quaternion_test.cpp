/*
 * Checks rotations mainly by what they do to vectors and by whether two quaternions describe the
 * same turn, because q and -q are equal as rotations and several Euler triples can name one
 * orientation. Exact angles are compared only where the reported form is itself the contract. The
 * remaining cases cover degenerate input, such as zero axes, parallel or opposite directions and
 * zero-length quaternions, for which a definite result is still required.
 */
#include "engine/math/quaternion.h"

#include <gtest/gtest.h>

#include "test_support.h"

namespace engine {
namespace {

using engine::testing::Near;
using engine::testing::SameAngles;
using engine::testing::SameRotation;

struct EulerCase {
  Vector3 in;
  Vector3 expected;  // what eulerAngles reports: each in [0,360), pitch folded into [-90,90]
};

TEST(Quaternion, EulerRoundTripTable) {
  // Pitch beyond 90 is folded: 120 becomes 180 - 120 = 60, with yaw and roll each turned by 180.
  // Other angles just wrap, so -90 reads 270 and 725 reads 5.
  const EulerCase cases[] = {
      {{0, 0, 0}, {0, 0, 0}},          {{10, 20, 30}, {10, 20, 30}},     {{0, 90, 0}, {0, 90, 0}},
      {{0, -90, 0}, {0, 270, 0}},      {{-30, 200, 10}, {330, 200, 10}}, {{120, 0, 0}, {60, 180, 180}},
      {{45, 45, 45}, {45, 45, 45}},    {{270, 10, 0}, {270, 10, 0}},     {{0, 0, 725}, {0, 0, 5}},
      {{89, 0, 5}, {89, 0, 5}},        {{350, 359, 1}, {350, 359, 1}},
  };
  for (const auto& c : cases) {
    Quaternion q = Quaternion::Euler(c.in);
    Vector3 e = q.eulerAngles();
    EXPECT_TRUE(SameAngles(e, c.expected)) << "in " << c.in.ToString();
    for (int i = 0; i < 3; ++i) {
      EXPECT_GE(e[i], 0.0f);
      EXPECT_LT(e[i], 360.0f);
    }
    // Rebuilding from the reported angles must give the same turn even where the triple differs
    // from the input.
    EXPECT_TRUE(SameRotation(Quaternion::Euler(e), q)) << "in " << c.in.ToString();
  }
}

TEST(Quaternion, EulerGimbalLockStillReproducesTheRotation) {
  // At a pitch of 90 or -90, yaw and roll turn about the same line, so only their combination is
  // defined. The test therefore compares rotations rather than angles, with a looser tolerance.
  for (Vector3 in : {Vector3{90, 30, 20}, Vector3{-90, 10, 70}}) {
    Quaternion q = Quaternion::Euler(in);
    EXPECT_TRUE(SameRotation(Quaternion::Euler(q.eulerAngles()), q, 1e-3f)) << in.ToString();
  }
}

TEST(Quaternion, EulerAppliesZThenXThenY) {
  // z turns right to up; y then leaves up alone.
  EXPECT_TRUE(Near(Quaternion::Euler(0, 90, 90) * Vector3::right(), Vector3::up()));
  // x tips up to forward; y then turns forward to right.
  EXPECT_TRUE(Near(Quaternion::Euler(90, 90, 0) * Vector3::up(), Vector3::right()));
  EXPECT_TRUE(Near(Quaternion::Euler(0, 90, 0) * Vector3::forward(), Vector3::right()));
  EXPECT_TRUE(Near(Quaternion::Euler(90, 0, 0) * Vector3::forward(), Vector3::down()));
  // In a product the right factor acts first, so z is written last.
  EXPECT_TRUE(SameRotation(Quaternion::Euler(10, 20, 30),
                           Quaternion::Euler(0, 20, 0) * Quaternion::Euler(10, 0, 0) * Quaternion::Euler(0, 0, 30)));
}

TEST(Quaternion, AngleAxisAndBack) {
  EXPECT_TRUE(Near(Quaternion::AngleAxis(90, Vector3::up()) * Vector3::forward(), Vector3::right()));
  EXPECT_TRUE(SameRotation(Quaternion::AngleAxis(30, Vector3::zero()), Quaternion::identity()));
  Vector3 axis = Vector3(1, 2, 3).normalized();
  float angle = 0;
  Vector3 outAxis;
  // The axis is four times unit length and must be normalized inside; otherwise the angle and axis
  // read back would be off.
  Quaternion::AngleAxis(73, axis * 4.0f).ToAngleAxis(angle, outAxis);
  EXPECT_NEAR(angle, 73, 1e-3);
  EXPECT_TRUE(Near(outAxis, axis));
  // No turn means no natural axis, so right is the agreed answer together with angle 0.
  Quaternion::identity().ToAngleAxis(angle, outAxis);
  EXPECT_FLOAT_EQ(angle, 0);
  EXPECT_EQ(outAxis, Vector3::right());
}

TEST(Quaternion, LookRotation) {
  EXPECT_TRUE(SameRotation(Quaternion::LookRotation(Vector3::right()), Quaternion::Euler(0, 90, 0)));
  EXPECT_TRUE(SameRotation(Quaternion::LookRotation(Vector3::forward()), Quaternion::identity()));
  // Looking straight up, the default up hint would be parallel to forward; back supplies the
  // missing roll and matches a pitch of -90.
  EXPECT_TRUE(SameRotation(Quaternion::LookRotation(Vector3::up(), Vector3::back()), Quaternion::Euler(-90, 0, 0)));
  EXPECT_TRUE(SameRotation(Quaternion::LookRotation(Vector3::back()), Quaternion::Euler(0, 180, 0)));
  EXPECT_TRUE(SameRotation(Quaternion::LookRotation(Vector3::forward(), Vector3::right()), Quaternion::Euler(0, 0, -90)));
  for (Vector3 f : {Vector3{1, 2, 3}, Vector3{-4, 0.5f, 1}, Vector3{0, -1, 0.2f}}) {
    Quaternion q = Quaternion::LookRotation(f);
    EXPECT_TRUE(Near(q * Vector3::forward(), f.normalized())) << f.ToString();
    Vector3 up = q * Vector3::up();
    // The up vector must stay perpendicular to the view direction, while the next check keeps it
    // from flipping upside down.
    EXPECT_NEAR(Vector3::Dot(up, f.normalized()), 0, 1e-5);
    EXPECT_GT(up.y, 0.0f);  // as upright as it can be
  }
  // Degenerate input: zero forward gives identity, up parallel to forward still faces forward.
  EXPECT_TRUE(SameRotation(Quaternion::LookRotation(Vector3::zero()), Quaternion::identity()));
  EXPECT_TRUE(Near(Quaternion::LookRotation(Vector3::up(), Vector3::up()) * Vector3::forward(), Vector3::up()));
}

TEST(Quaternion, FromToRotation) {
  // Lengths are ignored, as (0,0,3) shows. The last two pairs are opposite, so their cross product
  // is zero and gives no axis; any half turn about a perpendicular axis passes, since only the
  // image of from is checked.
  for (auto [from, to] : {std::pair{Vector3{1, 0, 0}, Vector3{0, 0, 3}}, std::pair{Vector3{1, 2, 3}, Vector3{-2, 1, 0.5f}},
                          std::pair{Vector3{0, 1, 0}, Vector3{0, -2, 0}}, std::pair{Vector3{1, 0, 0}, Vector3{-1, 0, 0}}}) {
    Quaternion q = Quaternion::FromToRotation(from, to);
    EXPECT_TRUE(Near(q * from.normalized(), to.normalized())) << from.ToString() << " -> " << to.ToString();
  }
  EXPECT_TRUE(SameRotation(Quaternion::FromToRotation(Vector3::up(), Vector3::up() * 2.0f), Quaternion::identity()));
}

TEST(Quaternion, SlerpAndLerp) {
  Quaternion a = Quaternion::identity(), b = Quaternion::Euler(0, 90, 0);
  EXPECT_TRUE(SameRotation(Quaternion::Slerp(a, b, 0.5f), Quaternion::Euler(0, 45, 0)));
  EXPECT_TRUE(SameRotation(Quaternion::Slerp(a, b, 0.25f), Quaternion::Euler(0, 22.5f, 0)));
  EXPECT_TRUE(SameRotation(Quaternion::Slerp(a, b, 2.0f), b));
  EXPECT_TRUE(SameRotation(Quaternion::SlerpUnclamped(a, b, 2.0f), Quaternion::Euler(0, 180, 0)));
  EXPECT_TRUE(SameRotation(Quaternion::Lerp(a, b, 0.5f), Quaternion::Euler(0, 45, 0)));
  // Takes the short way even when the inputs sit on opposite hemispheres.
  Quaternion nb{-b.x, -b.y, -b.z, -b.w};
  // The dot product of a and nb is about -0.707. Without negating one input, halfway would be -135
  // degrees instead of 45.
  EXPECT_TRUE(SameRotation(Quaternion::Slerp(a, nb, 0.5f), Quaternion::Euler(0, 45, 0)));
  // The angle between equal inputs is 0, so weights divided by its sine need a separate path.
  EXPECT_TRUE(SameRotation(Quaternion::Slerp(b, b, 0.3f), b));
}

TEST(Quaternion, RotateTowardsClampsToStep) {
  Quaternion from = Quaternion::identity(), to = Quaternion::Euler(0, 90, 0);
  Quaternion step = Quaternion::RotateTowards(from, to, 30);
  EXPECT_TRUE(SameRotation(step, Quaternion::Euler(0, 30, 0)));
  EXPECT_NEAR(Quaternion::Angle(from, step), 30, 1e-2);
  // Only 90 degrees separate the two, so a step of 200 stops at the target instead of passing it.
  EXPECT_TRUE(SameRotation(Quaternion::RotateTowards(from, to, 200), to));
  EXPECT_TRUE(SameRotation(Quaternion::RotateTowards(to, to, 5), to));
}

TEST(Quaternion, InverseComposeAndCompare) {
  Quaternion q = Quaternion::Euler(12, -40, 77), r = Quaternion::Euler(-5, 100, 3);
  Vector3 p{1, -2, 3};
  EXPECT_TRUE(SameRotation(q * Quaternion::Inverse(q), Quaternion::identity()));
  EXPECT_TRUE(Near(Quaternion::Inverse(q) * (q * p), p));
  // The combined rotation applies r first, then q.
  EXPECT_TRUE(Near((q * r) * p, q * (r * p)));
  EXPECT_NEAR(Quaternion::Angle(Quaternion::Euler(0, 10, 0), Quaternion::Euler(0, 50, 0)), 40, 1e-2);
  // The extra parentheses keep the macro from splitting the braced list at its commas.
  EXPECT_EQ(q, (Quaternion{-q.x, -q.y, -q.z, -q.w}));  // same rotation
  EXPECT_NE(q, r);
  EXPECT_TRUE(SameRotation(Quaternion::Normalize({0, 0, 0, 0}), Quaternion::identity()));
  // The squared length is 1 + 4 + 9 + 16 = 30, and normalizing a second time must change nothing.
  EXPECT_NEAR(Quaternion::Normalize({1, 2, 3, 4}).normalized().x, 1 / std::sqrt(30.0f), 1e-6);
  EXPECT_EQ(Quaternion(), Quaternion::identity());
}

}  // namespace
}  // namespace engine
