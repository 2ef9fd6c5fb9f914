// The broadphase keeps each moving object in a box larger than the object, re-sorting it only
// when it leaves that box, and pairs whose own boxes are apart are not looked at. Neither may
// change when contacts start: a slow body meets what it reaches at the step it reaches it, and a
// fast one leaving its box every step still meets everything on its way.
#include "tests/engine/physics/physics_fixture.h"

namespace engine::physics_test {
namespace {

// Records where its body was at each contact call.
class WhereCounter : public ContactCounter {
 public:
  Rigidbody* body = nullptr;
  float enterZ = 0.0f, exitZ = 0.0f, collisionZ = 0.0f;
  void OnTriggerEnter(Collider* other) override {
    ContactCounter::OnTriggerEnter(other);
    enterZ = body->position().z;
  }
  void OnTriggerExit(Collider* other) override {
    ContactCounter::OnTriggerExit(other);
    exitZ = body->position().z;
  }
  void OnCollisionEnter(const Collision& c) override {
    ContactCounter::OnCollisionEnter(c);
    collisionZ = body->position().z;
  }
};

class FatBoxTest : public PhysicsTest {
 protected:
  Rigidbody* Ball(float speed) {
    Rigidbody* ball = DynamicSphere("Ball", {0, 1, 0}, 0.25f);
    ball->useGravity(false);
    ball->velocity({0, 0, speed});
    calls = ball->gameObject()->AddComponent<WhereCounter>();
    calls->body = ball;
    return ball;
  }
  BoxCollider* Zone(float fromZ, float toZ) {
    BoxCollider* zone = StaticBox("Zone", {0, 1, 0.5f * (fromZ + toZ)}, {2, 2, toZ - fromZ});
    zone->isTrigger(true);
    return zone;
  }
  WhereCounter* calls = nullptr;
};

TEST_F(FatBoxTest, ASlowBodyMeetsATriggerAtTheStepItReachesIt) {
  Zone(1.0f, 2.0f);
  Ball(1.0f);  // 2 cm a step: well inside its broadphase box for many steps
  Steps(200);
  ASSERT_EQ(calls->log, (std::vector<std::string>{"TE Zone", "TX Zone"}));
  // The calls come after the step that moved the ball, so its position then is a step on.
  EXPECT_NEAR(calls->enterZ, 0.77f, 0.025f) << "entered as its front reached the zone";
  EXPECT_NEAR(calls->exitZ, 2.27f, 0.025f) << "left as its back left the zone";
}

TEST_F(FatBoxTest, ASlowBodyTouchesAWallAtTheStepItReachesIt) {
  StaticBox("Wall", {0, 1, 2}, {2, 2, 1});
  Rigidbody* ball = Ball(1.0f);
  Steps(150);
  EXPECT_EQ(calls->collisionEnter, 1);
  EXPECT_NEAR(calls->collisionZ, 1.25f, 0.03f);
  EXPECT_LT(ball->position().z, 1.26f) << "and never went into the wall";
}

TEST_F(FatBoxTest, AFastBodyLeavingItsBoxEveryStepMeetsEverythingOnItsWay) {
  // 60 cm a step, more than the box's slack: each step re-sorts it.
  Zone(2.0f, 4.0f);
  StaticBox("Wall", {0, 1, 10}, {2, 2, 4});
  Rigidbody* ball = Ball(30.0f);
  Steps(40);
  ASSERT_GE(calls->log.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(calls->log.begin(), calls->log.begin() + 3),
            (std::vector<std::string>{"TE Zone", "TX Zone", "CE Wall"}));
  EXPECT_EQ(calls->triggerEnter, 1);
  EXPECT_LT(ball->position().z, 8.0f) << "the wall stopped it";
}

}  // namespace
}  // namespace engine::physics_test
