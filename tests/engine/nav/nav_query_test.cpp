// Baking from triangle soups and the Detour queries over the result.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/nav/nav_areas.h"
#include "nav_fixture.h"

using namespace engine;
using namespace navtest;

namespace {

// Used both to build the world and to check paths against it, so the two cannot drift apart.
const Vector3 kObstacleCenter{0.0f, 1.0f, 0.0f};
const Vector3 kObstacleSize{2.0f, 2.0f, 6.0f};

// A 20 x 10 floor with a 2 x 6 block in the middle: two 2 m passages either side of it.
std::vector<NavMeshBuildSource> BlockWorld() {
  return {Floor(-10, 10, -5, 5), Box(kObstacleCenter, kObstacleSize)};
}

// Two floors with a 4 m gap between them.
std::vector<NavMeshBuildSource> GapWorld() { return {Floor(-10, -2, -3, 3), Floor(2, 10, -3, 3)}; }

// The mesh handles are locals of the test bodies, so they are released before the fixture destroys
// its Runtime.
class NavQuery : public ::testing::Test {
 protected:
  Runtime rt;
};

TEST_F(NavQuery, PathGoesAroundTheObstacle) {
  // The handle owns the mesh's place in the world. It must stay in a named variable for the length
  // of the test, since the mesh goes when the handle does.
  NavMeshDataInstance mesh = NavMesh::AddNavMeshData(Bake(BlockWorld()));
  ASSERT_TRUE(mesh.valid());
  NavMeshPath path;
  ASSERT_TRUE(NavMesh::CalculatePath({-6, 0, 0}, {6, 0, 0}, NavMesh::AllAreas, path));
  EXPECT_EQ(path.status, NavMeshPathStatus::PathComplete);
  // The start, at least one turn and the end; two corners would mean a straight line through the
  // block.
  ASSERT_GE(path.corners.size(), 3u);
  EXPECT_NEAR(path.corners.front().x, -6.0f, 0.2f);
  EXPECT_NEAR(path.corners.back().x, 6.0f, 0.2f);
  EXPECT_TRUE(PolylineAvoids(path.corners, kObstacleCenter, kObstacleSize));
  // Around the block: at least down to z = ±3.5 and back, well over the straight 12 m.
  EXPECT_GT(path.Length(), 14.0f);
  for (Vector3 c : path.corners) EXPECT_NEAR(c.y, 0.0f, 0.25f) << c.ToString();
}

TEST_F(NavQuery, UnreachableTargetGivesPartialPathToTheNearestReachablePoint) {
  NavMeshDataInstance mesh = NavMesh::AddNavMeshData(Bake(GapWorld()));
  NavMeshPath path;
  // The call returns true for a partial path as well, so a caller who needs to reach the target
  // has to look at status.
  ASSERT_TRUE(NavMesh::CalculatePath({-6, 0, 0}, {6, 0, 0}, NavMesh::AllAreas, path));
  EXPECT_EQ(path.status, NavMeshPathStatus::PathPartial);
  // The near floor ends at x = -2, less the agent radius.
  EXPECT_NEAR(path.corners.back().x, -2.5f, 0.3f);
}

TEST_F(NavQuery, EndsAwayFromTheMeshGiveAnInvalidPath) {
  NavMeshDataInstance mesh = NavMesh::AddNavMeshData(Bake(BlockWorld()));
  NavMeshPath path;
  // The x and z are over the floor but the point is 20 m up, too far to be matched to the mesh.
  EXPECT_FALSE(NavMesh::CalculatePath({-6, 20, 0}, {6, 0, 0}, NavMesh::AllAreas, path));
  EXPECT_EQ(path.status, NavMeshPathStatus::PathInvalid);
  EXPECT_TRUE(path.corners.empty());
  EXPECT_FALSE(NavMesh::CalculatePath({-6, 0, 0}, {40, 0, 0}, NavMesh::AllAreas, path));
  mesh.Remove();
  // This query has a route in the same world while the mesh is present; after Remove there is
  // nothing left to search.
  EXPECT_FALSE(NavMesh::CalculatePath({-6, 0, 0}, {6, 0, 0}, NavMesh::AllAreas, path));
}

// One row of the SamplePosition table. expected and tolerance are read only when found is true, so
// rows for misses leave them empty. name becomes part of the gtest name and must be unique and
// made of letters, digits or underscores.
struct SampleCase {
  const char* name;
  Vector3 source;
  float maxDistance;
  bool found;
  Vector3 expected;  // when found
  float tolerance;
};

class SamplePositionCases : public NavQuery, public ::testing::WithParamInterface<SampleCase> {};

TEST_P(SamplePositionCases, FindsTheNearestPointWithinTheDistance) {
  NavMeshDataInstance mesh = NavMesh::AddNavMeshData(Bake(BlockWorld()));
  const SampleCase& c = GetParam();
  NavMeshHit hit;
  EXPECT_EQ(NavMesh::SamplePosition(c.source, hit, c.maxDistance, NavMesh::AllAreas), c.found);
  // The return value and hit.hit have to agree, for hits and misses alike.
  EXPECT_EQ(hit.hit, c.found);
  if (c.found) {
    EXPECT_NEAR(hit.position.x, c.expected.x, c.tolerance);
    EXPECT_NEAR(hit.position.y, c.expected.y, c.tolerance);
    EXPECT_NEAR(hit.position.z, c.expected.z, c.tolerance);
    EXPECT_NEAR(hit.distance, Vector3::Distance(c.source, hit.position), 1e-3f);
    EXPECT_LE(hit.distance, c.maxDistance);
    EXPECT_EQ(hit.mask, 1 << kNavAreaWalkable);
  } else {
    // A miss still fills in the result, with the position set to the query point.
    EXPECT_EQ(hit.position, c.source);
  }
}

// The two OutsideTheMesh rows differ only in range: the mesh ends near x = -9.5, which is 5.5 m
// from x = -15, beyond a limit of 2 but within 6. The block's top at y = 2 is a walkable surface
// of its own, 0.2 m below the OnTheBlock query. A negative distance finds nothing, even with the
// point right on the floor.
INSTANTIATE_TEST_SUITE_P(
    NavQuery, SamplePositionCases,
    ::testing::Values(SampleCase{"AboveTheFloor", {-6, 0.3f, 0}, 1.0f, true, {-6, 0, 0}, 0.15f},
                      SampleCase{"TooHighAbove", {-6, 3.0f, 0}, 1.0f, false, {}, 0},
                      SampleCase{"OutsideTheMeshTooFar", {-15, 0, 0}, 2.0f, false, {}, 0},
                      SampleCase{"OutsideTheMeshInRange", {-15, 0, 0}, 6.0f, true, {-9.5f, 0, 0}, 0.25f},
                      // The block is solid: nothing is walkable under it.
                      SampleCase{"UnderTheBlock", {0, 0, 0}, 1.0f, false, {}, 0},
                      SampleCase{"OnTheBlock", {0, 2.2f, 0}, 0.5f, true, {0, 2.0f, 0}, 0.15f},
                      SampleCase{"NegativeDistance", {-6, 0, 0}, -1.0f, false, {}, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(NavQuery, RaycastStopsAtTheObstacleEdgeAndPassesClearLines) {
  NavMeshDataInstance mesh = NavMesh::AddNavMeshData(Bake(BlockWorld()));
  NavMeshHit hit;
  // True means blocked, not clear. The mesh ends 0.5 m before the block's face at x = -1, so the
  // ray from x = -6 stops after about 4.5 m.
  EXPECT_TRUE(NavMesh::Raycast({-6, 0, 0}, {6, 0, 0}, hit, NavMesh::AllAreas));
  EXPECT_TRUE(hit.hit);
  EXPECT_NEAR(hit.position.x, -1.5f, 0.3f);  // block face less the agent radius
  EXPECT_NEAR(hit.distance, 4.5f, 0.3f);
  EXPECT_LT(hit.normal.x, -0.9f);  // the edge faces back towards the start

  // At z = 4 the line runs between the mesh edge round the block at 3.5 and the floor's outer edge
  // at 4.5.
  EXPECT_FALSE(NavMesh::Raycast({-6, 0, 4}, {6, 0, 4}, hit, NavMesh::AllAreas));
  EXPECT_FALSE(hit.hit);
  // An unblocked ray reports the target as its position.
  EXPECT_NEAR(hit.position.x, 6.0f, 1e-3f);

  // A source off the mesh is blocked where it stands.
  EXPECT_TRUE(NavMesh::Raycast({-30, 0, 0}, {6, 0, 0}, hit, NavMesh::AllAreas));
}

TEST_F(NavQuery, ClosestEdge) {
  NavMeshDataInstance mesh = NavMesh::AddNavMeshData(Bake(BlockWorld()));
  NavMeshHit hit;
  ASSERT_TRUE(NavMesh::FindClosestEdge({-6, 0, 4}, hit, NavMesh::AllAreas));
  // The floor's side is at z = 5 and the mesh stops 0.5 m before it, so the edge is 0.5 m from z =
  // 4.
  EXPECT_NEAR(hit.position.z, 4.5f, 0.3f);  // the floor's side, less the radius
  EXPECT_NEAR(hit.distance, 0.5f, 0.3f);
}

TEST_F(NavQuery, AreaMasksExcludeAreasAndSamplesReportTheirArea) {
  const int jumpMask = 1 << kNavAreaJump;
  // Three slabs that meet at x = -1 and x = 1. The jump strip fills the whole depth of the floor,
  // so a path that may not use it has no way round.
  NavMeshDataInstance mesh = NavMesh::AddNavMeshData(
      Bake({Floor(-10, -1, -3, 3), Floor(-1, 1, -3, 3, kNavAreaJump), Floor(1, 10, -3, 3)}));
  NavMeshHit hit;
  ASSERT_TRUE(NavMesh::SamplePosition({0, 0, 0}, hit, 0.5f, NavMesh::AllAreas));
  EXPECT_EQ(hit.mask, jumpMask);
  // ~jumpMask allows every area but this one, and the strip's other areas lie further off than the
  // 0.5 m range.
  EXPECT_FALSE(NavMesh::SamplePosition({0, 0, 0}, hit, 0.5f, ~jumpMask));

  NavMeshPath path;
  ASSERT_TRUE(NavMesh::CalculatePath({-6, 0, 0}, {6, 0, 0}, NavMesh::AllAreas, path));
  EXPECT_EQ(path.status, NavMeshPathStatus::PathComplete);
  ASSERT_TRUE(NavMesh::CalculatePath({-6, 0, 0}, {6, 0, 0}, ~jumpMask, path));
  EXPECT_EQ(path.status, NavMeshPathStatus::PathPartial);
  // The partial path ends at the strip's near border, around x = -1.
  EXPECT_LT(path.corners.back().x, -0.5f);
  // An excluded area stops a ray just as a wall does, although the surface itself goes on.
  EXPECT_TRUE(NavMesh::Raycast({-6, 0, 0}, {6, 0, 0}, hit, ~jumpMask));
}

TEST_F(NavQuery, NotWalkableGeometryIsAnObstacle) {
  // The strip lies across the full depth of 6, so it leaves no gap at either side and the far half
  // cannot be reached.
  NavMeshDataInstance mesh = NavMesh::AddNavMeshData(
      Bake({Floor(-10, 10, -3, 3), Box({0, 0.05f, 0}, {1, 0.1f, 6}, kNavAreaNotWalkable)}));
  NavMeshPath path;
  ASSERT_TRUE(NavMesh::CalculatePath({-6, 0, 0}, {6, 0, 0}, NavMesh::AllAreas, path));
  EXPECT_EQ(path.status, NavMeshPathStatus::PathPartial);
}

TEST_F(NavQuery, AreaNamesAndCosts) {
  EXPECT_EQ(NavMesh::GetAreaFromName("Walkable"), 0);
  EXPECT_EQ(NavMesh::GetAreaFromName("Not Walkable"), 1);
  EXPECT_EQ(NavMesh::GetAreaFromName("Jump"), 2);
  EXPECT_EQ(NavMesh::GetAreaFromName("DontJump"), 3);  // from content/settings.json
  EXPECT_EQ(NavMesh::GetAreaFromName("nothing"), -1);
  // Names that are not known add no bits: 1 << 2 is 4, 1 << 3 is 8, and "nothing" contributes 0.
  EXPECT_EQ(NavMesh::GetAreaMask({"Jump", "DontJump", "nothing"}), 4 | 8);
  // Remembered and put back at the end, so that the test leaves the cost as it found it.
  float before = NavMesh::GetAreaCost(3);
  NavMesh::SetAreaCost(3, 0.25f);
  EXPECT_EQ(NavMesh::GetAreaCost(3), 1.0f);  // costs never drop below 1
  NavMesh::SetAreaCost(3, before);
}

TEST_F(NavQuery, CheapAreasAreAvoidedWhenCostly) {
  // Two routes from left to right: straight over a costly strip, or round a longer detour.
  NavMeshDataInstance mesh = NavMesh::AddNavMeshData(
      Bake({Floor(-10, -1, -3, 10), Floor(-1, 1, -3, 3, kNavAreaJump), Floor(1, 10, -3, 10), Floor(-1, 1, 6, 10)}));
  // The slabs leave a hole at x from -1 to 1 and z from 3 to 6, with a free bridge behind it at z
  // from 6 to 10. Straight over the strip is 12 m; the way round the hole is about 7.9 + 3 + 7.9 =
  // 18.8 m.
  float before = NavMesh::GetAreaCost(kNavAreaJump);
  NavMeshPath path;
  NavMesh::SetAreaCost(kNavAreaJump, 1.0f);
  ASSERT_TRUE(NavMesh::CalculatePath({-6, 0, 0}, {6, 0, 0}, NavMesh::AllAreas, path));
  float direct = path.Length();
  // The 2 m strip now weighs about 100, far more than the extra 7 m of the detour, so the longer
  // way wins.
  NavMesh::SetAreaCost(kNavAreaJump, 50.0f);
  ASSERT_TRUE(NavMesh::CalculatePath({-6, 0, 0}, {6, 0, 0}, NavMesh::AllAreas, path));
  EXPECT_GT(path.Length(), direct + 5.0f);
  NavMesh::SetAreaCost(kNavAreaJump, before);
}

TEST_F(NavQuery, LinkJoinsTwoFloorsUntilRemoved) {
  NavMeshDataInstance mesh = NavMesh::AddNavMeshData(Bake(GapWorld()));
  uint64_t gen = NavMesh::generation();
  // Runs from the left floor to the right one; false makes it one-way. Its area decides which
  // masks may use it.
  NavMeshLinkInstance link = NavMesh::AddLink({{-2.4f, 0, 0}, {2.4f, 0, 0}, 0.0f, false, kNavAreaJump});
  // Adding a link changes the generation number, so a holder of an older number can tell that the
  // navigation world is different.
  EXPECT_NE(NavMesh::generation(), gen);

  NavMeshPath path;
  ASSERT_TRUE(NavMesh::CalculatePath({-6, 0, 0}, {6, 0, 0}, NavMesh::AllAreas, path));
  EXPECT_EQ(path.status, NavMeshPathStatus::PathComplete);
  // The link's ends snap onto the mesh, which stops half a metre short of each edge.
  bool start = false, end = false;
  // Both link ends must show up as corners, which proves that the path crosses by the link and
  // does not merely claim to be complete.
  for (Vector3 c : path.corners) {
    start = start || Vector3::Distance(c, {-2.5f, 0, 0}) < 0.35f;
    end = end || Vector3::Distance(c, {2.5f, 0, 0}) < 0.35f;
  }
  EXPECT_TRUE(start && end);
  // One way only, and not for agents that may not use the link's area.
  ASSERT_TRUE(NavMesh::CalculatePath({6, 0, 0}, {-6, 0, 0}, NavMesh::AllAreas, path));
  EXPECT_EQ(path.status, NavMeshPathStatus::PathPartial);
  // The direction is right this time, but the mask leaves out the link's area, so the link is
  // closed to this query.
  ASSERT_TRUE(NavMesh::CalculatePath({-6, 0, 0}, {6, 0, 0}, ~(1 << kNavAreaJump), path));
  EXPECT_EQ(path.status, NavMeshPathStatus::PathPartial);

  // Removing the link takes effect on the very next query, while the two floors stay in place.
  link.Remove();
  ASSERT_TRUE(NavMesh::CalculatePath({-6, 0, 0}, {6, 0, 0}, NavMesh::AllAreas, path));
  EXPECT_EQ(path.status, NavMeshPathStatus::PathPartial);
}

TEST_F(NavQuery, TriangulationCoversTheMesh) {
  NavMeshDataInstance mesh =
      NavMesh::AddNavMeshData(Bake({Floor(-10, -1, -3, 3), Floor(-1, 1, -3, 3, kNavAreaJump), Floor(1, 10, -3, 3)}));
  NavMeshTriangulation t = NavMesh::CalculateTriangulation();
  ASSERT_FALSE(t.indices.empty());
  ASSERT_EQ(t.indices.size() % 3, 0u);
  // indices holds three entries per triangle and areas one, in the same order, so triangle i uses
  // indices i * 3 to i * 3 + 2.
  ASSERT_EQ(t.areas.size(), t.indices.size() / 3);
  float area = 0.0f;
  bool sawJump = false;
  for (std::size_t i = 0; i < t.areas.size(); ++i) {
    Vector3 a = t.vertices[static_cast<std::size_t>(t.indices[i * 3])];
    Vector3 b = t.vertices[static_cast<std::size_t>(t.indices[i * 3 + 1])];
    Vector3 c = t.vertices[static_cast<std::size_t>(t.indices[i * 3 + 2])];
    // Half the length of the cross product of two edges is the triangle's area, whatever its
    // winding.
    area += Vector3::Cross(b - a, c - a).magnitude() * 0.5f;
    sawJump = sawJump || t.areas[i] == kNavAreaJump;
  }
  EXPECT_TRUE(sawJump);
  // The mesh loses 0.5 m on each side, so 20 x 6 becomes 19 x 5 = 95. The slack of 10 covers the
  // coarseness of the baked outline.
  EXPECT_NEAR(area, 19.0f * 5.0f, 10.0f);  // 20 x 6 less the radius all round
}

// Each bad input must come back as a failed result that the caller can inspect.
TEST_F(NavQuery, BadInputFailsTheBakeClearly) {
  EXPECT_FALSE(NavMeshData::Build({}, NavMeshBuildSettings{}).ok());
  // Walls only: nothing to stand on.
  NavMeshBuildSource wall;
  // A quad standing upright in the plane x = 0. There are four vertices, so index 7 is out of
  // range.
  wall.vertices = {{0, 0, 0}, {0, 3, 0}, {0, 3, 3}, {0, 0, 3}};
  wall.indices = {0, 1, 2, 0, 2, 3, 0, 7, 1};  // the last triangle names a missing vertex
  auto r = NavMeshData::Build({wall}, NavMeshBuildSettings{});
  EXPECT_FALSE(r.ok());
  NavMeshBuildSettings bad;
  bad.agentRadius = 0.0f;
  EXPECT_FALSE(NavMeshData::Build({Floor(-1, 1, -1, 1)}, bad).ok());
  // A floor 200 km on each side asks for far too large a grid. The error has to name maxGridCells,
  // so that the user learns which limit was hit.
  NavMeshBuildSource huge = Floor(-1e5f, 1e5f, -1e5f, 1e5f);
  auto big = NavMeshData::Build({huge}, NavMeshBuildSettings{});
  EXPECT_FALSE(big.ok());
  EXPECT_NE(big.error().find("maxGridCells"), std::string::npos);
}

TEST_F(NavQuery, MeshesLiveOnlyAsLongAsTheirHandle) {
  {
    NavMeshDataInstance mesh = NavMesh::AddNavMeshData(Bake(BlockWorld()));
    EXPECT_EQ(NavMesh::instanceCount(), 1);
    // Moving hands over ownership and leaves the old handle invalid. The mesh is therefore removed
    // when moved goes out of scope at the end of the block.
    NavMeshDataInstance moved = std::move(mesh);
    EXPECT_FALSE(mesh.valid());
    EXPECT_TRUE(moved.valid());
  }
  EXPECT_EQ(NavMesh::instanceCount(), 0);
  NavMeshHit hit;
  EXPECT_FALSE(NavMesh::SamplePosition({-6, 0, 0}, hit, 1.0f, NavMesh::AllAreas));
}

}  // namespace

namespace {

// Each world of the Runtime (a client of a multi-client test) has its own navigation meshes.
TEST_F(NavQuery, MeshesBelongToTheWorldThatAddedThem) {
  // The two worlds get floors on opposite sides, so a query that succeeds on the wrong side would
  // show that a mesh leaked from one world into the other.
  WorldId other = rt.CreateWorld();
  NavMeshDataInstance mine = NavMesh::AddNavMeshData(Bake({Floor(-10, -2, -3, 3)}));
  {
    // Makes the other world current until the block ends. theirs is declared after it and so is
    // destroyed first, while its own world is still the current one.
    WorldScope in(other);
    NavMeshDataInstance theirs = NavMesh::AddNavMeshData(Bake({Floor(2, 10, -3, 3)}));
    ASSERT_TRUE(theirs.valid());
    NavMeshHit hit;
    EXPECT_TRUE(NavMesh::SamplePosition({6, 0, 0}, hit, 0.5f, NavMesh::AllAreas));
    EXPECT_FALSE(NavMesh::SamplePosition({-6, 0, 0}, hit, 0.5f, NavMesh::AllAreas));
  }
  ASSERT_TRUE(mine.valid());
  NavMeshHit hit;
  // Back in the first world: its mesh came through the other world's work untouched.
  EXPECT_TRUE(NavMesh::SamplePosition({-6, 0, 0}, hit, 0.5f, NavMesh::AllAreas));
  EXPECT_FALSE(NavMesh::SamplePosition({6, 0, 0}, hit, 0.5f, NavMesh::AllAreas));
}

}  // namespace
