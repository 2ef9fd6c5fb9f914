// Several game clients in one process: each client's objects live in the world of its context
// (its scenes, physics world and navigation), so the copies the clients make of one networked
// actor never touch, and casts and lookups inside one client see only its own objects.
#include <gtest/gtest.h>

#include "engine/core/object_api.h"
#include "engine/core/scene_manager.h"
#include "engine/physics/physics.h"
#include "engine/physics/primitive_colliders.h"
#include "engine/physics/rigidbody.h"
#include "tests/game/network/net_test_support.h"

namespace netgame {
namespace {

class Touches : public engine::Behaviour {
 public:
  int count = 0;
  void OnCollisionEnter(const engine::Collision&) override { ++count; }
};

// The networked actor of these tests: a ball at the place it is made, no gravity.
class BallFactory : public INetObjectFactory {
 public:
  std::string prefix;
  engine::Ref<engine::SceneObject> made;
  engine::SceneObject* Create(const std::string& templateName, engine::Vector3 position,
                              engine::Quaternion rotation) override {
    if (templateName != "Ball") return nullptr;
    engine::SceneObject* o = engine::SceneObject::Create(prefix + "Ball");
    o->transform()->position(position);
    o->transform()->rotation(rotation);
    o->AddComponent<NetworkView>();
    o->AddComponent<engine::SphereCollider>()->radius(0.5f);
    o->AddComponent<engine::Rigidbody>()->useGravity(false);
    o->AddComponent<Touches>();
    made = o;
    return o;
  }
};

class ClientWorlds : public NetTest {};

TEST_F(ClientWorlds, TwoClientsCopiesOfOneActorDoNotTouch) {
  GameClient& a = NewClient("ua");
  GameClient& b = NewClient("ub");
  BallFactory ballsA, ballsB;
  ballsA.prefix = "a.";
  ballsB.prefix = "b.";
  a->netObjectFactory = &ballsA;
  b->netObjectFactory = &ballsB;
  ASSERT_TRUE(IntoNewRoom(a, MatchOption()));
  ASSERT_TRUE(IntoRoomOf(b, a));
  ASSERT_TRUE(a.As([] { return static_cast<bool>(PhotonManager::Instantiate("Ball", {0, 1, 0}, {})); }));
  WAIT_FOR(ballsB.made);
  ASSERT_TRUE(ballsA.made);
  RunFor(0.5);

  // Two bodies at one place, one per client world: neither was pushed or touched.
  for (BallFactory* f : {&ballsA, &ballsB}) {
    engine::SceneObject* ball = f->made.get();
    ASSERT_NE(ball, nullptr);
    EXPECT_EQ(ball->GetComponent<Touches>()->count, 0) << ball->name();
    EXPECT_NEAR(engine::Vector3::Distance(ball->transform()->position(), {0, 1, 0}), 0.0f, 1e-4f) << ball->name();
  }
  EXPECT_NE(ballsA.made->scene(), ballsB.made->scene());

  // Casts and lookups inside one client see only that client's objects.
  for (GameClient* c : {&a, &b}) {
    const std::string own = c == &a ? "a.Ball" : "b.Ball";
    const std::string other = c == &a ? "b.Ball" : "a.Ball";
    c->As([&] {
      auto hits = engine::Physics::RaycastAll(engine::Vector3{0, 10, 0}, engine::Vector3{0, -1, 0});
      ASSERT_EQ(hits.size(), 1u) << own;
      EXPECT_EQ(hits[0].collider()->gameObject()->name(), own);
      EXPECT_EQ(engine::Physics::OverlapSphere({0, 1, 0}, 2.0f).size(), 1u) << own;
      EXPECT_NE(engine::FindObject(own), nullptr);
      EXPECT_EQ(engine::FindObject(other), nullptr);
      EXPECT_EQ(engine::FindObjectsOfType<Touches>().size(), 1u) << own;
      EXPECT_EQ(engine::FindObjectOfType<PhotonManager>(), c->get());
    });
  }
}

TEST_F(ClientWorlds, AClientGoneTakesItsWorldAlong) {
  auto context = NetworkClientContext::Create();
  engine::Ref<engine::SceneObject> left;
  {
    NetworkClientContext::Scope scope(context);
    left = engine::SceneObject::Create("Left");
    left->AddComponent<engine::SphereCollider>();
  }
  EXPECT_EQ(engine::FindObject("Left"), nullptr);  // not in this client's world
  ASSERT_TRUE(left);
  context.reset();  // the last owner of that client
  EXPECT_FALSE(left);
  RunFor(0.1);  // the frame loop runs on without it
}

}  // namespace
}  // namespace netgame
