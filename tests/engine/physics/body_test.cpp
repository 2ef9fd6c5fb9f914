// Rigid bodies: falling and resting, force modes, drag, locks, kinematic moves, sleep.
#include <cmath>

#include "tests/engine/physics/physics_fixture.h"

namespace engine::physics_test {
namespace {

using BodyTest = PhysicsTest;

// Puts bodies in an almost empty world, advances it a fixed number of steps and compares position,
// velocity and sleep state with values worked out by hand. Forces and torques wait for the next
// step, so a test queues them, calls Steps and only then reads the result, while written
// velocities and mass centres can be read back at once. Most expected numbers rest on a step of
// 0.02 s, so 50 steps make one second. Gravity is switched off wherever it would blur the number
// under test.
TEST_F(BodyTest, DroppedBoxComesToRestOnTheFloor) {
  Floor();
  Rigidbody* box = DynamicBox("Box", {0, 3, 0});
  Steps(150);
  EXPECT_NEAR(box->transform()->position().y, 0.5f, 0.02f);
  EXPECT_NEAR(box->position().y, 0.5f, 0.02f);
  EXPECT_LT(box->velocity().magnitude(), 0.05f);
  EXPECT_NEAR(box->transform()->position().x, 0.0f, 1e-3f);
  // The box is already at rest by now; the extra two seconds give it time to fall asleep, which
  // needs a spell of rest first.
  Steps(100);
  EXPECT_TRUE(box->IsSleeping());
}

TEST_F(BodyTest, DroppedSphereAndCapsuleRestAtTheirSize) {
  Floor();
  Rigidbody* sphere = DynamicSphere("Ball", {2, 2, 0}, 0.25f);
  SceneObject* c = Object("Capsule", {-2, 2, 0});
  auto* cap = c->AddComponent<CapsuleCollider>();
  cap->radius(0.3f);
  cap->height(1.8f);
  Rigidbody* rb = c->AddComponent<Rigidbody>();
  // Without the lock the capsule could tip over and lie on its side, with its centre at the
  // radius, 0.3, instead of at half its height.
  rb->freezeRotation(true);
  Steps(150);
  EXPECT_NEAR(sphere->position().y, 0.25f, 0.02f);
  // The height includes both round caps, so an upright capsule rests at 1.8 / 2 = 0.9.
  EXPECT_NEAR(rb->position().y, 0.9f, 0.02f);
}

TEST_F(BodyTest, FreeFallFollowsGravity) {
  Rigidbody* box = DynamicBox("Box", {0, 100, 0});
  Steps(50);  // one second
  // Semi-implicit Euler: v = g t, y drops by g dt^2 (1 + 2 + ... + n).
  EXPECT_NEAR(box->velocity().y, -9.81f, 1e-3f);
  // The sum is 1275, so the drop is 9.81 * 0.0004 * 1275 = 5.003 and y ends near 94.997. The
  // textbook g t^2 / 2 gives 4.905, about 0.1 off and well outside the tolerance, so this pins the
  // integration order too.
  EXPECT_NEAR(box->position().y, 100.0f - 9.81f * 0.0004f * (50 * 51 / 2), 1e-2f);
}

// One row of the table below; the name becomes the suffix of the generated test's name.
struct ForceCase {
  const char* name;
  ForceMode mode;
  float expectedSpeed;  // mass 2, force 10 along x, one 0.02 s step, no gravity
};

class ForceModeTest : public BodyTest, public ::testing::WithParamInterface<ForceCase> {};

TEST_P(ForceModeTest, OneStepGivesTheModesVelocity) {
  Rigidbody* box = DynamicBox("Box", {0, 5, 0}, {1, 1, 1}, 2.0f);
  box->useGravity(false);
  box->AddForce({10, 0, 0}, GetParam().mode);
  EXPECT_EQ(box->velocity().x, 0.0f) << "forces act at the next step, not at once";
  Steps(1);
  EXPECT_NEAR(box->velocity().x, GetParam().expectedSpeed, 1e-4f);
  EXPECT_NEAR(box->velocity().y, 0.0f, 1e-6f);
  Steps(1);  // nothing is left pending
  // A push that stayed queued would act again here: the Force row would read 0.2 instead of 0.1.
  EXPECT_NEAR(box->velocity().x, GetParam().expectedSpeed, 1e-4f);
}

// Force and Acceleration are spread over the step, the other two act whole; Force and Impulse are
// divided by the mass. With 10 on mass 2 that gives 10 / 2 * 0.02 = 0.1, 10 * 0.02 = 0.2, 10 / 2 =
// 5 and plain 10.
INSTANTIATE_TEST_SUITE_P(Modes, ForceModeTest,
                         ::testing::Values(ForceCase{"Force", ForceMode::Force, 0.1f},
                                           ForceCase{"Acceleration", ForceMode::Acceleration, 0.2f},
                                           ForceCase{"Impulse", ForceMode::Impulse, 5.0f},
                                           ForceCase{"VelocityChange", ForceMode::VelocityChange, 10.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(BodyTest, TorqueModesAndForceAtPosition) {
  Rigidbody* a = DynamicBox("A", {0, 5, 0}, {1, 1, 1}, 2.0f);
  Rigidbody* b = DynamicBox("B", {5, 5, 0}, {1, 1, 1}, 2.0f);
  Rigidbody* c = DynamicBox("C", {10, 5, 0}, {1, 1, 1}, 2.0f);
  for (Rigidbody* r : {a, b, c}) {
    r->useGravity(false);
    // Angular drag would shave a little off each spin during the step and spoil the comparison
    // with the exact values.
    r->angularDrag(0.0f);
  }
  // VelocityChange skips the inertia, so the 3 is the resulting spin in rad/s.
  a->AddTorque({0, 3, 0}, ForceMode::VelocityChange);
  // Box of mass 2, side 1: I = m/6 = 1/3; an impulse of 1 gives 3 rad/s.
  b->AddTorque({0, 1, 0}, ForceMode::Impulse);
  // A push at the edge both moves and spins.
  c->AddForceAtPosition({0, 0, 2}, {10.5f, 5, 0}, ForceMode::Impulse);
  Steps(1);
  EXPECT_NEAR(a->angularVelocity().y, 3.0f, 1e-3f);
  EXPECT_NEAR(b->angularVelocity().y, 3.0f, 1e-2f);
  // The linear part does not depend on where the push lands: impulse 2 / mass 2 = 1 m/s.
  EXPECT_NEAR(c->velocity().z, 1.0f, 1e-4f);
  EXPECT_NEAR(c->angularVelocity().y, -0.5f * 2.0f * 3.0f, 1e-2f);  // (r x F).y = -(0.5 * 2), / I
}

TEST_F(BodyTest, RelativeForceFollowsTheBodyRotation) {
  Rigidbody* box = DynamicBox("Box", {0, 5, 0});
  box->useGravity(false);
  box->transform()->rotation(Quaternion::Euler(0, 90, 0));
  // The rotation was written to the transform only. The sync hands it to the body, so that the
  // relative force is turned by the new rotation.
  Physics::SyncTransforms();
  box->AddRelativeForce({0, 0, 1}, ForceMode::VelocityChange);  // local forward = world +x
  Steps(1);
  EXPECT_NEAR(box->velocity().x, 1.0f, 1e-4f);
  EXPECT_NEAR(box->velocity().z, 0.0f, 1e-4f);
}

TEST_F(BodyTest, DragSlowsByItsFactorEachStep) {
  Rigidbody* box = DynamicBox("Box", {0, 5, 0});
  box->useGravity(false);
  box->drag(5.0f);
  box->velocity({10, 0, 0});
  Steps(1);
  // The factor is 1 - 5 * 0.02 = 0.9, so 10 m/s becomes 9.
  EXPECT_NEAR(box->velocity().x, 10.0f * (1.0f - 5.0f * 0.02f), 1e-3f);
  // Here 1 - 100 * 0.02 is -1; a factor not held at zero would throw the body backwards at 9 m/s.
  box->drag(100.0f);  // more than the step can take: stops dead
  Steps(1);
  EXPECT_NEAR(box->velocity().x, 0.0f, 1e-5f);
}

TEST_F(BodyTest, ConstraintsLockAxes) {
  Floor();
  Rigidbody* box = DynamicBox("Box", {0, 3, 0});
  box->constraints(RigidbodyConstraints::FreezePositionY | RigidbodyConstraints::FreezeRotation);
  box->AddForce({2, 5, 0}, ForceMode::VelocityChange);
  box->AddTorque({1, 1, 1}, ForceMode::VelocityChange);
  Steps(10);
  EXPECT_NEAR(box->position().y, 3.0f, 1e-5f);
  // The free axis still moves: 2 m/s for 0.2 s is about 0.4 m.
  EXPECT_GT(box->position().x, 0.3f);
  EXPECT_NEAR(box->angularVelocity().magnitude(), 0.0f, 1e-6f);
  EXPECT_TRUE(box->rotation() == Quaternion::identity());
}

TEST_F(BodyTest, MaxAngularVelocityClamps) {
  Rigidbody* box = DynamicBox("Box", {0, 5, 0});
  box->useGravity(false);
  box->maxAngularVelocity(2.0f);
  box->angularVelocity({0, 50, 0});
  // The setter clamps straight away, with no step in between. The torque below takes the other
  // route, through the step, and has to meet the same limit.
  EXPECT_NEAR(box->angularVelocity().y, 2.0f, 1e-4f);
  box->AddTorque({0, 100, 0}, ForceMode::VelocityChange);
  Steps(1);
  EXPECT_NEAR(box->angularVelocity().magnitude(), 2.0f, 1e-3f);
}

TEST_F(BodyTest, SleepAndWakeUp) {
  Floor();
  Rigidbody* box = DynamicBox("Box", {0, 0.5f, 0});
  Steps(60);
  ASSERT_TRUE(box->IsSleeping());
  box->WakeUp();
  EXPECT_FALSE(box->IsSleeping());
  box->AddForce({0, 5, 0}, ForceMode::VelocityChange);
  Steps(1);
  // One step at 5 - 0.196 = 4.804 m/s lifts the box by about 0.096, to 0.596.
  EXPECT_GT(box->position().y, 0.55f);
  Rigidbody* other = DynamicBox("Other", {5, 4, 0});
  other->Sleep();
  Steps(10);
  // Gravity is still on for this body; awake, it would have dropped about 0.22 m in ten steps.
  EXPECT_NEAR(other->position().y, 4.0f, 1e-5f) << "a sleeping body stays put until woken";
}

TEST_F(BodyTest, KinematicMovePositionPushesDynamicBodies) {
  Floor();
  SceneObject* pusher = Object("Pusher", {-3, 0.5f, 0});
  pusher->AddComponent<BoxCollider>();
  Rigidbody* kin = pusher->AddComponent<Rigidbody>();
  kin->isKinematic(true);
  Rigidbody* box = DynamicBox("Box", {0, 0.5f, 0});
  Steps(5);
  for (int i = 0; i < 150; ++i) {
    // The target is built from the current position, so each move needs its own step. 150 moves of
    // 0.02 take the pusher from -3 to 0.
    kin->MovePosition(kin->position() + Vector3{0.02f, 0, 0});  // 1 m/s
    Steps(1);
  }
  EXPECT_NEAR(pusher->transform()->position().x, 0.0f, 1e-3f) << "the transform follows the kinematic body";
  // Both boxes are one wide, so the centres stay about 1 apart; 0.9 leaves room for slight
  // overlap.
  EXPECT_GT(box->position().x, 0.9f) << "the box was pushed ahead";
  // A kinematic body's velocity comes from its move: 0.02 m in 0.02 s is 1 m/s.
  EXPECT_NEAR(kin->velocity().x, 1.0f, 1e-3f);
}

TEST_F(BodyTest, KinematicMoveRotationTurnsWhatRidesOnIt) {
  SceneObject* table = Object("Turntable", {0, 0, 0});
  table->AddComponent<BoxCollider>()->size({10, 1, 10});
  Rigidbody* kin = table->AddComponent<Rigidbody>();
  kin->isKinematic(true);
  // The table's top is at 0.5, so a box one high stands on it with its centre at 1.0, three metres
  // from the axis.
  Rigidbody* box = DynamicBox("Box", {3, 1.0f, 0}, {0.5f, 1, 0.5f});
  Steps(10);
  for (int i = 0; i < 100; ++i) {  // 45 degrees per second for two seconds
    kin->MoveRotation(kin->rotation() * Quaternion::Euler(0, 0.9f, 0));
    Steps(1);
  }
  EXPECT_NEAR(Quaternion::Angle(table->transform()->rotation(), Quaternion::Euler(0, 90, 0)), 0.0f, 0.1f);
  EXPECT_NEAR(kin->angularVelocity().y, 45.0f * Mathf::Deg2Rad, 1e-3f);
  // Carried round about the centre (positive yaw turns +x towards -z), a little behind the
  // table since friction takes a moment to bring it up to speed.
  Vector3 p = box->position();
  EXPECT_NEAR(std::sqrt(p.x * p.x + p.z * p.z), 3.0f, 0.2f);
  float carried = std::atan2(-p.z, p.x) * Mathf::Rad2Deg;
  EXPECT_GT(carried, 60.0f);
  // A box that kept up fully would be at 90 degrees; the range allows 30 of lag and hardly any
  // lead.
  EXPECT_LT(carried, 92.0f);
}

TEST_F(BodyTest, WritingTheTransformTeleports) {
  Rigidbody* box = DynamicBox("Box", {0, 5, 0});
  box->useGravity(false);
  box->velocity({1, 0, 0});
  Steps(1);
  box->transform()->position({10, 10, 10});
  Steps(1);
  // 10 plus one step at 1 m/s. The jump itself must not count as motion, or the speed would be
  // huge.
  EXPECT_NEAR(box->position().x, 10.02f, 1e-4f) << "moved there and kept its velocity";
  EXPECT_NEAR(box->position().y, 10.0f, 1e-4f);
}

TEST_F(BodyTest, PointVelocityAndCenterOfMass) {
  Rigidbody* box = DynamicBox("Box", {0, 5, 0});
  box->useGravity(false);
  EXPECT_TRUE(box->centerOfMass() == Vector3::zero());
  box->angularVelocity({0, 1, 0});
  box->velocity({1, 0, 0});
  // v + w x r at (1, 5, 0): (1,0,0) + (0,1,0) x (1,0,0) = (1, 0, -1)
  EXPECT_TRUE(box->GetPointVelocity({1, 5, 0}) == Vector3(1, 0, -1));
  box->centerOfMass({0, -0.25f, 0});
  // The mass centre is given in the body's own space, so 5 - 0.25 = 4.75 while the body itself
  // stays at 5.
  EXPECT_TRUE(box->worldCenterOfMass() == Vector3(0, 4.75f, 0));
  box->ResetCenterOfMass();
  EXPECT_TRUE(box->worldCenterOfMass() == Vector3(0, 5, 0));
  EXPECT_TRUE(box->ClosestPointOnBounds({3, 5, 0}) == Vector3(0.5f, 5, 0));
}

}  // namespace
}  // namespace engine::physics_test
