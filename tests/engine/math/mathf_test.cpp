/*
 * Checks the scalar math helpers against hand-worked numbers, mostly from small tables of inputs
 * and expected results. The cases concentrate on edges: reversed or equal ends, negative input,
 * wrap points, and values too large for an int. The damping tests instead run a simulation,
 * feeding each returned position and the velocity held by reference back into the next call.
 */
#include "engine/math/mathf.h"

#include <gtest/gtest.h>

#include <limits>

namespace engine {
namespace {

// Fields are passed by position, so tables for two-argument functions put an ignored 0 in c. The
// meaning of c varies: a step for MoveTowards, the value to locate for InverseLerp.
struct Case3 {
  float a, b, c, expected;
};

TEST(Mathf, MoveTowardsStopsOnTargetAndKeepsStep) {
  const Case3 cases[] = {
      {0, 10, 3, 3},  {9, 10, 3, 10}, {10, 0, 3, 7}, {1, 0, 3, 0}, {5, 5, 1, 5},
      {0, 10, -2, -2},  // negative step moves away
  };
  for (const auto& c : cases) EXPECT_FLOAT_EQ(Mathf::MoveTowards(c.a, c.b, c.c), c.expected) << c.a << "->" << c.b;
}

TEST(Mathf, RepeatAndPingPongWrapNegatives) {
  // Results lie in [0, length): with length 3, -1 wraps to 2 and 3 itself wraps to 0. A zero
  // length yields 0.
  const Case3 repeat[] = {{7, 3, 0, 1}, {-1, 3, 0, 2}, {-3, 3, 0, 0}, {3, 3, 0, 0}, {-0.5f, 2, 0, 1.5f}, {2.5f, 0, 0, 0}};
  for (const auto& c : repeat) EXPECT_FLOAT_EQ(Mathf::Repeat(c.a, c.b), c.expected) << "Repeat " << c.a << "," << c.b;
  // The wave repeats every 2 * length. With length 2, input 3 is one past the peak and gives 1; -1
  // wraps to 3 and also gives 1.
  const Case3 pingPong[] = {{0, 2, 0, 0}, {1, 2, 0, 1}, {3, 2, 0, 1}, {4, 2, 0, 0}, {5, 2, 0, 1}, {-1, 2, 0, 1}, {-3, 2, 0, 1}};
  for (const auto& c : pingPong) EXPECT_FLOAT_EQ(Mathf::PingPong(c.a, c.b), c.expected) << "PingPong " << c.a;
}

TEST(Mathf, InverseLerpClampsAndHandlesEqualEnds) {
  const Case3 cases[] = {{10, 20, 15, 0.5f}, {20, 10, 15, 0.5f}, {0, 10, 20, 1}, {0, 10, -5, 0}, {5, 5, 7, 0}, {5, 5, 5, 0}};
  for (const auto& c : cases) EXPECT_FLOAT_EQ(Mathf::InverseLerp(c.a, c.b, c.c), c.expected);
}

TEST(Mathf, AnglesTakeTheShortWay) {
  // Differences fall in (-180, 180]: 10 to 350 is 340 - 360 = -20, and an exact half turn is +180
  // from either side.
  const Case3 delta[] = {{10, 350, 0, -20}, {350, 10, 0, 20}, {0, 180, 0, 180}, {0, -180, 0, 180},
                         {1080, 90, 0, 90},  {-90, 90, 0, 180}, {45, 45, 0, 0}};
  for (const auto& c : delta) EXPECT_FLOAT_EQ(Mathf::DeltaAngle(c.a, c.b), c.expected) << c.a << "->" << c.b;
  // The result isn't wrapped: 350 + 20 * 0.5 stays 360.
  EXPECT_FLOAT_EQ(Mathf::LerpAngle(350, 10, 0.5f), 360);
  EXPECT_FLOAT_EQ(Mathf::LerpAngle(10, 350, 2.0f), -10);  // t clamped to 1
  EXPECT_FLOAT_EQ(Mathf::MoveTowardsAngle(350, 10, 5), 355);
  EXPECT_FLOAT_EQ(Mathf::MoveTowardsAngle(350, 10, 30), 10);
}

TEST(Mathf, LerpFamily) {
  EXPECT_FLOAT_EQ(Mathf::Lerp(2, 4, 0.5f), 3);
  EXPECT_FLOAT_EQ(Mathf::Lerp(2, 4, 3), 4);
  EXPECT_FLOAT_EQ(Mathf::LerpUnclamped(2, 4, 3), 8);
  EXPECT_FLOAT_EQ(Mathf::SmoothStep(0, 10, 0.5f), 5);
  EXPECT_FLOAT_EQ(Mathf::SmoothStep(0, 10, 0.25f), 1.5625f);
  EXPECT_FLOAT_EQ(Mathf::Clamp(5, 0, 3), 3);
  EXPECT_EQ(Mathf::Clamp(-5, 0, 3), 0);
  EXPECT_FLOAT_EQ(Mathf::Clamp01(-1), 0);
}

TEST(Mathf, RoundingHalvesToEvenAndSaturates) {
  EXPECT_EQ(Mathf::RoundToInt(2.5f), 2);
  EXPECT_EQ(Mathf::RoundToInt(3.5f), 4);
  EXPECT_EQ(Mathf::RoundToInt(-2.5f), -2);
  EXPECT_EQ(Mathf::RoundToInt(2.6f), 3);
  EXPECT_EQ(Mathf::FloorToInt(-0.5f), -1);
  EXPECT_EQ(Mathf::CeilToInt(-0.5f), 0);
  EXPECT_EQ(Mathf::CeilToInt(0.1f), 1);
  // Converting an out-of-range float to int is undefined in C++, so these inputs must be clamped
  // before the cast.
  EXPECT_EQ(Mathf::FloorToInt(1e20f), std::numeric_limits<int>::max());
  EXPECT_EQ(Mathf::FloorToInt(-1e20f), std::numeric_limits<int>::min());
  EXPECT_EQ(Mathf::RoundToInt(std::numeric_limits<float>::quiet_NaN()), 0);
  EXPECT_EQ(Mathf::Sign(0.0f), 1.0f);
  EXPECT_EQ(Mathf::Sign(-3.0f), -1.0f);
}

TEST(Mathf, ApproximatelyIsRelative) {
  EXPECT_TRUE(Mathf::Approximately(1.0f, 1.0f + 1e-7f));
  EXPECT_FALSE(Mathf::Approximately(1.0f, 1.001f));
  // The gap of about 0.05 passes here while 0.001 fails near 1, because the tolerance grows with
  // magnitude.
  EXPECT_TRUE(Mathf::Approximately(100000.0f, 100000.05f));
  EXPECT_TRUE(Mathf::Approximately(0.0f, 0.0f));
}

TEST(Mathf, SmoothDampConvergesWithoutOvershoot) {
  for (float target : {10.0f, -10.0f}) {
    // Velocity is state carried between steps, so each target starts again from rest.
    float x = 0, v = 0;
    for (int i = 0; i < 600; ++i) {
      x = Mathf::SmoothDamp(x, target, v, 0.3f, Mathf::Infinity, 1.0f / 60.0f);
      if (target > 0) {
        ASSERT_LE(x, target) << "overshoot at step " << i;
      } else {
        ASSERT_GE(x, target) << "overshoot at step " << i;
      }
    }
    EXPECT_NEAR(x, target, 1e-3f);
  }
}

TEST(Mathf, SmoothDampRespectsMaxSpeedAndZeroDeltaTime) {
  float x = 0, v = 0;
  const float dt = 0.02f, maxSpeed = 2.0f;
  for (int i = 0; i < 50; ++i) {
    float before = x;
    x = Mathf::SmoothDamp(x, 100.0f, v, 0.5f, maxSpeed, dt);
    // One step may cover at most 2 * 0.02 = 0.04 units; the extra 1% absorbs rounding.
    ASSERT_LE(x - before, maxSpeed * dt * 1.01f);
  }
  float velocity = 3.0f;
  EXPECT_FLOAT_EQ(Mathf::SmoothDamp(1.0f, 5.0f, velocity, 0.3f, Mathf::Infinity, 0.0f), 1.0f);
  EXPECT_FLOAT_EQ(velocity, 3.0f);
  // A huge step gets close to the target without passing it.
  float w = 0;
  float landed = Mathf::SmoothDamp(0.0f, 1.0f, w, 0.1f, Mathf::Infinity, 10.0f);
  EXPECT_LE(landed, 1.0f);
  EXPECT_GT(landed, 0.99f);
}

TEST(Mathf, PowersOfTwo) {
  EXPECT_TRUE(Mathf::IsPowerOfTwo(64));
  // Zero needs its own check, since the usual n & (n - 1) test would accept it.
  EXPECT_FALSE(Mathf::IsPowerOfTwo(0));
  EXPECT_FALSE(Mathf::IsPowerOfTwo(12));
  EXPECT_EQ(Mathf::NextPowerOfTwo(65), 128);
  EXPECT_EQ(Mathf::NextPowerOfTwo(64), 64);
  EXPECT_EQ(Mathf::NextPowerOfTwo(0), 1);
}

}  // namespace
}  // namespace engine
