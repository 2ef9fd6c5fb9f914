// Scenes baked at load from their colliders, and agents walking them frame by frame.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/log.h"
#include "engine/core/object_api.h"
#include "engine/core/scene_manager.h"
#include "engine/nav/nav_mesh_agent.h"
#include "engine/nav/nav_mesh_surface.h"
#include "engine/nav/off_mesh_link.h"
#include "engine/physics/primitive_colliders.h"
#include "engine/physics/rigidbody.h"
#include "nav_fixture.h"

using namespace engine;
using namespace navtest;

namespace {

// These repeat the Block object's position and size in kBlockScene below. Change both together, or
// the avoidance checks test the wrong area.
const Vector3 kBlockCenter{0.0f, 1.0f, 0.0f};
const Vector3 kBlockSize{2.0f, 2.0f, 6.0f};

// A 20 x 10 floor with a block in the middle, baked from colliders by a surface.
const char* kBlockScene = R"({"objects": [
  {"name": "Nav", "components": [{"type": "NavMeshSurface"}]},
  {"name": "Floor", "transform": {"position": [0, -0.25, 0]},
   "components": [{"type": "BoxCollider", "size": [20, 0.5, 10]}]},
  {"name": "Block", "transform": {"position": [0, 1, 0]},
   "components": [{"type": "BoxCollider", "size": [2, 2, 6]}]},
  {"name": "Agent", "transform": {"position": [-6, 0, 0]},
   "components": [{"type": "NavMeshAgent", "speed": 4, "acceleration": 20}]}
]})";

// Two floors 4 m apart joined by a one-way link; the agent starts on the left one.
std::string GapScene(bool autoTraverse) {
  // The floors span x from -10 to -2 and from 2 to 10. The link ends at -2.4 and 2.4 lie just past
  // the edges of the baked mesh, which stops about 0.5 m short of each floor's end, so they have
  // to snap onto it. The text is cut in two around the flag so that it lands in the JSON as a bare
  // true or false.
  return std::string(R"({"objects": [
  {"name": "Left", "transform": {"position": [-6, -0.25, 0]},
   "components": [{"type": "BoxCollider", "size": [8, 0.5, 6]}]},
  {"name": "Right", "transform": {"position": [6, -0.25, 0]},
   "components": [{"type": "BoxCollider", "size": [8, 0.5, 6]}]},
  {"name": "LinkStart", "id": "s", "transform": {"position": [-2.4, 0, 0]}},
  {"name": "LinkEnd", "id": "e", "transform": {"position": [2.4, 0, 0]}},
  {"name": "Link", "components": [{"type": "OffMeshLink", "id": "link", "startTransform": "s",
                                   "endTransform": "e", "biDirectional": false, "area": 2}]},
  {"name": "Agent", "transform": {"position": [-6, 0, 0]},
   "components": [{"type": "NavMeshAgent", "speed": 4, "acceleration": 20, "autoTraverseOffMeshLink": )") +
         (autoTraverse ? "true" : "false") + R"(}]},
  {"name": "Nav", "components": [{"type": "NavMeshSurface"}]}
]})";
}

// gtest builds a new fixture for each test, so each one gets its own Runtime before its scene
// loads. The tests then drive time by hand through rt.
class NavAgent : public ::testing::Test {
 protected:
  // Returns void because ASSERT_TRUE leaves the enclosing function with a plain return.
  void Load(const std::string& json) {
    auto scene = SceneManager::LoadSceneFromText("navtest", json, LoadSceneMode::Additive);
    ASSERT_TRUE(scene.ok()) << scene.error();
  }
  // Looks the agent up by name, so a scene used with this helper needs an object called "Agent"
  // that carries a NavMeshAgent.
  NavMeshAgent* Agent() { return FindObject("Agent")->GetComponent<NavMeshAgent>(); }
  // Asks for closeness and near standstill together, so an agent passing through the goal does not
  // count as arrived. It reads the simulated position, not the transform, and so also works while
  // updatePosition is off.
  bool Arrived(NavMeshAgent* a, Vector3 goal, float within = 0.1f) {
    return Vector3::Distance(a->nextPosition(), goal) < within && a->velocity().magnitude() < 0.05f;
  }
  Runtime rt;
};

TEST_F(NavAgent, WalksAroundTheBlockToItsDestination) {
  Load(kBlockScene);
  NavMeshAgent* agent = Agent();
  ASSERT_TRUE(agent->isOnNavMesh());
  ASSERT_TRUE(agent->SetDestination({6, 0, 0}));
  // No frame has run since SetDestination, so the path must have been planned within the call
  // itself.
  EXPECT_FALSE(agent->pathPending());
  EXPECT_TRUE(agent->hasPath());
  EXPECT_EQ(agent->pathStatus(), NavMeshPathStatus::PathComplete);
  // The mesh keeps 0.5 m off the block, so the route turns near (-1.5, 3.5) and (1.5, 3.5) or
  // their mirror images: about 5.7 + 3 + 5.7 = 14.4 m, against 12 m straight through.
  EXPECT_GT(agent->remainingDistance(), 14.0f);
  EXPECT_TRUE(PolylineAvoids(agent->path().corners, kBlockCenter, kBlockSize));

  bool entered = false;
  bool arrived = rt.RunUntil(
      [&] {
        // Checked each time the condition is evaluated, so a short cut through the block is caught
        // even if the agent still arrives. The 0.05 margin shrinks the footprint to |x| < 0.95 and
        // |z| < 2.95, so grazing a face does not count.
        entered = entered || InsideFootprint(agent->transform()->position(), kBlockCenter, kBlockSize, 0.05f);
        return Arrived(agent, {6, 0, 0});
      },
      10.0);
  EXPECT_TRUE(arrived);
  EXPECT_FALSE(entered);
  EXPECT_NEAR(agent->transform()->position().x, 6.0f, 0.1f);
  EXPECT_LT(agent->remainingDistance(), 0.05f);
  // It turned to face where it went last (towards +x after rounding the block).
  EXPECT_GT(Vector3::Dot(agent->transform()->forward(), Vector3::right()), 0.7f);
}

TEST_F(NavAgent, SpeedAndStoppingDistance) {
  Load(kBlockScene);
  NavMeshAgent* agent = Agent();
  agent->stoppingDistance(2.0f);
  ASSERT_TRUE(agent->SetDestination({-6, 0, 4}));
  // At acceleration 20 the agent can reach 4 m/s in 0.2 s and cover at most about 1.6 m by now.
  // That is short of the 2 m to its stopping point, so it must still be moving.
  rt.RunFor(0.5);
  float speed = agent->velocity().magnitude();
  EXPECT_LE(speed, 4.0f + 1e-3f);
  EXPECT_GT(speed, 1.0f);
  rt.RunFor(4.0);
  // The goal is 4 m away and the agent halts 2 m before it, measured from the goal.
  EXPECT_NEAR(Vector3::Distance(agent->nextPosition(), {-6, 0, 4}), 2.0f, 0.15f);
  EXPECT_LT(agent->velocity().magnitude(), 0.05f);
}

TEST_F(NavAgent, CrossesALinkByItself) {
  Load(GapScene(true));
  NavMeshAgent* agent = Agent();
  OffMeshLink* link = FindObject("Link")->GetComponent<OffMeshLink>();
  ASSERT_TRUE(link->isLinked());
  ASSERT_TRUE(agent->SetDestination({6, 0, 0}));
  EXPECT_EQ(agent->pathStatus(), NavMeshPathStatus::PathComplete);
  // The upcoming link is known as soon as the path is planned, long before the agent stands on it.
  EXPECT_TRUE(agent->nextOffMeshLinkData().valid);

  bool sawLink = false;
  OffMeshLinkData seen;
  bool arrived = rt.RunUntil(
      [&] {
        // Keeps the data from the first moment on the link, because by the time the agent arrives
        // it has left the link again.
        if (agent->isOnOffMeshLink() && !sawLink) {
          sawLink = true;
          seen = agent->currentOffMeshLinkData();
        }
        return Arrived(agent, {6, 0, 0});
      },
      10.0);
  EXPECT_TRUE(arrived);
  ASSERT_TRUE(sawLink);
  EXPECT_TRUE(seen.valid);
  EXPECT_TRUE(seen.offMeshLink == link);
  EXPECT_EQ(seen.area, 2);
  // The reported ends are the points snapped onto the mesh, near -2.5 and 2.5, not the -2.4 and
  // 2.4 of the transforms.
  EXPECT_NEAR(seen.startPos.x, -2.5f, 0.35f);
  EXPECT_NEAR(seen.endPos.x, 2.5f, 0.35f);
  EXPECT_FALSE(agent->isOnOffMeshLink());
}

// With autoTraverseOffMeshLink off, the agent halts at the link and hands the crossing over to the
// caller, who ends it with CompleteOffMeshLink.
TEST_F(NavAgent, WaitsOnALinkUntilCompleted) {
  Load(GapScene(false));
  NavMeshAgent* agent = Agent();
  ASSERT_TRUE(agent->SetDestination({6, 0, 0}));
  ASSERT_TRUE(rt.RunUntil([&] { return agent->isOnOffMeshLink(); }, 5.0));
  rt.RunFor(2.0);  // it stays at the link's start
  EXPECT_TRUE(agent->isOnOffMeshLink());
  EXPECT_NEAR(agent->transform()->position().x, -2.5f, 0.35f);
  EXPECT_EQ(agent->velocity(), Vector3::zero());
  // Read before completing, while the agent is still on the link that this data describes.
  Vector3 end = agent->currentOffMeshLinkData().endPos;

  agent->CompleteOffMeshLink();
  EXPECT_FALSE(agent->isOnOffMeshLink());
  // Completing puts the agent at the far end at once, with no frame in between; from there it
  // walks on along the same path.
  EXPECT_NEAR(agent->transform()->position().x, end.x, 0.05f);
  EXPECT_TRUE(rt.RunUntil([&] { return Arrived(agent, {6, 0, 0}); }, 5.0));
}

TEST_F(NavAgent, DeactivatedLinkLeavesOnlyAPartialPath) {
  Load(GapScene(true));
  NavMeshAgent* agent = Agent();
  OffMeshLink* link = FindObject("Link")->GetComponent<OffMeshLink>();
  // Takes effect immediately: the link is gone before the path below is planned.
  link->activated(false);
  EXPECT_FALSE(link->isLinked());
  ASSERT_TRUE(agent->SetDestination({6, 0, 0}));
  EXPECT_EQ(agent->pathStatus(), NavMeshPathStatus::PathPartial);
  // The agent also stands still at x = -6 before it starts, so the position test is needed to tell
  // the end of the walk from its beginning.
  EXPECT_TRUE(rt.RunUntil([&] { return agent->velocity().magnitude() < 0.01f && agent->nextPosition().x > -3.0f; }, 5.0));
  EXPECT_NEAR(agent->nextPosition().x, -2.5f, 0.3f);

  // Re-activating rebuilds the mesh; the agent replans and crosses.
  link->activated(true);
  // The new path is complete without a frame having run, so the link is usable again as soon as
  // activated(true) returns.
  ASSERT_TRUE(agent->SetDestination({6, 0, 0}));
  EXPECT_EQ(agent->pathStatus(), NavMeshPathStatus::PathComplete);
  EXPECT_TRUE(rt.RunUntil([&] { return Arrived(agent, {6, 0, 0}); }, 6.0));
}

// With both updates off, the agent still simulates its walk in nextPosition while the transform
// keeps its old position and rotation.
TEST_F(NavAgent, WithoutUpdatePositionOnlyTheSimulationMoves) {
  Load(kBlockScene);
  NavMeshAgent* agent = Agent();
  agent->updatePosition(false);
  agent->updateRotation(false);
  ASSERT_TRUE(agent->SetDestination({-6, 0, 4}));
  rt.RunFor(0.5);
  EXPECT_NEAR(agent->transform()->position().x, -6.0f, 1e-4f);
  EXPECT_NEAR(agent->transform()->position().z, 0.0f, 1e-4f);
  EXPECT_GT(agent->nextPosition().z, 0.5f);
  EXPECT_EQ(agent->transform()->rotation(), Quaternion::identity());

  // Warp moves both and keeps the destination.
  ASSERT_TRUE(agent->Warp({-8, 0, -4}));
  // Warp writes the transform even though updatePosition is still off.
  EXPECT_NEAR(agent->transform()->position().x, -8.0f, 0.05f);
  EXPECT_NEAR(agent->nextPosition().z, -4.0f, 0.05f);
  EXPECT_TRUE(agent->hasPath());
  // The goal from before the warp survives, so the agent sets off again from the new place with no
  // second SetDestination.
  EXPECT_NEAR(agent->destination().z, 4.0f, 0.1f);
  EXPECT_TRUE(rt.RunUntil([&] { return Arrived(agent, {-6, 0, 4}); }, 6.0));
}

TEST_F(NavAgent, BaseOffsetRaisesTheObjectAboveItsMeshPoint) {
  Load(kBlockScene);
  NavMeshAgent* agent = Agent();
  agent->baseOffset(1.0f);
  ASSERT_TRUE(agent->Warp({-6, 1, 0}));  // object positions include the offset
  EXPECT_NEAR(agent->transform()->position().y, 1.0f, 0.15f);
  // nextPosition includes the base offset too: mesh height 0 plus 1.
  EXPECT_NEAR(agent->nextPosition().y, 1.0f, 0.15f);
  ASSERT_TRUE(agent->SetDestination({-6, 0, 4}));
  // The destination was given at mesh height, y = 0, but arrival is measured at y = 1 because
  // nextPosition carries the offset. The wider 0.2 leaves room for the baked surface not lying
  // exactly at 0.
  ASSERT_TRUE(rt.RunUntil([&] { return Arrived(agent, {-6, 1, 4}, 0.2f); }, 5.0));
  EXPECT_NEAR(agent->transform()->position().y, 1.0f, 0.15f);
}

TEST_F(NavAgent, OffTheMeshAgentCannotPlanUntilWarped) {
  Load(kBlockScene);
  SceneObject* far = SceneObject::Create("Far");
  // The floor ends at x = 10. The position is set before the component is added, so the agent
  // starts its life away from the mesh.
  far->transform()->position({40, 0, 0});
  NavMeshAgent* agent = far->AddComponent<NavMeshAgent>();
  EXPECT_FALSE(agent->isOnNavMesh());
  // A false result does not discard the request: the destination is kept and pathPending stays
  // true.
  EXPECT_FALSE(agent->SetDestination({6, 0, 0}));
  EXPECT_FALSE(agent->hasPath());
  EXPECT_TRUE(agent->pathPending());  // waiting for a mesh under it
  // A warp to a point with no mesh nearby fails, and the agent goes on waiting.
  EXPECT_FALSE(agent->Warp({60, 0, 0}));
  ASSERT_TRUE(agent->Warp({-6, 0, -4}));
  EXPECT_TRUE(agent->isOnNavMesh());
  EXPECT_TRUE(agent->hasPath());  // the waiting destination is planned on arrival
  EXPECT_TRUE(rt.RunUntil([&] { return Arrived(agent, {6, 0, 0}); }, 10.0));
}

TEST_F(NavAgent, ResetPathAndIsStoppedHaltTheAgent) {
  Load(kBlockScene);
  NavMeshAgent* agent = Agent();
  ASSERT_TRUE(agent->SetDestination({-6, 0, 4}));
  rt.RunFor(0.3);
  // Stopping is a pause that keeps the path, so clearing the flag is enough to walk on. ResetPath
  // below drops the path altogether.
  agent->isStopped(true);
  rt.RunFor(1.0);
  EXPECT_LT(agent->velocity().magnitude(), 0.01f);
  Vector3 held = agent->nextPosition();
  EXPECT_TRUE(agent->hasPath());
  agent->isStopped(false);
  rt.RunFor(0.3);
  EXPECT_GT(Vector3::Distance(agent->nextPosition(), held), 0.2f);
  agent->ResetPath();
  EXPECT_FALSE(agent->hasPath());
  // Without a path the remaining distance is infinite, not 0, so code that tests for a small
  // distance does not take an idle agent for one that has arrived.
  EXPECT_TRUE(std::isinf(agent->remainingDistance()));
  Vector3 at = agent->nextPosition();
  rt.RunFor(0.5);
  // Exact up to the vectors' tolerance: the agent does not coast on after ResetPath.
  EXPECT_EQ(agent->nextPosition(), at);
}

TEST_F(NavAgent, BakeSkipsTriggersBodiesAndIgnoredObjectsAndAppliesAreas) {
  // Trigger, Crate, Ignored and Hidden are each 10 deep, the full depth of the floor, so any one
  // of them taken into the bake would cut the way from x = -8 to x = 8. Each is left out for a
  // different reason. Pad covers z from 2 to 4, clear of that line, and tests the area override
  // alone.
  Load(R"({"objects": [
    {"name": "Nav", "components": [{"type": "NavMeshSurface"}]},
    {"name": "Floor", "transform": {"position": [0, -0.25, 0]},
     "components": [{"type": "BoxCollider", "size": [20, 0.5, 10]}]},
    {"name": "Trigger", "transform": {"position": [-3, 1, 0]},
     "components": [{"type": "BoxCollider", "size": [1, 2, 10], "isTrigger": true}]},
    {"name": "Crate", "transform": {"position": [0, 1, 0]},
     "components": [{"type": "BoxCollider", "size": [1, 2, 10]}, {"type": "Rigidbody", "isKinematic": true}]},
    {"name": "Ignored", "transform": {"position": [3, 1, 0]},
     "components": [{"type": "BoxCollider", "size": [1, 2, 10]},
                    {"type": "NavMeshModifier", "ignoreFromBuild": true}]},
    {"name": "Pad", "transform": {"position": [6, 0.05, 3]},
     "components": [{"type": "BoxCollider", "size": [2, 0.1, 2]},
                    {"type": "NavMeshModifier", "overrideArea": true, "area": 2}]},
    {"name": "Hidden", "active": false, "transform": {"position": [-6, 1, 0]},
     "components": [{"type": "BoxCollider", "size": [1, 2, 10]}]}
  ]})");
  NavMeshPath path;
  ASSERT_TRUE(NavMesh::CalculatePath({-8, 0, 0}, {8, 0, 0}, NavMesh::AllAreas, path));
  EXPECT_EQ(path.status, NavMeshPathStatus::PathComplete);
  // Only the start and end points remain, which means a straight line.
  EXPECT_EQ(path.corners.size(), 2u);  // nothing in the way
  NavMeshHit hit;
  ASSERT_TRUE(NavMesh::SamplePosition({6, 0.1f, 3}, hit, 0.3f, NavMesh::AllAreas));
  // The mask holds one bit for the area that was hit: area 2 gives 1 << 2 = 4.
  EXPECT_EQ(hit.mask, 1 << 2);
}

TEST_F(NavAgent, UnloadingTheSceneRemovesItsMesh) {
  Load(kBlockScene);
  EXPECT_EQ(NavMesh::instanceCount(), 1);
  SceneObject* nav = FindObject("Nav");
  nav->SetActive(false);
  // Disabling the surface removes its mesh at once, without a frame, and the agent is off the mesh
  // from that moment.
  EXPECT_EQ(NavMesh::instanceCount(), 0);
  EXPECT_FALSE(Agent()->isOnNavMesh());
  nav->SetActive(true);  // re-enabling loads the same bake again
  EXPECT_EQ(NavMesh::instanceCount(), 1);
  EXPECT_TRUE(Agent()->isOnNavMesh());
  Destroy(nav);
  // The destroyed object is given a frame to go away before the count is read, unlike SetActive
  // above.
  rt.Step();
  EXPECT_EQ(NavMesh::instanceCount(), 0);
}

}  // namespace
