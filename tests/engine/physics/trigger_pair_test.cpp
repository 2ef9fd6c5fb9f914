// Trigger pairs of boxes, spheres and capsules are answered by an overlap test instead of contact
// points: each part of a body meets the trigger on its own, one step inside is one enter and one
// exit, a sleeping pair is carried, and ignored part pairs stay apart.
#include "tests/engine/physics/physics_fixture.h"

namespace engine::physics_test {
namespace {

class TriggerPairTest : public PhysicsTest {
 protected:
  // A body without gravity of two parts: a box foot and a capsule torso above it.
  Rigidbody* TwoPartBody(Vector3 at) {
    SceneObject* body = Object("Body", at);
    Rigidbody* rb = body->AddComponent<Rigidbody>();
    rb->useGravity(false);
    SceneObject* foot = Object("Foot", at, body->transform());
    foot->AddComponent<BoxCollider>()->size({0.4f, 0.2f, 0.4f});
    SceneObject* torso = Object("Torso", at + Vector3{0, 1, 0}, body->transform());
    auto* capsule = torso->AddComponent<CapsuleCollider>();
    capsule->radius(0.3f);
    capsule->height(1.2f);
    return rb;
  }
  BoxCollider* Zone(Vector3 at, Vector3 size) {
    BoxCollider* zone = StaticBox("Zone", at, size);
    zone->isTrigger(true);
    return zone;
  }
};

TEST_F(TriggerPairTest, EachPartOfABodyEntersAndLeavesOnItsOwn) {
  // A low zone: the foot passes through it, the torso above never reaches it.
  BoxCollider* low = Zone({0, 0, 3}, {2, 0.4f, 1});
  auto* lowCalls = low->gameObject()->AddComponent<ContactCounter>();
  // A tall zone takes both parts.
  BoxCollider* tall = Zone({0, 1, 6}, {2, 3, 1});
  tall->gameObject()->name("Tall");
  auto* tallCalls = tall->gameObject()->AddComponent<ContactCounter>();
  Rigidbody* body = TwoPartBody({0, 0, 0});
  auto* bodyCalls = body->gameObject()->AddComponent<ContactCounter>();
  body->velocity({0, 0, 5});
  Steps(120);
  EXPECT_GT(body->position().z, 8.0f) << "triggers never stop a body";
  EXPECT_EQ(lowCalls->log, (std::vector<std::string>{"TE Foot", "TX Foot"}));
  EXPECT_EQ(tallCalls->triggerEnter, 2);
  EXPECT_EQ(tallCalls->triggerExit, 2);
  EXPECT_GT(tallCalls->triggerStay, 2);
  // The body's object hears each of its parts' pairs: foot in the low zone, both in the tall one.
  EXPECT_EQ(bodyCalls->triggerEnter, 3);
  EXPECT_EQ(bodyCalls->triggerExit, 3);
}

TEST_F(TriggerPairTest, ASensorRidingOnOneBodyMeetsAnotherBodysParts) {
  SceneObject* runner = Object("Runner", {0, 0, 0});
  runner->AddComponent<SphereCollider>()->radius(0.3f);
  Rigidbody* rb = runner->AddComponent<Rigidbody>();
  rb->useGravity(false);
  // Beside the runner, so the runner's own sphere passes the other body by.
  SceneObject* sensor = Object("Sensor", {1, 0, 1}, runner->transform());
  auto* box = sensor->AddComponent<BoxCollider>();
  box->size({0.5f, 0.5f, 0.5f});
  box->isTrigger(true);
  auto* sensorCalls = sensor->AddComponent<ContactCounter>();
  Rigidbody* other = TwoPartBody({1, -0.1f, 4});
  other->isKinematic(true);
  rb->velocity({0, 0, 4});
  Steps(100);
  // The sensor at foot height meets the foot, not the torso a metre up.
  EXPECT_EQ(sensorCalls->log, (std::vector<std::string>{"TE Foot", "TX Foot"}));
  (void)other;
}

TEST_F(TriggerPairTest, OneStepInsideIsOneEnterThenOneExit) {
  BoxCollider* zone = Zone({0, 0, 0}, {1, 1, 1});
  auto* calls = zone->gameObject()->AddComponent<ContactCounter>();
  Rigidbody* ball = DynamicSphere("Ball", {0, 0, -5}, 0.25f);
  ball->useGravity(false);
  Steps(2);
  ball->position({0, 0, 0});
  Steps(1);
  EXPECT_EQ(calls->log, std::vector<std::string>{"TE Ball"});
  ball->position({0, 0, 5});
  Steps(1);
  EXPECT_EQ(calls->log, (std::vector<std::string>{"TE Ball", "TX Ball"}));
  EXPECT_EQ(calls->triggerStay, 0);
  // Jumping clean across the zone between two steps is never inside at a step.
  ball->position({0, 0, -5});
  Steps(1);
  ball->position({0, 0, 5});
  Steps(1);
  EXPECT_EQ(calls->triggerEnter, 1);
}

TEST_F(TriggerPairTest, ASleepingBodyStaysInsideUntilItMovesOut) {
  Floor();
  BoxCollider* zone = Zone({0, 0.5f, 0}, {3, 1, 3});
  auto* calls = zone->gameObject()->AddComponent<ContactCounter>();
  Rigidbody* ball = DynamicSphere("Ball", {0, 0.5f, 0});
  Steps(80);
  ASSERT_TRUE(ball->IsSleeping());
  EXPECT_EQ(calls->log, std::vector<std::string>{"TE Ball"});
  int stays = calls->triggerStay;
  Steps(20);
  EXPECT_EQ(calls->triggerStay, stays) << "stay calls stop while the body sleeps";
  EXPECT_EQ(calls->triggerExit, 0);
  ball->velocity({6, 0, 0});
  Steps(60);
  EXPECT_GT(ball->position().x, 3.0f);
  EXPECT_EQ(calls->log, (std::vector<std::string>{"TE Ball", "TX Ball"}));
}

TEST_F(TriggerPairTest, ObjectsMadeInThePlaceOfDestroyedOnesAreToldWithTheirOwnBehaviours) {
  BoxCollider* zone = Zone({0, 0, 0}, {4, 4, 4});
  auto* zoneCalls = zone->gameObject()->AddComponent<ContactCounter>();
  for (int round = 0; round < 3; ++round) {
    // Destroyed objects hand their handle slots on to the next ones made.
    Rigidbody* ball = DynamicSphere("Ball" + std::to_string(round), {0, 0, 0});
    ball->useGravity(false);
    auto* ballCalls = ball->gameObject()->AddComponent<ContactCounter>();
    Steps(2);
    EXPECT_EQ(ballCalls->triggerEnter, 1) << round;
    EXPECT_EQ(ballCalls->triggerStay, 1) << round;
    DestroyImmediate(ball->gameObject());
    Steps(1);
  }
  EXPECT_EQ(zoneCalls->log, (std::vector<std::string>{"TE Ball0", "TE Ball1", "TE Ball2"}));
}

TEST_F(TriggerPairTest, AnIgnoredPartPairNeverMeets) {
  BoxCollider* zone = Zone({0, 0.5f, 3}, {2, 3, 1});
  auto* calls = zone->gameObject()->AddComponent<ContactCounter>();
  Rigidbody* body = TwoPartBody({0, 0, 0});
  SceneObject* foot = body->transform()->Find("Foot")->gameObject();
  Physics::IgnoreCollision(foot->GetComponent<Collider>(), zone);
  body->velocity({0, 0, 5});
  Steps(80);
  EXPECT_EQ(calls->log, (std::vector<std::string>{"TE Torso", "TX Torso"}));
}

}  // namespace
}  // namespace engine::physics_test
