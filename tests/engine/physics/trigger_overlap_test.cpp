// The closed-form overlap tests that answer trigger pairs: touching counts, a hair apart does
// not, and rotated boxes are judged on every separating axis (not only their faces).
#include "engine/physics/trigger_overlap.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/math/quaternion.h"

namespace engine::physics_detail {
namespace {

Volume Box(Vector3 center, Vector3 half, Quaternion rotation = Quaternion::identity(), float margin = 0.0f) {
  Volume v;
  v.kind = Volume::Box;
  v.center = center;
  v.halfExtents = half;
  v.margin = margin;
  v.axes[0] = rotation * Vector3::right();
  v.axes[1] = rotation * Vector3::up();
  v.axes[2] = rotation * Vector3::forward();
  return v;
}

Volume Sphere(Vector3 center, float radius) {
  Volume v;
  v.kind = Volume::Sphere;
  v.center = center;
  v.radius = radius;
  return v;
}

// Upright (along y) unless turned.
Volume Capsule(Vector3 center, float radius, float halfHeight, Quaternion rotation = Quaternion::identity()) {
  Volume v = Box(center, {radius, halfHeight + radius, radius}, rotation);
  v.kind = Volume::Capsule;
  v.radius = radius;
  v.halfHeight = halfHeight;
  v.upAxis = 1;
  return v;
}

struct OverlapCase {
  const char* name;
  Volume a, b;
  bool overlaps;
};

class OverlapTest : public ::testing::TestWithParam<OverlapCase> {};

TEST_P(OverlapTest, AnswersTheSameBothWays) {
  const OverlapCase& c = GetParam();
  EXPECT_EQ(Overlaps(c.a, c.b), c.overlaps);
  EXPECT_EQ(Overlaps(c.b, c.a), c.overlaps);
}

const Quaternion kTurn45Y = Quaternion::Euler(0, 45, 0);
const Quaternion kTurn45X = Quaternion::Euler(45, 0, 0);
const Quaternion kTurn45Z = Quaternion::Euler(0, 0, 45);
const float kDiagonal = std::sqrt(2.0f);  // a unit-half box turned 45 degrees reaches this far

INSTANTIATE_TEST_SUITE_P(
    Shapes, OverlapTest,
    ::testing::Values(
        OverlapCase{"BoxesFaceToFace", Box({0, 0, 0}, {1, 1, 1}), Box({1.999f, 0, 0}, {1, 1, 1}), true},
        OverlapCase{"BoxesJustApart", Box({0, 0, 0}, {1, 1, 1}), Box({2.001f, 0, 0}, {1, 1, 1}), false},
        OverlapCase{"TurnedBoxCornerIn", Box({0, 0, 0}, {1, 1, 1}), Box({1 + kDiagonal - 0.01f, 0, 0}, {1, 1, 1}, kTurn45Y), true},
        OverlapCase{"TurnedBoxCornerOut", Box({0, 0, 0}, {1, 1, 1}), Box({1 + kDiagonal + 0.01f, 0, 0}, {1, 1, 1}, kTurn45Y), false},
        // Two edges crossing at right angles: only an edge-edge axis separates these.
        OverlapCase{"CrossedEdgesApart", Box({0, 0, 0}, {1, 1, 1}, kTurn45X),
                    Box({0, 2 * kDiagonal + 0.01f, 0}, {1, 1, 1}, kTurn45Z), false},
        OverlapCase{"CrossedEdgesMeet", Box({0, 0, 0}, {1, 1, 1}, kTurn45X),
                    Box({0, 2 * kDiagonal - 0.01f, 0}, {1, 1, 1}, kTurn45Z), true},
        OverlapCase{"BoxInsideBox", Box({0, 0, 0}, {5, 5, 5}), Box({1, 1, 1}, {0.1f, 0.1f, 0.1f}, kTurn45X), true},
        OverlapCase{"SphereOnFace", Box({0, 0, 0}, {1, 1, 1}), Sphere({1.49f, 0, 0}, 0.5f), true},
        OverlapCase{"SphereOffFace", Box({0, 0, 0}, {1, 1, 1}), Sphere({1.51f, 0, 0}, 0.5f), false},
        // A sharp corner would reach the sphere; the rounded one (margin 0.1) does not.
        OverlapCase{"SphereAtRoundedCorner", Box({0, 0, 0}, {1, 1, 1}, Quaternion::identity(), 0.1f),
                    Sphere({1.3f, 1.3f, 0}, 0.45f), false},
        OverlapCase{"SphereAtSharpCorner", Box({0, 0, 0}, {1, 1, 1}), Sphere({1.3f, 1.3f, 0}, 0.45f), true},
        OverlapCase{"SphereInsideBox", Box({0, 0, 0}, {2, 2, 2}), Sphere({0.5f, 0, 0}, 0.1f), true},
        OverlapCase{"CapsuleAboveTop", Box({0, 0, 0}, {1, 1, 1}), Capsule({0, 2.51f, 0}, 0.5f, 1.0f), false},
        OverlapCase{"CapsuleEndTouchesTop", Box({0, 0, 0}, {1, 1, 1}), Capsule({0, 2.49f, 0}, 0.5f, 1.0f), true},
        // Lying across a turned box: the segment passes beside the corner it would miss if
        // only the end points were tested.
        OverlapCase{"LyingCapsuleAcrossEdge", Box({0, 0, 0}, {1, 1, 1}, kTurn45Y),
                    Capsule({0, 0, kDiagonal + 0.2f}, 0.25f, 3.0f, Quaternion::Euler(0, 0, 90)), true},
        OverlapCase{"LyingCapsuleBesideEdge", Box({0, 0, 0}, {1, 1, 1}, kTurn45Y),
                    Capsule({0, 0, kDiagonal + 0.3f}, 0.25f, 3.0f, Quaternion::Euler(0, 0, 90)), false},
        OverlapCase{"CapsulesSideBySide", Capsule({0, 0, 0}, 0.5f, 1.0f), Capsule({0.99f, 0.5f, 0}, 0.5f, 1.0f), true},
        OverlapCase{"CapsulesApart", Capsule({0, 0, 0}, 0.5f, 1.0f), Capsule({1.01f, 0.5f, 0}, 0.5f, 1.0f), false},
        OverlapCase{"CapsulesCrossed", Capsule({0, 0, 0}, 0.2f, 2.0f), Capsule({0, 0, 0.39f}, 0.2f, 2.0f, Quaternion::Euler(0, 0, 90)), true},
        OverlapCase{"SphereAboveCapsule", Capsule({0, 0, 0}, 0.5f, 1.0f), Sphere({0, 2.01f, 0}, 0.5f), false},
        OverlapCase{"SphereAtCapsuleTop", Capsule({0, 0, 0}, 0.5f, 1.0f), Sphere({0, 1.99f, 0}, 0.5f), true},
        OverlapCase{"SpheresTouch", Sphere({0, 0, 0}, 1.0f), Sphere({0, 0, 1.5f}, 0.5f), true},
        OverlapCase{"SpheresApart", Sphere({0, 0, 0}, 1.0f), Sphere({0, 0, 1.51f}, 0.5f), false}),
    [](const ::testing::TestParamInfo<OverlapCase>& info) { return std::string(info.param.name); });

TEST(SegmentDistanceTest, ExactAgainstBoxesAndSegments) {
  const Vector3 unit{1, 1, 1};
  EXPECT_FLOAT_EQ(SegmentBoxDistanceSquared({3, 0, 0}, {3, 0, 0}, unit), 4.0f) << "a point off a face";
  EXPECT_FLOAT_EQ(SegmentBoxDistanceSquared({2, 2, 0}, {2, 2, 0}, unit), 2.0f) << "a point off an edge";
  EXPECT_FLOAT_EQ(SegmentBoxDistanceSquared({-5, 0, 0}, {5, 0, 0}, unit), 0.0f) << "through the box";
  // Passing an edge diagonally: nearest half-way, where neither end is.
  EXPECT_NEAR(SegmentBoxDistanceSquared({4, -1, 0}, {-1, 4, 0}, unit), 0.5f, 1e-6f);
  EXPECT_FLOAT_EQ(SegmentSegmentDistanceSquared({0, 0, 0}, {2, 0, 0}, {1, 1, -1}, {1, 1, 1}), 1.0f) << "crossed";
  EXPECT_FLOAT_EQ(SegmentSegmentDistanceSquared({0, 0, 0}, {1, 0, 0}, {3, 0, 0}, {5, 0, 0}), 4.0f) << "in line";
  EXPECT_FLOAT_EQ(SegmentSegmentDistanceSquared({0, 0, 0}, {1, 0, 0}, {0, 2, 0}, {1, 2, 0}), 4.0f) << "parallel";
  EXPECT_FLOAT_EQ(SegmentSegmentDistanceSquared({0, 0, 0}, {0, 0, 0}, {0, 3, 0}, {0, 3, 0}), 9.0f) << "two points";
}

}  // namespace
}  // namespace engine::physics_detail
