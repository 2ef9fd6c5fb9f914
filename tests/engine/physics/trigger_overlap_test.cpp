// The closed-form overlap tests that answer trigger pairs: touching counts, a hair apart does
// not, and rotated boxes are judged on every separating axis (not only their faces). The
// closed-form sphere sweep: where a moving sphere first touches a volume, with the point and
// normal there, checked case by case and against the overlap test along many random sweeps.
#include "engine/physics/trigger_overlap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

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


struct SweepCase {
  const char* name;
  Volume target;
  Vector3 origin;
  float radius;
  Vector3 direction;
  float length;
  bool hits;
  float distance;  // when it hits
  Vector3 normal;
  Vector3 point;
};

class SweepTest : public ::testing::TestWithParam<SweepCase> {};

TEST_P(SweepTest, FirstTouchWithItsPointAndNormal) {
  const SweepCase& c = GetParam();
  SweepContact hit;
  bool got = SweepSphere(c.target, c.origin, c.radius, c.direction.normalized(), c.length, hit);
  ASSERT_EQ(got, c.hits);
  if (!got) return;
  EXPECT_NEAR(hit.distance, c.distance, 1e-4f);
  EXPECT_NEAR((hit.normal - c.normal).magnitude(), 0.0f, 1e-4f) << hit.normal.x << " " << hit.normal.y << " " << hit.normal.z;
  EXPECT_NEAR((hit.point - c.point).magnitude(), 0.0f, 1e-4f) << hit.point.x << " " << hit.point.y << " " << hit.point.z;
}

const float kHalfRoot2 = std::sqrt(0.5f);

INSTANTIATE_TEST_SUITE_P(
    Shapes, SweepTest,
    ::testing::Values(
        SweepCase{"OntoAFace", Box({0, 0, 0}, {1, 1, 1}), {-5, 0.3f, 0}, 0.5f, {1, 0, 0}, 10, true, 3.5f, {-1, 0, 0}, {-1, 0.3f, 0}},
        SweepCase{"FaceBeyondTheLength", Box({0, 0, 0}, {1, 1, 1}), {-5, 0, 0}, 0.5f, {1, 0, 0}, 3.4f, false, 0, {}, {}},
        SweepCase{"MovingAway", Box({0, 0, 0}, {1, 1, 1}), {-5, 0, 0}, 0.5f, {-1, 0, 0}, 10, false, 0, {}, {}},
        // Aimed past the corner of the square-grown box: a sharp box would be hit, the round
        // edge (the sphere's own radius) is not.
        SweepCase{"PastAnEdge", Box({0, 0, 0}, {1, 1, 1}), {-5, 1.45f, 0}, 0.5f, {1, 0, 0}, 10, true,
                  5.0f - 1.0f - std::sqrt(0.25f - 0.45f * 0.45f), {-std::sqrt(0.25f - 0.45f * 0.45f) / 0.5f, 0.9f, 0}, {-1, 1, 0}},
        SweepCase{"BesideAnEdge", Box({0, 0, 0}, {1, 1, 1}), {-5, 1.45f, 1.45f}, 0.5f, {1, 0, 0}, 10, false, 0, {}, {}},
        // Straight at a corner along the diagonal.
        SweepCase{"OntoACorner", Box({0, 0, 0}, {1, 1, 1}), {4, 4, 4}, 0.5f, {-1, -1, -1}, 20, true,
                  std::sqrt(27.0f) - 0.5f, Vector3{1, 1, 1}.normalized(), {1, 1, 1}},
        // A margin rounds the box: the corner lies back from the sharp one by margin*(sqrt(3)-1).
        SweepCase{"OntoARoundedCorner", Box({0, 0, 0}, {1, 1, 1}, Quaternion::identity(), 0.2f), {4, 4, 4}, 0.5f, {-1, -1, -1}, 20,
                  true, std::sqrt(48.0f) - 0.8f * std::sqrt(3.0f) - 0.7f, Vector3{1, 1, 1}.normalized(),
                  Vector3{0.8f, 0.8f, 0.8f} + Vector3{1, 1, 1}.normalized() * 0.2f},
        SweepCase{"TurnedBoxEdgeOn", Box({0, 0, 0}, {1, 1, 1}, kTurn45Y), {0, 0, -5}, 0.5f, {0, 0, 1}, 10, true,
                  5.0f - kDiagonal - 0.5f, {0, 0, -1}, {0, 0, -kDiagonal}},
        SweepCase{"CapsuleSide", Capsule({0, 0, 0}, 0.5f, 1.0f), {-5, 0.7f, 0}, 0.25f, {1, 0, 0}, 10, true, 4.25f, {-1, 0, 0},
                  {-0.5f, 0.7f, 0}},
        SweepCase{"CapsuleEndAlongItsAxis", Capsule({0, 0, 0}, 0.5f, 1.0f), {0, 6, 0}, 0.25f, {0, -1, 0}, 10, true, 4.25f, {0, 1, 0},
                  {0, 1.5f, 0}},
        SweepCase{"CapsuleEndFromTheSide", Capsule({0, 0, 0}, 0.5f, 1.0f), {-5, 1.0f + 0.75f * kHalfRoot2, 0}, 0.25f, {1, 0, 0},
                  10, true, 5.0f - 0.75f * kHalfRoot2, {-kHalfRoot2, kHalfRoot2, 0}, {-0.5f * kHalfRoot2, 1.0f + 0.5f * kHalfRoot2, 0}},
        SweepCase{"OverACapsule", Capsule({0, 0, 0}, 0.5f, 1.0f), {-5, 1.76f, 0}, 0.25f, {1, 0, 0}, 10, false, 0, {}, {}},
        SweepCase{"SphereHeadOn", Sphere({0, 0, 3}, 1.0f), {0, 0, 0}, 0.5f, {0, 0, 1}, 10, true, 1.5f, {0, 0, -1}, {0, 0, 2}},
        SweepCase{"SphereGrazedPast", Sphere({0, 1.51f, 3}, 1.0f), {0, 0, 0}, 0.5f, {0, 0, 1}, 10, false, 0, {}, {}}),
    [](const ::testing::TestParamInfo<SweepCase>& info) { return std::string(info.param.name); });

// Against the overlap test: the first distance at which the sphere overlaps, found by small
// steps and bisection, is where the sweep says it touches, over random boxes (turned, some with
// margins), spheres and capsules and random sweeps through and past them.
TEST(SweepSphereTest, AgreesWithTheOverlapTestAlongRandomSweeps) {
  std::mt19937 random(20261227);
  auto uniform = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(random); };
  auto unit = [&]() {
    Vector3 v;
    do v = {uniform(-1, 1), uniform(-1, 1), uniform(-1, 1)};
    while (v.sqrMagnitude() < 0.01f || v.sqrMagnitude() > 1.0f);
    return v.normalized();
  };
  int hits = 0, misses = 0;
  for (int n = 0; n < 3000; ++n) {
    Quaternion turn = Quaternion::Euler(uniform(0, 360), uniform(0, 360), uniform(0, 360));
    Volume target;
    switch (n % 3) {
      case 0: target = Box({0, 0, 0}, {uniform(0.1f, 2), uniform(0.1f, 2), uniform(0.1f, 2)}, turn, n % 2 ? 0.05f : 0.0f); break;
      case 1: target = Sphere({0, 0, 0}, uniform(0.1f, 1.5f)); break;
      default: target = Capsule({0, 0, 0}, uniform(0.1f, 1), uniform(0, 2), turn); break;
    }
    float radius = uniform(0.05f, 1);
    Vector3 origin = unit() * uniform(4, 6);
    Vector3 aim = unit() * uniform(0, 2.5f);  // through or past the volume
    Vector3 direction = (aim - origin).normalized();
    const float length = 10.0f;
    auto overlapsAt = [&](float t) {
      Volume ball = Sphere(origin + direction * t, radius);
      return Overlaps(ball, target);
    };
    if (overlapsAt(0)) continue;
    float first = -1;
    constexpr int kSteps = 4000;
    for (int k = 1; k <= kSteps && first < 0; ++k) {
      float t = length * k / kSteps;
      if (!overlapsAt(t)) continue;
      float lo = length * (k - 1) / kSteps, hi = t;
      for (int b = 0; b < 30; ++b) (overlapsAt(0.5f * (lo + hi)) ? hi : lo) = 0.5f * (lo + hi);
      first = hi;
    }
    SweepContact hit;
    bool got = SweepSphere(target, origin, radius, direction, length, hit);
    if (first < 0) {
      // The steps can step over a graze; a sweep hit is then a graze too.
      if (got) {
        EXPECT_TRUE(overlapsAt(hit.distance + 1e-4f) || !overlapsAt(hit.distance - 1e-3f)) << n;
        Volume ball = Sphere(origin + direction * hit.distance, radius * 1.001f + 1e-4f);
        EXPECT_TRUE(Overlaps(ball, target)) << "case " << n << " hit where nothing is near";
      }
      ++misses;
      continue;
    }
    ++hits;
    ASSERT_TRUE(got) << "case " << n << ": missed a volume first met at " << first;
    EXPECT_NEAR(hit.distance, first, 2e-3f) << "case " << n;
    // The point is on the surface, a radius from the sphere's centre along the normal.
    Vector3 centre = origin + direction * hit.distance;
    EXPECT_NEAR((centre - hit.point).magnitude(), radius, 2e-3f) << "case " << n;
    EXPECT_NEAR((hit.point + hit.normal * radius - centre).magnitude(), 0.0f, 2e-3f) << "case " << n;
    EXPECT_LE(Vector3::Dot(hit.normal, direction), 1e-4f) << "case " << n << ": the normal faces the sweep";
  }
  EXPECT_GT(hits, 500);
  EXPECT_GT(misses, 200);
}

}  // namespace
}  // namespace engine::physics_detail
