// Worlds of one Runtime: each has its own physics world, scenes and lookups on the one clock;
// destroying a world takes its objects and their module state along.
#include "physics_fixture.h"

namespace engine::physics_test {
namespace {

class ClientWorlds : public PhysicsTest {
 protected:
  // A floor and a ball resting on it at the same place, in the current world.
  ContactCounter* Actor(const std::string& name) {
    Floor();
    Rigidbody* ball = DynamicSphere(name, {0, 2, 0});
    return ball->gameObject()->AddComponent<ContactCounter>();
  }
};

TEST_F(ClientWorlds, BodiesAtOnePlaceInTwoWorldsNeverTouch) {
  ContactCounter* mine = Actor("Mine");
  WorldId other = runtime.CreateWorld();
  ContactCounter* theirs = nullptr;
  {
    WorldScope in(other);
    theirs = Actor("Theirs");
  }
  // The same pair in one world does touch: the check below would see it.
  Rigidbody* twinA = DynamicSphere("TwinA", {5, 2, 0});
  Rigidbody* twinB = DynamicSphere("TwinB", {5, 2.2f, 0});
  auto* twin = twinA->gameObject()->AddComponent<ContactCounter>();
  Steps(60);
  EXPECT_GT(twin->collisionEnter, 0);
  EXPECT_GT(Vector3::Distance(twinA->position(), twinB->position()), 0.9f);

  for (ContactCounter* c : {mine, theirs}) {
    EXPECT_GE(c->collisionEnter, 1);  // with its own floor
    for (const std::string& line : c->log) EXPECT_NE(line.find("Floor"), std::string::npos) << line;
    EXPECT_NEAR(c->transform()->position().x, 0.0f, 1e-4f);
    EXPECT_NEAR(c->transform()->position().y, 0.5f, 0.05f);
  }
  EXPECT_EQ(mine->transform()->position(), theirs->transform()->position());
}

TEST_F(ClientWorlds, CastsAndLookupsSeeOnlyTheCurrentWorld) {
  Actor("Mine");
  WorldId other = runtime.CreateWorld();
  {
    WorldScope in(other);
    Actor("Theirs");
    EXPECT_EQ(runtime.currentWorld(), other);
  }
  Steps(2);
  auto look = [](const char* own, const char* foreign) {
    RaycastHit hit;
    ASSERT_TRUE(Physics::Raycast(Vector3{0, 10, 0}, Vector3{0, -1, 0}, hit));
    EXPECT_EQ(hit.collider()->name(), own);
    EXPECT_EQ(Physics::RaycastAll(Vector3{0, 10, 0}, Vector3{0, -1, 0}).size(), 2u);  // its ball and floor
    EXPECT_EQ(Physics::OverlapSphere({0, 2, 0}, 0.6f).size(), 1u);  // its ball only
    EXPECT_NE(FindObject(own), nullptr);
    EXPECT_EQ(FindObject(foreign), nullptr);
    EXPECT_EQ(FindObjectsOfType<Rigidbody>().size(), 1u);
    EXPECT_EQ(SceneManager::GetActiveScene().GetRootGameObjects().size(), 2u);
  };
  look("Mine", "Theirs");
  {
    WorldScope in(other);
    look("Theirs", "Mine");
  }
  EXPECT_EQ(runtime.currentWorld(), Runtime::kMainWorld);
}

TEST_F(ClientWorlds, ADestroyedWorldTakesItsObjectsAlong) {
  WorldId other = runtime.CreateWorld();
  Ref<ContactCounter> gone;
  {
    WorldScope in(other);
    gone = Actor("Gone");
  }
  Steps(5);
  ASSERT_TRUE(gone);
  runtime.DestroyWorld(other);
  EXPECT_FALSE(gone);
  EXPECT_FALSE(runtime.HasWorld(other));
  {
    WorldScope in(other);  // a world that is gone changes nothing
    EXPECT_EQ(runtime.currentWorld(), Runtime::kMainWorld);
  }
  Steps(5);
  LogCapture log;
  runtime.DestroyWorld(Runtime::kMainWorld);
  EXPECT_TRUE(log.Contains("main world"));
  EXPECT_TRUE(runtime.HasWorld(Runtime::kMainWorld));
}

}  // namespace
}  // namespace engine::physics_test
