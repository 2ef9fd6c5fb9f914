// A navigation link that follows two moving points keeps its ends' offsets and moves them only
// at its update timing.
#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "engine/nav/off_mesh_link.h"
#include "game/ingame/nav_mesh_link_connection.h"

namespace {

using engine::Vector3;

TEST(NavMeshLinkConnectionTest, TheLinksEndsFollowTheirPointsAtTheUpdateTiming) {
  engine::Runtime rt;
  engine::SceneObject* platform = engine::SceneObject::Create("Platform");
  engine::SceneObject* edge = engine::SceneObject::Create("Edge", platform->transform());
  edge->transform()->position({5, 0, 0});
  engine::SceneObject* o = engine::SceneObject::Create("Link");
  // Kept inactive while it is built, so the connection starts only once the link's ends and
  // startPoint are set.
  o->SetActive(false);
  engine::SceneObject* start = engine::SceneObject::Create("Start", o->transform());
  start->transform()->position({5, 0, 1});  // one unit beside the edge
  engine::SceneObject* end = engine::SceneObject::Create("End", o->transform());
  end->transform()->position({0, 0, 0});
  auto* link = o->AddComponent<engine::OffMeshLink>();
  link->startTransform = start->transform();
  link->endTransform = end->transform();
  auto* connection = o->AddComponent<NavMeshLinkConnection>();
  connection->startPoint = edge->transform();
  o->SetActive(true);
  // This frame lets the connection start while the edge is still at (5, 0, 0), where the start's
  // offset is (0, 0, 1). Moving the platform first would make it (-2, 0, 1).
  rt.RunFrames(1);
  platform->transform()->position({2, 0, 0});
  rt.RunFor(0.2);
  EXPECT_EQ(start->transform()->position(), Vector3(5, 0, 1)) << "not before the update timing";
  rt.RunFor(0.4);
  // The platform carried its child edge to (7, 0, 0), and the kept offset (0, 0, 1) is added to
  // that. The update falls between 0.2 and 0.6 seconds after the move.
  EXPECT_EQ(start->transform()->position(), Vector3(7, 0, 1));
  EXPECT_EQ(end->transform()->position(), Vector3(0, 0, 0)) << "an end without a point stays";
}

}  // namespace
