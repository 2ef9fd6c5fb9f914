// Contacts and triggers: what is reported, to whom, when, and what ends pairs.
#include "tests/engine/physics/physics_fixture.h"

namespace engine::physics_test {
namespace {

using ContactTest = PhysicsTest;

// Brings bodies and colliders together by falling, moving or reparenting, then checks which
// handlers were called. A ContactCounter sits on the object that should hear, or should not, and
// keeps a count for each kind of call plus a log of enters and exits such as "TE Ball", the kind
// followed by the other object's name. It has to be attached before the step whose events it
// should receive. Calls are made after the step has finished, so assertions and handlers both see
// settled positions. Several tests define small handlers of their own to record or disturb more
// than the counter does.
TEST_F(ContactTest, TriggerEnterAndExitExactlyOnceEach) {
  Floor();
  // The volume spans y 4.5 to 5.5, in the path of a ball that starts at 8, so the ball must pass
  // through it completely before it lands.
  BoxCollider* volume = StaticBox("Volume", {0, 5, 0}, {3, 1, 3});
  volume->isTrigger(true);
  auto* volumeCalls = volume->gameObject()->AddComponent<ContactCounter>();
  Rigidbody* ball = DynamicSphere("Ball", {0, 8, 0}, 0.25f);
  auto* ballCalls = ball->gameObject()->AddComponent<ContactCounter>();
  Steps(150);
  EXPECT_EQ(volumeCalls->triggerEnter, 1);
  EXPECT_EQ(volumeCalls->triggerExit, 1);
  EXPECT_GE(volumeCalls->triggerStay, 1);
  EXPECT_EQ(ballCalls->triggerEnter, 1);
  EXPECT_EQ(ballCalls->triggerExit, 1);
  ASSERT_GE(volumeCalls->log.size(), 2u);
  EXPECT_EQ(volumeCalls->log[0], "TE Ball");
  // Stays were counted between these two, yet the exit directly follows the enter: the log leaves
  // stays out.
  EXPECT_EQ(volumeCalls->log[1], "TX Ball");
  // The trigger never stopped the ball: it lies on the floor.
  EXPECT_NEAR(ball->position().y, 0.25f, 0.02f);
  EXPECT_EQ(ballCalls->collisionEnter, 1);
  EXPECT_EQ(volumeCalls->collisionEnter, 0);
}

// Contact steps go only to the classes that override them, wherever in the class tree.
TEST_F(ContactTest, ContactStepsReachInheritedHandlersAndSkipClassesWithout) {
  // Declares no handler itself, so its calls arrive only if overrides in a base class are found as
  // well.
  struct Inherits : ContactCounter {};
  struct EnterOnly : Behaviour {
    int enters = 0;
    void OnCollisionEnter(const Collision&) override { ++enters; }
  };
  struct Plain : Behaviour {};
  Floor();
  Rigidbody* ball = DynamicSphere("Ball", {0, 3, 0}, 0.5f);
  auto* inherited = ball->gameObject()->AddComponent<Inherits>();
  auto* enterOnly = ball->gameObject()->AddComponent<EnterOnly>();
  ball->gameObject()->AddComponent<Plain>();  // no steps at all, beside the others
  Steps(60);
  EXPECT_EQ(inherited->collisionEnter, 1);
  EXPECT_GT(inherited->collisionStay, 0);
  // The ball goes on lying on the floor, but this class has no stay handler; it must get its one
  // enter and nothing else.
  EXPECT_EQ(enterOnly->enters, 1);
}

TEST_F(ContactTest, CollisionReportsTheOtherPartyFromEachSide) {
  BoxCollider* floor = Floor();
  auto* floorCalls = floor->gameObject()->AddComponent<ContactCounter>();
  Rigidbody* ball = DynamicSphere("Ball", {0, 3, 0}, 0.5f, 2.0f);
  auto* ballCalls = ball->gameObject()->AddComponent<ContactCounter>();
  // Keeps a copy of the first collision, so it can be examined after the steps are over. Later
  // enters do not overwrite it.
  struct Seen : Behaviour {
    Collision first;
    bool got = false;
    void OnCollisionEnter(const Collision& c) override {
      if (!got) first = c, got = true;
    }
  };
  auto* ballSeen = ball->gameObject()->AddComponent<Seen>();
  auto* floorSeen = floor->gameObject()->AddComponent<Seen>();
  Steps(60);
  ASSERT_TRUE(ballSeen->got && floorSeen->got);
  EXPECT_EQ(ballCalls->collisionEnter, 1);
  EXPECT_EQ(floorCalls->collisionEnter, 1);
  EXPECT_GT(ballCalls->collisionStay, 0);

  const Collision& b = ballSeen->first;
  EXPECT_EQ(b.collider(), floor);
  // The floor has no Rigidbody, so this is null and gameObject() is the collider's own object.
  EXPECT_EQ(b.rigidbody(), nullptr);
  EXPECT_EQ(b.gameObject(), floor->gameObject());
  ASSERT_GE(b.contactCount(), 1);
  EXPECT_NEAR(b.GetContact(0).normal.y, 1.0f, 1e-3f) << "normals point from the other collider to the receiver";
  EXPECT_NEAR(b.GetContact(0).point.y, 0.0f, 0.1f);
  EXPECT_EQ(b.GetContact(0).thisCollider(), ball->GetComponent<Collider>());
  // Falling 2.5 m gives about 7 m/s, and stopping mass 2 takes an impulse near 14. The bounds of 1
  // here and 5 below are loose on purpose of sign: they show the direction and rough size.
  EXPECT_GT(b.impulse().y, 1.0f) << "the floor pushed the ball up";
  EXPECT_GT(b.relativeVelocity().y, 5.0f) << "other minus this: the floor approaches the falling ball from below";

  const Collision& f = floorSeen->first;
  EXPECT_EQ(f.collider(), ball->GetComponent<Collider>());
  EXPECT_EQ(f.rigidbody(), ball);
  EXPECT_EQ(f.gameObject(), ball->gameObject());
  // Seen from the floor everything is mirrored: normal, impulse and relative velocity have the
  // opposite sign to the ball's copy.
  EXPECT_NEAR(f.GetContact(0).normal.y, -1.0f, 1e-3f);
  EXPECT_LT(f.impulse().y, -1.0f);
  EXPECT_NEAR(f.relativeVelocity().y, -b.relativeVelocity().y, 1e-4f);
}

TEST_F(ContactTest, ChildCollidersReportToTheirObjectAndTheBodysObject) {
  Floor();
  SceneObject* body = Object("Body", {0, 2, 0});
  Rigidbody* rb = body->AddComponent<Rigidbody>();
  auto* bodyCalls = body->AddComponent<ContactCounter>();
  // Positions are in world space even with a parent, so the foot starts half a metre below the
  // body.
  SceneObject* foot = Object("Foot", {0, 1.5f, 0}, body->transform());
  foot->AddComponent<BoxCollider>()->size({1, 0.2f, 1});
  auto* footCalls = foot->AddComponent<ContactCounter>();
  // A second part overlapping the first: parts of one body never meet.
  SceneObject* torso = Object("Torso", {0, 1.75f, 0}, body->transform());
  torso->AddComponent<SphereCollider>()->radius(0.2f);
  Steps(100);
  // The foot has no Rigidbody of its own; the one on its parent is found.
  EXPECT_EQ(foot->GetComponent<Collider>()->attachedRigidbody(), rb);
  EXPECT_EQ(footCalls->collisionEnter, 1);
  EXPECT_EQ(bodyCalls->collisionEnter, 1);
  // The body's object has no collider and hears this through the foot. A single line also shows
  // that foot and torso did not report each other.
  EXPECT_EQ(bodyCalls->log, std::vector<std::string>{"CE Floor"});
  EXPECT_NEAR(foot->transform()->position().y, 0.1f, 0.02f) << "the foot box carries the body";
}

// Events nobody listens to are dropped; a listener added later hears the very next step's.
TEST_F(ContactTest, AListenerAddedToABodyHearsItsPartsFromTheNextStep) {
  StaticBox("Block", {0, 0.5f, 0}, {2, 1, 2});
  SceneObject* body = Object("Body", {0, 3, 0});
  body->AddComponent<Rigidbody>()->isKinematic(true);
  // The sensor spans y 0.5 to 1.5 and so overlaps the top of the block, although the body itself
  // is up at 3.
  SceneObject* sensor = Object("Sensor", {0, 1, 0}, body->transform());
  auto* box = sensor->AddComponent<BoxCollider>();
  box->size({1, 1, 1});
  box->isTrigger(true);
  Steps(5);  // touching the block, heard by nobody
  auto* late = body->AddComponent<ContactCounter>();
  Steps(1);
  // The pair was tracked while nobody listened, so the newcomer is told of a contact going on, not
  // of a new one.
  EXPECT_EQ(late->triggerStay, 1);
  EXPECT_EQ(late->triggerEnter, 0) << "it entered before anyone listened";
}

TEST_F(ContactTest, KinematicAndStaticPairsMakeNoCollisionCallsButTriggersStillFire) {
  BoxCollider* wall = StaticBox("Wall", {0, 1, 3}, {4, 2, 0.5f});
  auto* wallCalls = wall->gameObject()->AddComponent<ContactCounter>();
  BoxCollider* zone = StaticBox("Zone", {0, 1, 6}, {4, 2, 1});
  zone->isTrigger(true);
  auto* zoneCalls = zone->gameObject()->AddComponent<ContactCounter>();
  // Sits inside the zone from the start. Neither it nor the zone has a body, so the pair must not
  // show up in the zone's log.
  BoxCollider* staticProbe = StaticBox("StaticProbe", {0, 1, 6}, {0.5f, 0.5f, 0.5f});
  (void)staticProbe;
  SceneObject* mover = Object("Mover", {0, 1, 0});
  mover->AddComponent<BoxCollider>();
  Rigidbody* kin = mover->AddComponent<Rigidbody>();
  kin->isKinematic(true);
  // 400 moves of 0.02 take the mover 8 m. It goes straight through the wall at z 3, and its back
  // ends at 7.5, past the zone's far side at 6.5, so the exit is due as well.
  for (int i = 0; i < 400; ++i) {
    kin->MovePosition(kin->position() + Vector3{0, 0, 0.02f});
    Steps(1);
  }
  EXPECT_EQ(wallCalls->collisionEnter, 0) << "kinematic against static: no collision calls";
  EXPECT_EQ(zoneCalls->triggerEnter, 1) << "a kinematic body still trips triggers";
  EXPECT_EQ(zoneCalls->triggerExit, 1);
  EXPECT_EQ(zoneCalls->log, (std::vector<std::string>{"TE Mover", "TX Mover"})) << "static probe inside never counts";
}

TEST_F(ContactTest, TriggerRidingOnABodyMeetsStaticColliders) {
  StaticBox("Pillar", {0, 1, 4}, {1, 2, 1});
  SceneObject* runner = Object("Runner", {0, 1, 0});
  runner->AddComponent<SphereCollider>()->radius(0.3f);
  Rigidbody* rb = runner->AddComponent<Rigidbody>();
  rb->useGravity(false);
  rb->velocity({0, 0, 2});
  rb->detectCollisions(true);
  SceneObject* sensor = Object("Sensor", {0, 1, 1.5f}, runner->transform());
  auto* sc = sensor->AddComponent<SphereCollider>();
  sc->radius(0.5f);
  sc->isTrigger(true);
  auto* runnerCalls = runner->AddComponent<ContactCounter>();
  // In 0.8 s the runner covers 1.6 m. The sensor's front goes from 2.0 to 3.6, just past the face,
  // while the runner's own sphere only gets to 1.9. That is why a trigger is reported and no
  // collision.
  Steps(40);  // the sensor (1.5 ahead) reaches the pillar's face at z 3.5 first
  EXPECT_EQ(runnerCalls->triggerEnter, 1);
  EXPECT_EQ(runnerCalls->log.front(), "TE Pillar");
  EXPECT_EQ(runnerCalls->collisionEnter, 0) << "the sensor never stopped the body";
}

TEST_F(ContactTest, LayerMatrixAndIgnoredPairsLetBodiesPass) {
  BoxCollider* floor = Floor(8);
  Rigidbody* a = DynamicBox("A", {0, 2, 0});
  a->gameObject()->layer(9);
  Rigidbody* b = DynamicBox("B", {3, 2, 0});
  Rigidbody* c = DynamicBox("C", {6, 2, 0});
  Physics::IgnoreLayerCollision(8, 9);
  // Set as (8, 9) and read as (9, 8): the matrix has no order, and neither has the collider pair
  // below.
  EXPECT_TRUE(Physics::GetIgnoreLayerCollision(9, 8));
  EXPECT_EQ(Physics::GetLayerCollisionMask(8) & (1 << 9), 0);
  Physics::IgnoreCollision(c->GetComponent<Collider>(), floor);
  EXPECT_TRUE(Physics::GetIgnoreCollision(floor, c->GetComponent<Collider>()));
  Steps(60);
  EXPECT_LT(a->position().y, -1.0f);
  // B is on neither the ignored layer nor in the ignored pair, so it lands and shows that the
  // floor still works for others.
  EXPECT_NEAR(b->position().y, 0.5f, 0.02f);
  EXPECT_LT(c->position().y, -1.0f);
  // Allowed again: a body already falling through is caught from the next step.
  Physics::IgnoreLayerCollision(8, 9, false);
  Rigidbody* d = DynamicBox("D", {-3, 2, 0});
  d->gameObject()->layer(9);
  Steps(60);
  // D is on the same layer as A, so its landing shows the layer pair is back on.
  EXPECT_NEAR(d->position().y, 0.5f, 0.02f);
}

TEST_F(ContactTest, DetectCollisionsOffFallsThroughButQueriesStillFindIt) {
  Floor();
  Rigidbody* ghost = DynamicBox("Ghost", {0, 2, 0});
  auto* calls = ghost->gameObject()->AddComponent<ContactCounter>();
  ghost->detectCollisions(false);
  Steps(10);
  EXPECT_TRUE(Physics::Raycast(ghost->position() + Vector3{0, 5, 0}, Vector3::down(), 10.0f));
  Steps(50);
  EXPECT_LT(ghost->position().y, -1.0f);
  // Passing through the floor must not be reported either.
  EXPECT_EQ(calls->collisionEnter, 0);
}

TEST_F(ContactTest, DisabledOrDestroyedColliderLeavesWithoutExit) {
  BoxCollider* zone = StaticBox("Zone", {0, 0, 0}, {4, 4, 4});
  zone->isTrigger(true);
  auto* zoneCalls = zone->gameObject()->AddComponent<ContactCounter>();
  Rigidbody* a = DynamicSphere("A", {0, 0, 0});
  Rigidbody* b = DynamicSphere("B", {1, 0, 0});
  a->useGravity(false);
  b->useGravity(false);
  Steps(2);
  EXPECT_EQ(zoneCalls->triggerEnter, 2);
  // Two ways of leaving at once: A loses its collider's part in the world, B its whole object.
  // Neither counts as an exit, so code that tracks who is inside cannot rely on exits alone.
  a->GetComponent<Collider>()->enabled(false);
  Destroy(b->gameObject());
  Steps(5);
  EXPECT_EQ(zoneCalls->triggerExit, 0);
  // Taken after both have gone; from here the count must stand still.
  int stays = zoneCalls->triggerStay;
  Steps(3);
  EXPECT_EQ(zoneCalls->triggerStay, stays) << "nothing is inside any more";
  // Back on while still inside: a fresh enter.
  a->GetComponent<Collider>()->enabled(true);
  Steps(1);
  // Two enters from the start plus a new one for A, which never moved: switching the collider off
  // ended the old pair.
  EXPECT_EQ(zoneCalls->triggerEnter, 3);
  // A third way out, through the object itself, and again without an exit.
  a->gameObject()->SetActive(false);
  Steps(2);
  EXPECT_EQ(zoneCalls->triggerExit, 0);
}

// Handlers run after the step: the world is settled, transforms are written, and what they
// destroy or move changes the next step only.
class Wrecker : public Behaviour {
 public:
  // A Ref turns empty once its object is destroyed, so a further call would find no victim and
  // skip the destroy.
  Ref<SceneObject> victim;
  Ref<SceneObject> moved;
  // If left null, transformWasWritten stays false.
  Rigidbody* self = nullptr;
  int calls = 0;
  bool transformWasWritten = false;
  // -1 means no call has come yet.
  int64_t stepAtCall = -1;
  void OnCollisionEnter(const Collision&) override {
    ++calls;
    stepAtCall = PhysicsSystem::Get()->stepsSimulated();
    // Compared exactly, without tolerance: the transform must already hold the value the body
    // ended the step with.
    transformWasWritten = self && self->transform()->position() == self->position();
    // Takes effect inside the handler, while other events of the same step may still be waiting
    // for delivery.
    if (SceneObject* v = victim.get()) DestroyImmediate(v);
    if (SceneObject* m = moved.get()) m->transform()->position({20, 0.5f, 0});
  }
};

TEST_F(ContactTest, HandlersRunAfterTheStepAndMayDestroyOrMoveThings) {
  BoxCollider* floor = Floor();
  // Both balls start 0.1 above their resting height, so they take about seven steps to touch down
  // and do so together.
  Rigidbody* first = DynamicSphere("First", {0, 0.6f, 0});
  Rigidbody* second = DynamicSphere("Second", {2, 0.6f, 0});  // lands in the same step
  struct Tally : Behaviour {
    int* count = nullptr;
    void OnCollisionEnter(const Collision&) override { ++*count; }
  };
  int secondCalls = 0;
  // The count lives outside the component because the component is destroyed along with the ball
  // and could not be read afterwards.
  second->gameObject()->AddComponent<Tally>()->count = &secondCalls;
  auto* floorCalls = floor->gameObject()->AddComponent<ContactCounter>();
  BoxCollider* block = StaticBox("Block", {-3, 0.5f, 0}, {1, 1, 1});
  auto* wrecker = first->gameObject()->AddComponent<Wrecker>();
  wrecker->victim = second->gameObject();
  wrecker->moved = block->gameObject();
  wrecker->self = first;
  // Limits the wait to 50 steps, so a contact that never comes fails the test instead of hanging
  // it.
  int64_t before = PhysicsSystem::Get()->stepsSimulated();
  while (wrecker->calls == 0 && PhysicsSystem::Get()->stepsSimulated() < before + 50) Steps(1);
  ASSERT_EQ(wrecker->calls, 1);
  EXPECT_TRUE(wrecker->transformWasWritten);
  // The counter had already moved on when the handler ran, so the call belongs to the finished
  // step.
  EXPECT_EQ(wrecker->stepAtCall, PhysicsSystem::Get()->stepsSimulated());
  // The second ball's contacts of that same step were never delivered: it is gone.
  EXPECT_EQ(secondCalls, 0);
  // The floor survives, yet it too hears nothing of the second ball: the event is dropped for both
  // sides.
  EXPECT_EQ(floorCalls->log, std::vector<std::string>{"CE First"});
  // The moved block is still where it was for queries until the next step syncs it...
  EXPECT_TRUE(Physics::CheckBox({-3, 0.5f, 0}, {0.1f, 0.1f, 0.1f}));
  Steps(1);
  EXPECT_FALSE(Physics::CheckBox({-3, 0.5f, 0}, {0.1f, 0.1f, 0.1f}));
  EXPECT_TRUE(Physics::CheckBox({20, 0.5f, 0}, {0.1f, 0.1f, 0.1f}));
}

TEST_F(ContactTest, SimulateFromAHandlerIsRefused) {
  Floor();
  struct Nested : Behaviour {
    // A nested step would change the world while contact events are still being handed out, so the
    // call is turned down with a log message.
    void OnCollisionEnter(const Collision&) override { Physics::Simulate(0.02f); }
  };
  Rigidbody* ball = DynamicSphere("Ball", {0, 0.6f, 0});
  ball->gameObject()->AddComponent<Nested>();
  // Has to exist before the steps, since the message is logged during them.
  LogCapture log;
  Steps(10);
  EXPECT_TRUE(log.Contains("Physics.Simulate > called from inside"));
}

TEST_F(ContactTest, ReparentedColliderFollowsItsNewBody) {
  Floor();
  BoxCollider* loose = StaticBox("Loose", {5, 3, 0}, {0.5f, 0.5f, 0.5f});
  Rigidbody* carrier = DynamicBox("Carrier", {0, 2, 0});
  // Keeps the carrier at its height, so the only motion is the one along z given below.
  carrier->useGravity(false);
  EXPECT_EQ(loose->attachedRigidbody(), nullptr);
  loose->transform()->SetParent(carrier->transform());
  // Attachment follows the hierarchy only when transforms are synced; here that is asked for
  // directly, further down a step does it.
  Physics::SyncTransforms();
  EXPECT_EQ(loose->attachedRigidbody(), carrier);
  carrier->velocity({0, 0, 1});
  Steps(50);
  EXPECT_NEAR(loose->transform()->position().z, 1.0f, 0.02f);
  EXPECT_NEAR(loose->bounds().center().z, 1.0f, 0.02f);
  loose->transform()->SetParent(nullptr);
  Steps(1);
  EXPECT_EQ(loose->attachedRigidbody(), nullptr);
  Steps(20);
  // The carrier has gone on for 21 steps and is near 1.42; a collider still attached would be
  // there too.
  EXPECT_NEAR(loose->transform()->position().z, 1.02f, 0.03f) << "static again: left behind";
}

}  // namespace
}  // namespace engine::physics_test
