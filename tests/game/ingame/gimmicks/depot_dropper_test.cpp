// Spawners and droppers offline: a depot holds its count and respawns after the delay drawn at
// its last spawn, the respawn motor shrinks the delay to its floor, an area depot spawns inside
// its box, a depot replaces the object it holds, and a dropper rounds its count up.
#include <utility>

#include "game/core/pool_manger.h"
#include "game/core/pool_prefab_depot.h"
#include "game/ingame/gimmicks/depot_objects.h"
#include "game/ingame/gimmicks/pad_objects.h"
#include "game/ingame/gimmicks/physics_object.h"
#include "tests/game/ingame/gimmicks/gimmick_fixture.h"

namespace gimmicktest {
namespace {

using namespace IngameObject;

// Runs depots and a dropper without a network and checks how many objects they put out, when and
// where. Prop makes the template that the depots copy, Area builds a depot around it, and Spawned
// lists the resulting pieces. Most ranges have equal ends, which takes the chance out of the
// delays and counts, so the tests can look just before and just after a spawn is due.
class DepotTest : public GimmickTest {
 protected:
  SceneObject* Prop() {
    return Template("Prop", [](SceneObject* o) {
      o->AddComponent<engine::BoxCollider>()->size({0.5f, 0.5f, 0.5f});
      // Kinematic in the template, so a spawned piece with a free body shows that the depot
      // released it.
      Body(o, 1.0f, true);
      o->AddComponent<PhysicsObject>()->useFallDestroyded = false;
    });
  }
  AreaDepotObject* Area(SceneObject* prop, int maxCount, RangeFloat respawn) {
    SceneObject* o = Make("Area", {0, 5, 0}, [&](SceneObject* a) {
      auto* box = a->AddComponent<engine::BoxCollider>();
      // No height: spawn points lie at y = 5 exactly and within 1 of the centre along x and z.
      box->size({2, 0, 2});
      box->isTrigger(true);
      auto* depot = a->AddComponent<AreaDepotObject>();
      depot->spawnPrefabs = {prop};
      depot->maxSpawnCount = maxCount;
      depot->respawnDelay = respawn;
    });
    return o->GetComponent<AreaDepotObject>();
  }
  std::vector<PhysicsObject*> Spawned() { return engine::FindObjectsOfType<PhysicsObject>(); }
};

TEST_F(DepotTest, ADepotHoldsItsCountAndRespawnsAfterTheDelayCountedFromTheDestruction) {
  AreaDepotObject* depot = Area(Prop(), 1, RangeFloat(1.0f, 1.0f));
  Steps(3);
  ASSERT_EQ(Spawned().size(), 1u);
  // Three times the delay passes while the depot is full. The wait after the destruction must
  // still be a whole second: nothing at 0.9 s, one piece at 1.1 s.
  Seconds(3.0);
  EXPECT_EQ(Spawned().size(), 1u) << "full: it waits";
  EXPECT_EQ(depot->currentSpawnCount(), 1);
  Spawned().front()->Destroy();
  EXPECT_EQ(depot->currentSpawnCount(), 0);
  Seconds(0.9);
  EXPECT_TRUE(Spawned().empty());
  Seconds(0.2);
  EXPECT_EQ(Spawned().size(), 1u);
}

TEST_F(DepotTest, AnAreaDepotSpawnsOnItsFlatBoxAndFreesTheBody) {
  Area(Prop(), 20, RangeFloat(0.0f, 0.0f));
  Seconds(0.5);
  auto spawned = Spawned();
  ASSERT_GE(spawned.size(), 10u);
  for (PhysicsObject* p : spawned) {
    // The start position is compared, because the pieces have been falling since they spawned.
    const Vector3 at = p->startPosition();
    EXPECT_NEAR(at.y, 5.0f, 1e-4f);
    EXPECT_LE(std::abs(at.x), 1.0f);
    EXPECT_LE(std::abs(at.z), 1.0f);
    EXPECT_FALSE(p->body->isKinematic()) << "spawned pieces fall";
  }
}

TEST_F(DepotTest, TheRespawnMotorShrinksTheDelayToItsFloor) {
  AreaDepotObject* depot = Area(Prop(), 1, RangeFloat(5.0f, 8.0f));
  // Set after the depot was switched on but before its first frame, so the motor works for the
  // full 10 s.
  depot->useMotor = true;
  depot->motor.addRespawnDelay = -0.1f;
  depot->motor.minRespawnDelay = 2.0f;
  Seconds(10.0);
  // The change is -0.1 per second: 10 s take the range from 5..8 to 4..7. The tolerance of 0.05
  // allows for half a second of motor time.
  EXPECT_NEAR(depot->respawnDelay.MinValue(), 4.0f, 0.05f);
  EXPECT_NEAR(depot->respawnDelay.MaxValue(), 7.0f, 0.05f);
  Seconds(60.0);
  // After 70 s the sum would be -7, giving -2 and 1. Both ends lie below the floor, so both are
  // held at exactly 2.
  EXPECT_EQ(depot->respawnDelay.MinValue(), 2.0f);
  EXPECT_EQ(depot->respawnDelay.MaxValue(), 2.0f);
}

TEST_F(DepotTest, ADepotReplacesTheObjectItHoldsWithoutTheSpawnEffect) {
  SceneObject* prop = Prop();
  SceneObject* effect = Template("Effect", [](SceneObject*) {});
  SceneObject* held = Make("Held", {0, 1, 0}, [](SceneObject* o) {
    o->AddComponent<engine::BoxCollider>();
    Body(o, 1.0f, true);
    o->AddComponent<PhysicsObject>();
  });
  int heldDestroyed = 0;
  held->GetComponent<PhysicsObject>()->onDestroy.Add([&](BaseObject*) { ++heldDestroyed; });
  SceneObject* o = Make("Depot", {0, 1, 0}, [&](SceneObject* d) {
    auto* depot = d->AddComponent<DepotObject>();
    depot->spawnPrefab = prop;
    depot->spawnEfcPrefab = effect;
    depot->loadedObject = held;
    depot->maxSpawnCount = 2;
    depot->respawnDelay = RangeFloat(1.0f, 1.0f);
  });
  auto* depot = o->GetComponent<DepotObject>();
  // The held object stays until the first delay of 1.0 s is over, and the two waits look at 0.9
  // and 1.1 s. A second spawn is not yet due.
  Seconds(0.9);
  EXPECT_EQ(heldDestroyed, 0);
  Seconds(0.2);
  EXPECT_EQ(heldDestroyed, 1) << "the held object was taken out on the first spawn";
  // The pool knew the held object as a copy of the template, so the replacement reuses it.
  EXPECT_EQ(depot->loadedObject.get(), held);
  EXPECT_TRUE(held->activeSelf());
  EXPECT_EQ(depot->currentSpawnCount(), 1);
  EXPECT_TRUE(engine::FindObject("Effect") == nullptr) << "a replacement shows no spawn effect";
}

TEST_F(DepotTest, ADropperRoundsItsCountUp) {
  SceneObject* coin = Template("Drop", [](SceneObject* o) {
    o->AddComponent<engine::SphereCollider>()->radius(0.1f);
    Body(o, 0.1f);
  });
  // A fraction goes up, 2.1 to 3, while whole counts stay as they are: 1.0 gives 1 and 3.0 gives
  // 3.
  for (const std::pair<float, unsigned>& row : {std::pair{2.1f, 3u}, std::pair{1.0f, 1u}, std::pair{3.0f, 3u}}) {
    const float count = row.first;  // named copies: the set-up lambda captures them
    const unsigned expected = row.second;
    SceneObject* o = Make("Dropper", {0, 0, 0}, [&](SceneObject* d) {
      auto* dropper = d->AddComponent<DropperObject>();
      dropper->dropObject = coin;
      dropper->dropCount = RangeFloat(count, count);
      dropper->dropRandomAngle = {20, 20, 20};
    });
    o->GetComponent<DropperObject>()->Drop({0, 1, 0}, {0, 1, 0});
    Seconds(0.2);
    PoolPrefabDepot* pool = PoolManger::instance()->GetPool("drops");
    size_t live = 0;
    for (engine::Transform* t : pool->transform()->children())
      if (t->gameObject()->activeSelf()) {
        ++live;
        // The rows share one pool, so the counted drops are switched off here, or the next row
        // would count them again.
        t->gameObject()->SetActive(false);
      }
    EXPECT_EQ(live, expected) << count;
  }
}

}  // namespace
}  // namespace gimmicktest
