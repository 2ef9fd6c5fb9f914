// A platform on a route travels to the goal, turns round and comes back to the start, and turns
// again there; its owner alone decides each next waypoint.
#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "game/actor/waypoint_route.h"
#include "game/ingame/waypoint_move_object.h"

namespace {

using engine::Vector3;

// At 4 units a second the 4-unit leg takes about one second. The checks at 0.6, 1.2 and 2.4 s of
// run time therefore fall between the turns, near 1.0 and 2.0 s, and not on them.
TEST(WaypointMoveObjectTest, APlatformTurnsAtTheGoalAndAgainAtTheStart) {
  engine::Runtime::Options o;
  o.frameDelta = 0.02;
  engine::Runtime rt(o);
  engine::SceneObject* r = engine::SceneObject::Create("Route");
  // The route stays inactive while it is built, so its root and links are set before its
  // components become active.
  r->SetActive(false);
  auto* a = engine::SceneObject::Create("A", r->transform())->AddComponent<WaypointLink>();
  engine::SceneObject* bObject = engine::SceneObject::Create("B", r->transform());
  bObject->transform()->position({0, 0, 4});
  auto* b = bObject->AddComponent<WaypointLink>();
  a->nextLinks.emplace_back(b);
  auto* route = r->AddComponent<WaypointRoute>();
  route->root = a;
  r->SetActive(true);

  engine::SceneObject* frame = engine::SceneObject::Create("Frame");
  engine::SceneObject* p = engine::SceneObject::Create("Platform", frame->transform());
  p->SetActive(false);
  auto* platform = p->AddComponent<IngameObject::WaypointMoveObject>();
  platform->route = route;
  platform->velocity = 4.0f;
  p->SetActive(true);

  // 0.6 s at speed 4 is about 2.4 units, so 1.5 leaves room for a slow first frame.
  rt.RunFor(0.6);
  EXPECT_GT(p->transform()->position().z, 1.5f) << "on its way to the goal";
  rt.RunFor(0.6);
  EXPECT_EQ(platform->currentWaypoint.get(), a) << "at the goal it turned back";
  EXPECT_TRUE(platform->isBack);
  rt.RunFor(1.2);
  EXPECT_EQ(platform->currentWaypoint.get(), b) << "and at the start it turned again";
  EXPECT_FALSE(platform->isBack);
}

}  // namespace
