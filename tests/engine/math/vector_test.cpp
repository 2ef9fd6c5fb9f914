/*
 * Checks vector arithmetic, angles, projections, stepping and smoothing against values worked out
 * by hand. Most cases compare with EXPECT_EQ and so lean on the vectors' own tolerant equality,
 * which the first test pins down. Results that pass through trigonometry or many steps use Near or
 * EXPECT_NEAR with a wider margin. The cases share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include "engine/math/vector2.h"
#include "engine/math/vector3.h"
#include "engine/math/vector4.h"
#include "test_support.h"

namespace engine {
namespace {

using engine::testing::Near;

// The cut-off lies between a difference of about 1e-6, which still counts as equal, and 1e-4,
// which does not. Loosening it would weaken every EXPECT_EQ on vectors below.
TEST(Vector, EqualityToleratesTinyErrorsOnly) {
  EXPECT_EQ(Vector3(1, 2, 3), Vector3(1, 2, 3.000001f));
  EXPECT_NE(Vector3(1, 2, 3), Vector3(1, 2, 3.0001f));
  EXPECT_EQ(Vector2(1, 2), Vector2(1.000001f, 2));
  EXPECT_NE(Vector4(0, 0, 0, 1), Vector4(0, 0, 0, 1.001f));
}

TEST(Vector, BasicsAndConversions) {
  EXPECT_EQ(Vector3::Cross(Vector3::right(), Vector3::up()), Vector3::forward());
  EXPECT_FLOAT_EQ(Vector3::Dot({1, 2, 3}, {4, 5, 6}), 32);
  EXPECT_FLOAT_EQ(Vector3(3, 4, 0).magnitude(), 5);
  // A vector this short has no usable direction, so it normalizes to zero and not to (0, 0, 1).
  EXPECT_EQ(Vector3(0, 0, 1e-7f).normalized(), Vector3::zero());
  EXPECT_EQ(Vector3(0, 3, 4).normalized(), Vector3(0, 0.6f, 0.8f));
  EXPECT_EQ(Vector3::Scale({1, 2, 3}, {2, 3, 4}), Vector3(2, 6, 12));
  EXPECT_EQ(-Vector3(1, -2, 3), Vector3(-1, 2, -3));
  Vector3 v{1, 2, 3};
  v[1] = 7;
  EXPECT_FLOAT_EQ(v.y, 7);
  // Conversions drop the components that do not fit and fill new ones with 0, including w.
  Vector2 flat = Vector3{1, 2, 3};
  Vector3 wide = Vector2{4, 5};
  EXPECT_EQ(flat, Vector2(1, 2));
  EXPECT_EQ(wide, Vector3(4, 5, 0));
  Vector4 v4 = Vector3{1, 2, 3};
  EXPECT_EQ(v4, Vector4(1, 2, 3, 0));
  EXPECT_EQ(static_cast<Vector3>(Vector4(1, 2, 3, 4)), Vector3(1, 2, 3));
  EXPECT_EQ(Vector3(1, 2, 3).ToString(), "(1.00, 2.00, 3.00)");
}

TEST(Vector, AnglesAreUnsignedOrSignedByAxis) {
  EXPECT_NEAR(Vector3::Angle(Vector3::right(), Vector3::forward()), 90, 1e-4);
  EXPECT_NEAR(Vector3::Angle({1, 0, 0}, {-1, 0, 0}), 180, 1e-4);
  // A zero vector has no direction; the expected angle is 0, where dividing by its length would
  // give NaN.
  EXPECT_FLOAT_EQ(Vector3::Angle(Vector3::zero(), Vector3::up()), 0);
  // Turning right (x) to forward (z) is a turn about -y in a left-handed frame.
  EXPECT_NEAR(Vector3::SignedAngle(Vector3::right(), Vector3::forward(), Vector3::up()), -90, 1e-4);
  EXPECT_NEAR(Vector3::SignedAngle(Vector3::forward(), Vector3::right(), Vector3::up()), 90, 1e-4);
  // In 2D a counter-clockwise turn is positive.
  EXPECT_NEAR(Vector2::SignedAngle(Vector2::right(), Vector2::up()), 90, 1e-4);
  EXPECT_NEAR(Vector2::SignedAngle(Vector2::up(), Vector2::right()), -90, 1e-4);
}

TEST(Vector, ProjectionsAndReflection) {
  // The axis need not be a unit vector: the dot product 8 over the squared length 4 gives 2, and 2
  // * (0, 2, 0) is (0, 4, 0).
  EXPECT_EQ(Vector3::Project({3, 4, 5}, {0, 2, 0}), Vector3(0, 4, 0));
  // With a zero axis there is nothing to project on, so Project gives zero and ProjectOnPlane
  // returns its input unchanged.
  EXPECT_EQ(Vector3::Project({3, 4, 5}, Vector3::zero()), Vector3::zero());
  EXPECT_EQ(Vector3::ProjectOnPlane({3, 4, 5}, {0, 2, 0}), Vector3(3, 0, 5));
  EXPECT_EQ(Vector3::ProjectOnPlane({3, 4, 5}, Vector3::zero()), Vector3(3, 4, 5));
  EXPECT_EQ(Vector3::Reflect({1, -1, 0}, Vector3::up()), Vector3(1, 1, 0));
  EXPECT_EQ(Vector2::Reflect({1, -1}, Vector2::up()), Vector2(1, 1));
  EXPECT_EQ(Vector3::ClampMagnitude({0, 0, 10}, 2), Vector3(0, 0, 2));
  EXPECT_EQ(Vector3::ClampMagnitude({0, 0, 1}, 2), Vector3(0, 0, 1));
  EXPECT_EQ(Vector3::Min({1, 5, 3}, {2, 4, 6}), Vector3(1, 4, 3));
  EXPECT_EQ(Vector3::Max({1, 5, 3}, {2, 4, 6}), Vector3(2, 5, 6));
  // Lerp clamps t = 1.5 to 1 and stops at the end point; LerpUnclamped carries on to 1.5 times the
  // way.
  EXPECT_EQ(Vector3::Lerp({0, 0, 0}, {10, 20, 30}, 1.5f), Vector3(10, 20, 30));
  EXPECT_EQ(Vector3::LerpUnclamped({0, 0, 0}, {10, 20, 30}, 1.5f), Vector3(15, 30, 45));
}

TEST(Vector, MoveTowardsNeverPassesTarget) {
  EXPECT_EQ(Vector3::MoveTowards({0, 0, 0}, {10, 0, 0}, 3), Vector3(3, 0, 0));
  // Only 1 is left and the step is 3, so the result is the target itself and not 12.
  EXPECT_EQ(Vector3::MoveTowards({9, 0, 0}, {10, 0, 0}, 3), Vector3(10, 0, 0));
  EXPECT_EQ(Vector3::MoveTowards({1, 1, 1}, {1, 1, 1}, 3), Vector3(1, 1, 1));
  EXPECT_EQ(Vector2::MoveTowards({0, 0}, {0, 10}, 4), Vector2(0, 4));
}

TEST(Vector, RotateTowardsClampsAngleAndLength) {
  const float quarter = Mathf::PI / 4;
  // 45 degrees of the 90 towards forward, length 1 -> 2 of the way to 5.
  Vector3 r = Vector3::RotateTowards({1, 0, 0}, {0, 0, 5}, quarter, 1.0f);
  // Both budgets run out half-way through the turn: the direction is 45 degrees between x and z,
  // the length 1 + 1 = 2.
  EXPECT_TRUE(Near(r, Vector3(1, 0, 1).normalized() * 2.0f));
  // Enough budget: lands exactly on the target.
  EXPECT_TRUE(Near(Vector3::RotateTowards({1, 0, 0}, {0, 0, 5}, 10.0f, 10.0f), {0, 0, 5}));
  // Opposite directions still turn by the budget.
  Vector3 o = Vector3::RotateTowards({1, 0, 0}, {-1, 0, 0}, quarter, 0.0f);
  // Opposite vectors have a zero cross product and so no unique turning axis. Only the angle and
  // length are checked, not the side it turns to.
  EXPECT_NEAR(Vector3::Angle(o, {1, 0, 0}), 45.0f, 1e-3f);
  EXPECT_NEAR(o.magnitude(), 1.0f, 1e-5f);
  // Same direction: only the length moves.
  EXPECT_TRUE(Near(Vector3::RotateTowards({0, 2, 0}, {0, 5, 0}, 1.0f, 1.0f), {0, 3, 0}));
}

TEST(Vector, SmoothDampConvergesWithoutOvershootAndHonoursMaxSpeed) {
  Vector3 target{10, -4, 2};
  Vector3 x{}, v{};
  const float dt = 1.0f / 50.0f;
  float prevDist = Vector3::Distance(x, target);
  // 500 steps of 0.02 s are 10 s, forty times the smoothing time, which leaves ample time to
  // settle.
  for (int i = 0; i < 500; ++i) {
    Vector3 before = x;
    x = Vector3::SmoothDamp(x, target, v, 0.25f, 20.0f, dt);
    // The cap of 20 allows 0.4 per step; the 1% is slack for rounding.
    ASSERT_LE(Vector3::Distance(before, x), 20.0f * dt * 1.01f) << "speed cap at step " << i;
    float d = Vector3::Distance(x, target);
    ASSERT_LE(d, prevDist + 1e-5f) << "moved away at step " << i;
    // The start is the origin, so this dot product turns negative once x crosses the plane through
    // the target at right angles to the line of travel.
    ASSERT_GE(Vector3::Dot(target - x, target), -1e-4f) << "passed the target at step " << i;
    prevDist = d;
  }
  EXPECT_TRUE(Near(x, target, 1e-3f));
  Vector2 y{}, w{};
  for (int i = 0; i < 500; ++i) y = Vector2::SmoothDamp(y, {3, 4}, w, 0.2f, Mathf::Infinity, dt);
  EXPECT_NEAR(Vector2::Distance(y, {3, 4}), 0, 1e-3f);
  Vector3 still{1, 1, 1}, sv{};
  // With no time passed the position must stay put, although a speed worked out as distance over
  // time would divide by zero.
  EXPECT_EQ(Vector3::SmoothDamp(still, target, sv, 0.3f, Mathf::Infinity, 0.0f), still);
}

TEST(Vector, OrthoNormalizeGivesPerpendicularUnitPair) {
  Vector3 n{0, 3, 0}, t{1, 1, 0};
  // Both arguments are changed in place. Taking the up part (0, 1, 0) out of t = (1, 1, 0) leaves
  // (1, 0, 0).
  Vector3::OrthoNormalize(n, t);
  EXPECT_EQ(n, Vector3::up());
  EXPECT_EQ(t, Vector3::right());
  // Here t2 is parallel to n2, so nothing remains once that part is removed. Any perpendicular
  // unit vector will do, hence no exact value is expected.
  Vector3 n2{0, 1, 0}, t2{0, 2, 0};
  Vector3::OrthoNormalize(n2, t2);
  EXPECT_NEAR(Vector3::Dot(n2, t2), 0, 1e-6);
  EXPECT_NEAR(t2.magnitude(), 1, 1e-6);
}

}  // namespace
}  // namespace engine
