// Sleeping bodies: the threshold that puts them to sleep, and every change of shape, scale,
// layer, layer matrix or static surroundings that must wake them (a sleeping body would
// otherwise stay inside a floor, or on one it no longer collides with, or in the air).
#include "tests/engine/physics/physics_fixture.h"

namespace engine::physics_test {
namespace {

class SleepTest : public PhysicsTest {
 protected:
  // A unit box resting asleep on what is below `at`.
  Rigidbody* SleepingBox(Vector3 at = {0, 0.5f, 0}, int layer = 0) {
    Rigidbody* box = DynamicBox("Box", at);
    box->gameObject()->layer(layer);
    Steps(60);
    EXPECT_TRUE(box->IsSleeping());
    return box;
  }
};

TEST_F(SleepTest, ScaledSleepingBodyRisesOutOfTheFloor) {
  Floor();
  Rigidbody* box = SleepingBox();
  box->transform()->localScale({2, 2, 2});
  Steps(60);
  EXPECT_NEAR(box->position().y, 1.0f, 0.03f) << "a 2 m box rests with its centre 1 m up";
}

TEST_F(SleepTest, ShapeChangeWakesTheBodyAndWhatRestsOnIt) {
  Floor();
  Rigidbody* box = SleepingBox();
  Rigidbody* top = DynamicBox("Top", {0, 1.5f, 0});
  Steps(60);
  ASSERT_TRUE(top->IsSleeping());
  box->GetComponent<BoxCollider>()->size({1, 0.4f, 1});
  EXPECT_FALSE(box->IsSleeping());
  Steps(80);
  EXPECT_NEAR(box->position().y, 0.2f, 0.03f) << "the shrunk box settled onto the floor";
  EXPECT_NEAR(top->position().y, 0.9f, 0.03f) << "the box on top followed it down, not left in the air";
}

TEST_F(SleepTest, SwitchingOffTheLayerPairDropsWhatRestsOnTheFloor) {
  Floor(8);
  Rigidbody* byMatrix = SleepingBox({0, 0.5f, 0}, 9);
  Rigidbody* byLayer = SleepingBox({4, 0.5f, 0});
  Rigidbody* stays = SleepingBox({-4, 0.5f, 0});
  Physics::IgnoreLayerCollision(8, 9);
  byLayer->gameObject()->layer(9);  // already asleep on layer 0, now on an ignored layer
  Steps(40);
  EXPECT_LT(byMatrix->position().y, -1.0f);
  EXPECT_LT(byLayer->position().y, -1.0f);
  EXPECT_NEAR(stays->position().y, 0.5f, 0.02f);
  EXPECT_TRUE(stays->IsSleeping()) << "bodies the change does not concern sleep on";
}

TEST_F(SleepTest, FloorLayerChangeAndIgnoredPairWake) {
  BoxCollider* floor = Floor();
  Rigidbody* box = SleepingBox();
  Physics::IgnoreLayerCollision(0, 12);
  floor->gameObject()->layer(12);
  Steps(40);
  EXPECT_LT(box->position().y, -1.0f) << "the floor moved to a layer the box ignores";

  BoxCollider* second = StaticBox("Second", {0, -20.5f, 0}, {40, 1, 40});
  Steps(200);
  ASSERT_TRUE(box->IsSleeping());
  Physics::IgnoreCollision(box->GetComponent<Collider>(), second);
  Steps(40);
  EXPECT_LT(box->position().y, -22.0f);
}

TEST_F(SleepTest, StaticMovedOrReshapedWakesBodiesAtItsOldPlace) {
  BoxCollider* ledge = StaticBox("Ledge", {0, -0.5f, 0}, {2, 1, 2});
  BoxCollider* shelf = StaticBox("Shelf", {10, -0.5f, 0}, {2, 1, 2});
  Rigidbody* onLedge = SleepingBox({0, 0.5f, 0});
  Rigidbody* onShelf = SleepingBox({10, 0.5f, 0});
  ledge->transform()->position({30, -0.5f, 0});
  shelf->size({0.1f, 1, 0.1f});
  shelf->center({5, 0, 0});
  Steps(40);
  EXPECT_LT(onLedge->position().y, -1.0f) << "left in the air by a static moved away";
  EXPECT_LT(onShelf->position().y, -1.0f) << "left in the air by a static reshaped away";
}

TEST_F(SleepTest, SupportTurnedTriggerOrRemovedLetsItsLoadFall) {
  BoxCollider* ledge = StaticBox("Ledge", {0, -0.5f, 0}, {2, 1, 2});
  StaticBox("Under", {6, -0.5f, 0}, {2, 1, 2});
  Rigidbody* base = SleepingBox({6, 0.5f, 0});
  Rigidbody* onLedge = SleepingBox({0, 0.5f, 0});
  Rigidbody* onBase = SleepingBox({6, 1.5f, 0});
  ledge->isTrigger(true);
  DestroyImmediate(base->gameObject());
  Steps(40);
  EXPECT_LT(onLedge->position().y, -1.0f) << "the ledge became a trigger under it";
  EXPECT_LT(onBase->position().y, 0.6f) << "the body it rested on was destroyed";
}

// sleepThreshold is the kinetic energy per unit mass below which a body may fall asleep.
TEST_F(SleepTest, SleepThresholdDecidesWhenABodySleeps) {
  struct Case {
    float threshold;
    float speed;
    bool sleeps;
  };
  const Case cases[] = {
      {0.005f, 0.3f, false},  // 0.045 J/kg, above the default threshold: drifts on
      {0.1f, 0.3f, true},     // below a raised threshold: sleeps and stops
      {0.005f, 0.05f, true},  // below the default
      {0.0f, 0.0f, false},    // zero: never sleeps, even at rest
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "threshold " << c.threshold << " speed " << c.speed);
    Rigidbody* drifter = DynamicBox("Drifter", {0, 10, 0});
    drifter->useGravity(false);
    drifter->sleepThreshold(c.threshold);
    EXPECT_FLOAT_EQ(drifter->sleepThreshold(), c.threshold);
    drifter->velocity({c.speed, 0, 0});
    Steps(60);
    EXPECT_EQ(drifter->IsSleeping(), c.sleeps);
    DestroyImmediate(drifter->gameObject());
  }
}

}  // namespace
}  // namespace engine::physics_test
