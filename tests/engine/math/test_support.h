/*
 * Each helper returns a gtest AssertionResult instead of a bool, so a failing EXPECT_TRUE prints
 * both operands.
 */
#pragma once
// Tolerant comparisons for float maths tests.
#include <gtest/gtest.h>

#include "engine/math/quaternion.h"
#include "engine/math/vector3.h"

namespace engine::testing {

inline ::testing::AssertionResult Near(Vector3 a, Vector3 b, float tol = 1e-4f) {
  if (std::fabs(a.x - b.x) <= tol && std::fabs(a.y - b.y) <= tol && std::fabs(a.z - b.z) <= tol)
    return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << a.ToString() << " vs " << b.ToString();
}

// Same rotation (q and -q are the same).
inline ::testing::AssertionResult SameRotation(Quaternion a, Quaternion b, float tol = 1e-4f) {
  // For unit quaternions the dot product is the cosine of half the angle between the rotations;
  // fabs folds q and -q together.
  float d = std::fabs(Quaternion::Dot(a.normalized(), b.normalized()));
  // The default tol accepts rotations up to about 1.6 degrees apart, since acos(0.9999) is 0.81
  // degrees and that is the half angle.
  if (d >= 1.0f - tol) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << a.ToString() << " vs " << b.ToString() << " (|dot| " << d << ")";
}

// Angles equal modulo 360.
inline ::testing::AssertionResult SameAngles(Vector3 a, Vector3 b, float tol = 1e-2f) {
  for (int i = 0; i < 3; ++i) {
    float d = std::fmod(std::fabs(a[i] - b[i]), 360.0f);
    // 359.995 against 0 gives d = 359.995, but the short way round is 0.005, so it passes.
    if (std::min(d, 360.0f - d) > tol) return ::testing::AssertionFailure() << a.ToString() << " vs " << b.ToString();
  }
  return ::testing::AssertionSuccess();
}

}  // namespace engine::testing
