// Random points on a triangle mesh: area weighting, range and exclusion rules, fallbacks.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/math/random.h"
#include "game/core/random_point_on_mesh.h"

namespace {

using engine::Vector3;

// Two triangles on the ground plane, far apart: "small" (area 1) near the origin and "large"
// (area 3) around x = 10.
const std::vector<Vector3> kVertices = {
    {0, 0, 0}, {2, 0, 0}, {0, 0, 1},      // small: legs 2 and 1
    {10, 0, 0}, {13, 0, 0}, {10, 0, 2},   // large: legs 3 and 2
};
const std::vector<int> kTriangles = {0, 1, 2, 3, 4, 5};

bool InSmall(Vector3 p) { return p.y == 0.0f && p.x >= -1e-5f && p.z >= -1e-5f && p.x / 2 + p.z <= 1 + 1e-5f; }
bool InLarge(Vector3 p) {
  const float x = p.x - 10;
  return p.y == 0.0f && x >= -1e-5f && p.z >= -1e-5f && x / 3 + p.z / 2 <= 1 + 1e-5f;
}

class MeshPoints : public ::testing::Test {
 protected:
  MeshPoints() {
    engine::Random::InitState(1234);
    mesh.SetTriangulation(kTriangles, kVertices);
  }
  RandomPointOnMesh mesh;
};

TEST(MeshPointsEmpty, NoTriangulationGivesZeroAndCentre) {
  RandomPointOnMesh mesh;
  EXPECT_EQ(mesh.GetRandomPoint(), Vector3::zero());
  mesh.SetTriangulation({}, {{5, 5, 5}});
  EXPECT_EQ(mesh.GetRandomPoint(), Vector3::zero());
  EXPECT_TRUE(mesh.vertices.empty());
  const Vector3 c{4, 1, 4};
  EXPECT_EQ(mesh.GetRandomPointInRange(c, 3.0f), c);
  EXPECT_EQ(mesh.GetRandomPointInRange(c, 3.0f, {}), c);
}

TEST_F(MeshPoints, EmptyTriangulationKeepsThePreviousMesh) {
  mesh.SetTriangulation({}, {});
  ASSERT_EQ(mesh.triangles.size(), 6u);
  const Vector3 p = mesh.GetRandomPoint();
  EXPECT_TRUE(InSmall(p) || InLarge(p));
}

TEST_F(MeshPoints, BadIndexIsRefusedAndChangesNothing) {
  engine::LogCapture log;
  mesh.SetTriangulation({0, 1, 7}, {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}});
  EXPECT_TRUE(log.Contains("outside"));
  EXPECT_EQ(mesh.vertices.size(), kVertices.size());
  EXPECT_EQ(mesh.triangles, kTriangles);
  mesh.SetTriangulation({0, -1, 2}, {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}});
  EXPECT_EQ(mesh.triangles, kTriangles);
}

TEST_F(MeshPoints, LargerTriangleIsDrawnInProportionToArea) {
  EXPECT_FLOAT_EQ(RandomPointOnMesh::AreaOfTriangle(kVertices[0], kVertices[1], kVertices[2]), 2.0f);
  EXPECT_FLOAT_EQ(RandomPointOnMesh::AreaOfTriangle(kVertices[3], kVertices[4], kVertices[5]), 6.0f);
  int small = 0, large = 0;
  const int n = 8000;
  for (int i = 0; i < n; ++i) {
    const Vector3 p = mesh.GetRandomPoint();
    if (InSmall(p)) ++small;
    else if (InLarge(p)) ++large;
  }
  EXPECT_EQ(small + large, n);  // every point lies on the mesh
  EXPECT_NEAR(static_cast<double>(large) / n, 0.75, 0.02);
}

TEST(MeshPointsTriangle, PointsAreInsideAndSpreadEvenly) {
  engine::Random::InitState(99);
  const Vector3 a{0, 0, 0}, b{4, 0, 0}, c{0, 0, 4};
  Vector3 sum;
  int nearCorner = 0;  // in the half of the triangle (by area) nearer corner a
  const int n = 20000;
  for (int i = 0; i < n; ++i) {
    const Vector3 p = RandomPointOnMesh::RandomPointInsideTriangle(a, b, c);
    ASSERT_GE(p.x, -1e-5f);
    ASSERT_GE(p.z, -1e-5f);
    ASSERT_LE(p.x + p.z, 4 + 1e-4f);
    sum += p;
    if (p.x + p.z < 4 / std::sqrt(2.0f)) ++nearCorner;
  }
  const Vector3 mean = sum / static_cast<float>(n);
  EXPECT_NEAR(mean.x, 4.0f / 3, 0.05f);  // the centroid
  EXPECT_NEAR(mean.z, 4.0f / 3, 0.05f);
  EXPECT_NEAR(static_cast<double>(nearCorner) / n, 0.5, 0.02);
}

TEST(MeshPointsDisc, RandomPositionStaysOnTheHorizontalDisc) {
  engine::Random::InitState(5);
  const Vector3 c{1, 2, 3};
  for (int i = 0; i < 500; ++i) {
    const Vector3 p = RandomPointOnMesh::GetRandomPosition(c, 2.5f);
    ASSERT_EQ(p.y, c.y);
    ASSERT_LE(Vector3::Distance(p, c), 2.5f + 1e-4f);
  }
}

TEST_F(MeshPoints, RangeReachingNoVertexFallsBackDifferently) {
  const Vector3 c{5, 1, 20};  // 19+ units from every vertex
  for (int i = 0; i < 100; ++i) {
    const Vector3 p = mesh.GetRandomPointInRange(c, 3.0f);
    ASSERT_EQ(p.y, c.y);
    ASSERT_LE(Vector3::Distance(p, c), 3.0f + 1e-4f);
    ASSERT_EQ(mesh.GetRandomPointInRange(c, 3.0f, {}), c);
  }
}

struct RangeCase {
  const char* name;
  float range;
  bool withExcludes;  // variant with an (empty) exclude list
  bool expectSmall;   // some points on the small triangle
  bool expectLarge;
};

class MeshPointsRange : public MeshPoints, public ::testing::WithParamInterface<RangeCase> {};

// Centre at (-1, 0, 0): the small triangle's nearest vertex is exactly 1 away, the large one's 11.
TEST_P(MeshPointsRange, OnlyTrianglesWithAVertexInRangeAreDrawn) {
  const RangeCase& rc = GetParam();
  const Vector3 c{-1, 0, 0};
  int small = 0, large = 0, other = 0;
  for (int i = 0; i < 400; ++i) {
    const Vector3 p = rc.withExcludes ? mesh.GetRandomPointInRange(c, rc.range, {}) : mesh.GetRandomPointInRange(c, rc.range);
    if (InSmall(p)) ++small;
    else if (InLarge(p)) ++large;
    else ++other;
  }
  EXPECT_EQ(small > 0, rc.expectSmall);
  EXPECT_EQ(large > 0, rc.expectLarge);
  if (rc.expectSmall || rc.expectLarge) {
    EXPECT_EQ(other, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MeshPointsRange,
    ::testing::Values(RangeCase{"NearOnly", 2.0f, false, true, false},
                      RangeCase{"NearOnlyExcl", 2.0f, true, true, false},
                      // a vertex exactly at the range: outside for the plain form, inside with excludes
                      RangeCase{"BoundaryStrict", 1.0f, false, false, false},
                      RangeCase{"BoundaryIncluded", 1.0f, true, true, false},
                      RangeCase{"WideBoth", 12.0f, false, true, true},
                      RangeCase{"ZeroMeansEverywhere", 0.0f, true, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MeshPoints, ExcludeSpheresDropTrianglesTheyTouch) {
  // Boundary included: the small triangle's vertex (2, 0, 0) is exactly 1 from this point.
  const std::vector<RandomPointOnMesh::ExcludePoint> nearSmall = {{{3, 0, 0}, 1.0f}};
  for (int i = 0; i < 200; ++i) ASSERT_TRUE(InLarge(mesh.GetRandomPointInRange({}, 0.0f, nearSmall)));

  // One sphere holding a vertex of every triangle: nothing is left, the centre comes back.
  const std::vector<RandomPointOnMesh::ExcludePoint> everything = {{{6, 0, 0}, 4.0f}};
  const Vector3 c{1, 0, 1};
  for (int i = 0; i < 50; ++i) ASSERT_EQ(mesh.GetRandomPointInRange(c, 0.0f, everything), c);
  for (int i = 0; i < 50; ++i) ASSERT_EQ(mesh.GetRandomPointInRange(c, 20.0f, everything), c);
}

TEST_F(MeshPoints, SameSeedSameSequence) {
  std::vector<Vector3> first;
  engine::Random::InitState(77);
  for (int i = 0; i < 20; ++i) first.push_back(mesh.GetRandomPointInRange({0, 0, 0}, 15.0f));
  engine::Random::InitState(77);
  for (int i = 0; i < 20; ++i) ASSERT_EQ(mesh.GetRandomPointInRange({0, 0, 0}, 15.0f), first[i]);
}

}  // namespace
