// Joints: hinge motor, limits and spring; fixed and spring joints; breaking.
#include "tests/engine/physics/physics_fixture.h"

namespace engine::physics_test {
namespace {

// Drives hinge, fixed and spring joints through whole physics steps and checks the angle, speed or
// position they reach. A test builds bodies with the fixture's builders, adds the joint to one of
// them, ties it to a kinematic partner or leaves it on the world, and then runs Steps. Settings
// are often changed between two runs, so the later checks start from the state the earlier run
// left.
class JointTest : public PhysicsTest {
 protected:
  // A 2 x 0.2 x 0.5 paddle hinged at its centre to the world about +y, gravity off.
  HingeJoint* Paddle(const std::string& name, Vector3 at) {
    Rigidbody* rb = DynamicBox(name, at, {2, 0.2f, 0.5f});
    rb->useGravity(false);
    rb->angularDrag(0.0f);
    auto* hinge = rb->gameObject()->AddComponent<HingeJoint>();
    hinge->axis({0, 1, 0});
    return hinge;
  }
};

TEST_F(JointTest, HingeMotorTurnsAtItsTargetSpeed) {
  HingeJoint* hinge = Paddle("Paddle", {0, 2, 0});
  Rigidbody* rb = hinge->GetComponent<Rigidbody>();
  JointMotor motor;
  motor.targetVelocity = 90.0f;
  motor.force = 50.0f;
  hinge->motor(motor);
  hinge->useMotor(true);
  // 50 steps of 0.02 s are one second, so 90 degrees per second gives at most about 90 degrees;
  // the range 60 to 95 leaves room for the spin-up.
  Steps(50);
  EXPECT_NEAR(hinge->velocity(), 90.0f, 2.0f);
  // The hinge reports degrees per second, the body radians: 90 is about 1.571.
  EXPECT_NEAR(rb->angularVelocity().y, 90.0f * Mathf::Deg2Rad, 0.05f) << "positive speed turns about +axis";
  EXPECT_GT(hinge->angle(), 60.0f);
  EXPECT_LT(hinge->angle(), 95.0f);
  EXPECT_NEAR(rb->position().x, 0.0f, 1e-3f) << "the hinge holds the pivot";
  // Off: it keeps spinning freely (no drag); a weak motor cannot reach a high target at once.
  hinge->useMotor(false);
  Steps(10);
  EXPECT_NEAR(hinge->velocity(), 90.0f, 3.0f);
  motor.targetVelocity = -90.0f;
  motor.force = 0.01f;
  hinge->motor(motor);
  hinge->useMotor(true);
  // 0.1 s at force 0.01 barely brakes the paddle, so it must still turn the old way at over 80.
  Steps(5);
  EXPECT_GT(hinge->velocity(), 80.0f);
}

TEST_F(JointTest, HingeLimitsStopTheTurn) {
  HingeJoint* hinge = Paddle("Gate", {0, 2, 0});
  JointLimits limits;
  limits.min = -30.0f;
  limits.max = 45.0f;
  hinge->limits(limits);
  hinge->useLimits(true);
  JointMotor motor;
  motor.targetVelocity = 180.0f;
  motor.force = 20.0f;
  hinge->motor(motor);
  hinge->useMotor(true);
  // Two seconds at 180 would be a full turn, so resting near 45 shows the limit holding against a
  // motor that still pushes.
  Steps(100);
  EXPECT_NEAR(hinge->angle(), 45.0f, 3.0f);
  motor.targetVelocity = -180.0f;
  hinge->motor(motor);
  Steps(100);
  EXPECT_NEAR(hinge->angle(), -30.0f, 3.0f);
}

TEST_F(JointTest, HingeSpringReturnsToTarget) {
  HingeJoint* hinge = Paddle("Door", {0, 2, 0});
  JointSpring spring;
  spring.spring = 20.0f;
  spring.damper = 3.0f;
  spring.targetPosition = 30.0f;
  hinge->spring(spring);
  hinge->useSpring(true);
  Steps(300);
  EXPECT_NEAR(hinge->angle(), 30.0f, 2.0f);
}

TEST_F(JointTest, HingeBetweenTwoBodiesSwingsUnderGravity) {
  Rigidbody* anchor = DynamicBox("Anchor", {0, 5, 0}, {0.5f, 0.5f, 0.5f});
  anchor->isKinematic(true);
  Rigidbody* arm = DynamicBox("Arm", {1, 5, 0}, {2, 0.2f, 0.2f});
  auto* hinge = arm->gameObject()->AddComponent<HingeJoint>();
  hinge->connectedBody(anchor);
  // In the arm's own space: centre x 1 minus 1 puts the pivot at the anchor's centre (0, 5, 0).
  hinge->anchor({-1, 0, 0});  // the arm's near end
  hinge->axis({0, 0, 1});
  Steps(100);
  // It swings down around (0, 5, 0): its centre stays one unit from the pivot.
  EXPECT_NEAR(Vector3::Distance(arm->position(), {0, 5, 0}), 1.0f, 0.02f);
  EXPECT_LT(arm->position().y, 4.8f);
}

TEST_F(JointTest, FixedJointHoldsAndBreaksPastItsForce) {
  struct Listener : Behaviour, JointBreakHandler {
    float heard = -1.0f;
    void OnJointBreak(float force) override { heard = force; }
  };
  Rigidbody* ceiling = DynamicBox("Ceiling", {0, 5, 0});
  ceiling->isKinematic(true);
  Rigidbody* lamp = DynamicBox("Lamp", {0, 3.9f, 0}, {0.5f, 0.5f, 0.5f}, 1.0f);
  auto* joint = lamp->gameObject()->AddComponent<FixedJoint>();
  joint->connectedBody(ceiling);
  // The 1 kg lamp weighs about 9.81 N, far under the limit, while the later push of 5000 is far
  // over it.
  joint->breakForce(200.0f);
  auto* listener = lamp->gameObject()->AddComponent<Listener>();
  Steps(50);
  EXPECT_NEAR(lamp->position().y, 3.9f, 0.02f) << "held against gravity";
  EXPECT_EQ(listener->heard, -1.0f);
  lamp->AddForce({0, -5000, 0});
  Steps(3);
  // The handler hears the joint's break force, not the 5000 that was applied.
  EXPECT_EQ(listener->heard, 200.0f);
  EXPECT_EQ(lamp->GetComponent<FixedJoint>(), nullptr) << "a broken joint is destroyed";
  // 0.6 s of free fall alone is about 1.77, from 3.9 to near 2.1.
  Steps(30);
  EXPECT_LT(lamp->position().y, 3.0f);
}

TEST_F(JointTest, SpringJointPullsBackToItsMaxDistance) {
  Rigidbody* post = DynamicBox("Post", {0, 5, 0}, {0.2f, 0.2f, 0.2f});
  post->isKinematic(true);
  Rigidbody* weight = DynamicSphere("Weight", {0, 5, 0}, 0.2f, 1.0f);
  auto* spring = weight->gameObject()->AddComponent<SpringJoint>();
  spring->connectedBody(post);
  spring->spring(100.0f);
  spring->damper(5.0f);
  spring->maxDistance(1.0f);
  // Six seconds let the damper settle the weight at 5 - 1 - 0.098, about 3.902.
  Steps(300);
  // Hangs below the post where the spring carries the weight: stretch = m g / k beyond max.
  float expected = 5.0f - 1.0f - 9.81f / 100.0f;
  EXPECT_NEAR(weight->position().y, expected, 0.03f);
  EXPECT_NEAR(weight->velocity().magnitude(), 0.0f, 0.05f);
}

TEST_F(JointTest, JoinedBodiesIgnoreEachOtherUnlessAsked) {
  Rigidbody* a = DynamicBox("A", {0, 5, 0});
  a->isKinematic(true);
  Rigidbody* b = DynamicBox("B", {0.5f, 5, 0});  // overlapping A
  auto* counter = b->gameObject()->AddComponent<ContactCounter>();
  auto* joint = b->gameObject()->AddComponent<FixedJoint>();
  joint->connectedBody(a);
  Steps(5);
  EXPECT_EQ(counter->collisionEnter, 0);
  // Switched on while the boxes still overlap; two steps must give one enter, since the second
  // step continues the same contact.
  joint->enableCollision(true);
  Steps(2);
  EXPECT_EQ(counter->collisionEnter, 1);
}

}  // namespace
}  // namespace engine::physics_test
