// Physics objects on the real physics world: a kinematic piece breaks free at its threshold and
// takes the impulse of the contact, blasts break it free by their force, pieces resting on a
// moving platform fall, and the owner takes a fallen object out of play below its limit.
#include "engine/physics/physic_material.h"
#include "game/ingame/gimmicks/physics_object.h"
#include "game/network/photon_sync_loader.h"
#include "tests/game/ingame/gimmicks/gimmick_fixture.h"

namespace gimmicktest {
namespace {

using IngameObject::PhysicsObject;

class PhysicsObjectTest : public GimmickTest {
 protected:
  // Builds a unit crate of 4 kg; the blast test divides by that mass to get the expected speed. It
  // is kinematic unless the caller passes false, which gives a crate that falls at once.
  PhysicsObject* Crate(Vector3 at, float breakForce, bool kinematic = true) {
    SceneObject* o = Make("Crate", at, [&](SceneObject* c) {
      c->AddComponent<engine::BoxCollider>()->size({1, 1, 1});
      Body(c, 4.0f, kinematic);
      c->AddComponent<PhysicsObject>()->breakForce = breakForce;
    });
    return o->GetComponent<PhysicsObject>();
  }
};

// The threshold is inclusive: against a breakForce of 5, a blast of 4.999 leaves the crate
// kinematic and one of exactly 5.0 frees it.
TEST_F(PhysicsObjectTest, ABlastBreaksAKinematicPieceFreeFromItsThresholdOn) {
  struct Case {
    float force;
    bool breaksFree;
  };
  for (const Case& c : {Case{4.0f, false}, Case{4.999f, false}, Case{5.0f, true}, Case{8.0f, true}}) {
    PhysicsObject* crate = Crate({0, 3, 0}, 5.0f);
    int heard = 0;
    crate->onBlast.Add([&](const BlastData&) { ++heard; });
    BlastData blast;
    blast.impactType = BlastData::ImpactType::Surface;
    blast.force = {c.force, 0, 0};
    // The force acts through the centre, so the freed crate gets its speed along x without being
    // set spinning.
    blast.point = crate->centerPoint();
    crate->OnBlast(blast);
    EXPECT_EQ(!crate->body->isKinematic(), c.breaksFree) << c.force;
    // The listener is told of each blast, including those too weak to free the crate.
    EXPECT_EQ(heard, 1);
    Steps(1);
    if (c.breaksFree) {
      // The impulse is applied to the freed body: 8 / 4 kg = 2 m/s along x.
      EXPECT_NEAR(crate->body->velocity().x, c.force / 4.0f, 0.05f) << c.force;
    } else {
      EXPECT_EQ(crate->transform()->position(), Vector3(0, 3, 0)) << "stays where it rests";
    }
    // Removed at once, because the next case places its crate at the same spot and the two would
    // otherwise overlap.
    engine::DestroyImmediate(crate->gameObject());
  }
}

TEST_F(PhysicsObjectTest, ABallDroppedOnAKinematicCrateBreaksItFreeOnlyWhenItHitsHardEnough) {
  Floor();
  // Impact speeds about 2.4 (0.3 m) and 7.7 m/s (3 m) against a threshold of 5.
  for (float height : {0.3f, 3.0f}) {
    PhysicsObject* crate = Crate({0, 1.5f, 0}, 5.0f);
    // The crate's top is at 1.5 + 0.5 = 2.0 and the ball's radius is 0.25, so height is the free
    // gap that the ball falls through before contact.
    SceneObject* ball = Make("Ball", {0, 2.0f + 0.25f + height, 0}, [](SceneObject* b) {
      b->AddComponent<engine::SphereCollider>()->radius(0.25f);
      Body(b, 1.0f);
    });
    // Long enough for the 3 m drop, which takes about 0.8 s, and for the freed crate to come down
    // afterwards.
    Seconds(1.5);
    const bool free = !crate->body->isKinematic();
    EXPECT_EQ(free, height > 1.0f) << height;
    if (free)
      EXPECT_LT(crate->transform()->position().y, 1.0f) << "the freed crate fell under the blow";
    else
      EXPECT_EQ(crate->transform()->position().y, 1.5f);
    engine::DestroyImmediate(crate->gameObject());
    engine::DestroyImmediate(ball);
  }
}

TEST_F(PhysicsObjectTest, APieceRestingOnAPlatformFallsWhenThePlatformStartsToMove) {
  SceneObject* platform = Make("Platform", {0, 0, 0}, [](SceneObject* p) {
    p->AddComponent<engine::BoxCollider>()->size({4, 0.5f, 4});
    Body(p, 10.0f, true);
    // Without dynamic migration the platform stays kinematic while it moves, as the last check
    // confirms; only the crate is meant to break free.
    p->AddComponent<PhysicsObject>()->useDynamicMigration = false;
  });
  // The platform's top and the crate's underside both lie at 0.25, so they touch from the start.
  // The threshold of 1000 keeps resting contact from freeing the crate, which leaves the moving
  // ground as the cause.
  PhysicsObject* crate = Crate({0, 0.75f, 0}, 1000.0f);
  // These steps let the resting contact form, and show that a platform at rest does not free the
  // crate.
  Steps(3);
  ASSERT_TRUE(crate->body->isKinematic());
  platform->GetComponent<engine::Rigidbody>()->MovePosition({0.5f, 0, 0});
  Steps(3);
  EXPECT_FALSE(crate->body->isKinematic()) << "broke free when its ground moved";
  EXPECT_TRUE(platform->GetComponent<engine::Rigidbody>()->isKinematic());
}

TEST_F(PhysicsObjectTest, TheOwnerTakesAFallenObjectOutOfPlayBelowItsLimitNotBefore) {
  PhysicsObject* crate = Crate({0, 3, 0}, 0.0f, false);
  double lowestAlive = 10.0;
  ASSERT_TRUE(runtime.RunUntil(
      [&] {
        if (!crate->gameObject()->activeSelf()) return true;
        // Overwritten on each poll while the object is active, so it ends as the last height seen
        // before the object was taken out of play.
        lowestAlive = crate->transform()->position().y;
        return false;
      },
      10.0));
  // The limit lies 20 below the starting height, at 3 - 20 = -17. The last active height may pass
  // it by at most 0.5, which allows for the distance fallen between two polls.
  EXPECT_GE(lowestAlive, 3.0 - 20.0 - 0.5) << "not destroyed long after the limit";
  EXPECT_LT(crate->transform()->position().y, 3.0f - 20.0f) << "not destroyed above the limit";
}

TEST_F(PhysicsObjectTest, OnlyAnObjectWithItsOwnLoaderCanBeLifted) {
  PhysicsObject* loose = Crate({0, 3, 0}, 0.0f, false);
  SceneObject* toy = Make("Toy", {2, 3, 0}, [&](SceneObject* c) {
    c->AddComponent<engine::BoxCollider>();
    Body(c, 2.0f);
    c->AddComponent<Project::Networking::PhotonSyncLoader>()->autoConnect = false;
    c->AddComponent<PhysicsObject>();
  });
  // Without a loader of its own the crate reports a weight of 1000, although its body has 4 kg.
  // The toy, which has one, reports its body's mass of 2.
  EXPECT_EQ(loose->weight(), 1000.0f);
  EXPECT_FALSE(loose->CanLifted());
  EXPECT_EQ(toy->GetComponent<PhysicsObject>()->weight(), 2.0f);
}

}  // namespace
}  // namespace gimmicktest
