// Moving gimmicks by physics steps: the rotation motor's ramp, the spring settling back, the
// pendulum swinging about its pivot, the seesaw's alternating motor, the belt's push and the
// crumbling piece falling away.
#include <cmath>

#include "engine/physics/joints.h"
#include "game/ingame/gimmicks/crumbling_object.h"
#include "game/ingame/gimmicks/moving_objects.h"
#include "tests/game/ingame/gimmicks/gimmick_fixture.h"

namespace gimmicktest {
namespace {

using namespace IngameObject;

using MovingTest = GimmickTest;

// With 30 deg/s per second of acceleration, the 90 deg/s target is reached after 90 / 30 = 3 s.
// The readings therefore fall on the ramp at 1 s, at its end at 3 s, and on the steady part at 4
// s.
TEST_F(MovingTest, TheRotationMotorRampsUpToItsTargetSpeedAndHoldsIt) {
  SceneObject* o = Make("Wheel", {0, 2, 0}, [](SceneObject* w) {
    w->AddComponent<engine::BoxCollider>()->size({4, 0.2f, 0.2f});
    Body(w, 5.0f, true);
    auto* r = w->AddComponent<RotationObject>();
    r->axis = {0, 1, 0};
    r->useMotor = true;
    r->motor.accelerate = 30.0f;
    r->motor.targetSpeed = 90.0f;
  });
  auto* rotation = o->GetComponent<RotationObject>();
  Seconds(1.0);
  // The tolerance is wide here because the speed is still climbing, so one physics step more or
  // less shows in the reading. Once the target is reached the speed is compared exactly.
  EXPECT_NEAR(rotation->speed, 30.0f, 1.0f);
  Seconds(2.0);
  EXPECT_NEAR(rotation->speed, 90.0f, 1e-3f);
  Seconds(1.0);
  EXPECT_EQ(rotation->speed, 90.0f) << "stops at the target";
  // The body turned with it: 135 degrees over the ramp and 90 more after.
  const float yaw = o->GetComponent<engine::Rigidbody>()->rotation().eulerAngles().y;
  // The ramp covers 0.5 * 30 * 3 * 3 = 135 degrees and the steady second 90, 225 in all. Adding
  // 360 before the fmod folds a negative yaw into the same 0 to 360 range, so -135 also reads as
  // 225.
  EXPECT_NEAR(std::fmod(yaw + 360.0f, 360.0f), std::fmod(135.0f + 90.0f, 360.0f), 4.0f);
}

TEST_F(MovingTest, ASpringPushedAwaySwingsBackAndSettlesAtItsStart) {
  SceneObject* o = Make("Spring", {0, 0, 0}, [](SceneObject* s) { s->AddComponent<SpringObject>(); });
  Steps(2);
  // The node is moved only after the spring has run for two steps, so its start is still 0 and the
  // offset of 1 counts as a displacement, not as a new rest position.
  o->transform()->localPosition({1, 0, 0});
  float lowest = 1.0f;
  for (int i = 0; i < 100; ++i) {
    Steps(1);
    // The overshoot is a passing moment of the swing, so the smallest x over 100 steps is kept. It
    // starts at the displaced 1, and only a value below 0 proves that the node crossed its start.
    lowest = std::min(lowest, o->transform()->localPosition().x);
  }
  EXPECT_LT(lowest, 0.0f) << "overshoots its start";
  Seconds(4.0);
  EXPECT_NEAR(o->transform()->localPosition().x, 0.0f, 0.01f) << "settled";
}

TEST_F(MovingTest, APendulumWithoutABodySwingsItsNodeAboutThePivotAroundWorldZ) {
  // The pivot has to exist before the bob, whose setup callback takes its transform. The heights 5
  // and 2 make the arm 3 long.
  SceneObject* pivot = Make("Pivot", {0, 5, 0}, [](SceneObject*) {});
  SceneObject* bob = Make("Bob", {0, 2, 0}, [&](SceneObject* b) {
    auto* p = b->AddComponent<PendulumObject>();
    p->pivot = pivot->transform();
    p->angularVelocity = 1.0f;
    p->angularAcceleration = 2.0f;
  });
  float minX = 0, maxX = 0;
  for (int i = 0; i < 400; ++i) {
    Steps(1);
    const Vector3 p = bob->transform()->position();
    // Length and plane are checked after every step, not just at the end: a swing about world Z
    // may change x and y but has to keep the distance of 3 and z at 0.
    EXPECT_NEAR(Vector3::Distance(p, pivot->transform()->position()), 3.0f, 1e-3f);
    EXPECT_NEAR(p.z, 0.0f, 1e-4f);
    minX = std::min(minX, p.x);
    maxX = std::max(maxX, p.x);
  }
  // On an arm of 3, an x offset of 0.3 is a swing of about 6 degrees to that side, since asin(0.3
  // / 3) is 5.7 degrees.
  EXPECT_LT(minX, -0.3f) << "swings both ways";
  EXPECT_GT(maxX, 0.3f);
}

TEST_F(MovingTest, TheSeesawMotorPushesOneWayThenRestsThenTheOther) {
  SceneObject* board = Make("Board", {0, 1, 0}, [](SceneObject* b) {
    b->AddComponent<engine::BoxCollider>()->size({4, 0.2f, 1});
    Body(b, 5.0f);
    auto* hinge = b->AddComponent<engine::HingeJoint>();
    hinge->axis({0, 0, 1});
    // Only the motor's force is set here. The target velocity and the on/off state are left to the
    // seesaw, and the checks below read both back from the hinge.
    engine::JointMotor m;
    m.force = 500.0f;
    hinge->motor(m);
    auto* s = b->AddComponent<SeesawObject>();
    s->velocity = 30.0f;
    s->motorAppendTime = 1.0f;
    s->motorDelayTime = 1.0f;
  });
  auto* seesaw = board->GetComponent<SeesawObject>();
  auto* hinge = board->GetComponent<engine::HingeJoint>();
  Steps(1);
  EXPECT_EQ(seesaw->currentState, SeesawObject::State::Append);
  EXPECT_TRUE(hinge->useMotor());
  EXPECT_EQ(hinge->motor().targetVelocity, 30.0f);
  // Slightly more than the 1 s push, so that the check lands just inside the rest and not on the
  // switch between the two.
  Seconds(1.01);
  EXPECT_EQ(seesaw->currentState, SeesawObject::State::Delay);
  EXPECT_FALSE(hinge->useMotor());
  // About 2.06 s have passed now: push until 1 s, rest until 2 s, then the second push, which is
  // still under way when it is checked.
  Seconds(1.05);
  EXPECT_EQ(seesaw->currentState, SeesawObject::State::Append);
  EXPECT_EQ(hinge->motor().targetVelocity, -30.0f) << "the next push goes the other way";
}

TEST_F(MovingTest, TheBeltPushesWhatLiesOnItUpToItsSpeed) {
  Make("Belt", {0, -0.5f, 0}, [](SceneObject* b) {
    // One unit thick and centred at -0.5, the belt has its top face at y = 0. It reaches 20 units
    // to each side, while 3 s at about 2 units per second carry the box only some 6.
    b->AddComponent<engine::BoxCollider>()->size({40, 1, 40});
    auto* belt = b->AddComponent<ConveyorObject>();
    belt->driveDirection = {1, 0, 0};
    belt->drivePower = 20.0f;
    belt->driveTargetSpeed = 2.0f;
  });
  SceneObject* box = Make("Box", {0, 0.5f, 0}, [](SceneObject* b) {
    b->AddComponent<engine::BoxCollider>();
    // Frozen rotation keeps the push at the contact face from tipping the box, so its x velocity
    // reflects the belt alone.
    Body(b, 1.0f)->freezeRotation(true);
  });
  Seconds(3.0);
  const float vx = box->GetComponent<engine::Rigidbody>()->velocity().x;
  EXPECT_GT(vx, 1.0f) << "pushed along the belt";
  // The limit leaves 0.6 above the target speed of 2 for the last push, which may carry the box a
  // little beyond it.
  EXPECT_LT(vx, 2.6f) << "not pushed past its speed";
}

TEST_F(MovingTest, ATouchedPieceCrumblesOnceFallsAndIsGone) {
  Floor();
  SceneObject* piece = Make("Tile", {0, 3, 0}, [](SceneObject* t) {
    t->AddComponent<engine::BoxCollider>()->size({2, 0.5f, 2});
    // The tile starts kinematic, so it hangs in the air until it crumbles. The change to a dynamic
    // body is what the checks below follow.
    Body(t, 5.0f, true);
    auto* c = t->AddComponent<CrumblingObject>();
    // Bit 9 of the mask matches the walker's layer 9, so that body is the one that sets the tile
    // off.
    c->targetMask = engine::LayerMask(1 << 9);
    // Equal ends turn the random range into a fixed delay of 0.5 s, which the timed checks below
    // depend on.
    c->crambDelay = RangeFloat(0.5f, 0.5f);
    c->destroyTime = 1.0f;
  });
  auto* crumbling = piece->GetComponent<CrumblingObject>();
  int entered = 0, crumbled = 0;
  crumbling->onEnter.Add([&] { ++entered; });
  crumbling->onCrambling.Add([&] { ++crumbled; });
  // A body of the target layer lands on it.
  Make("Walker", {0, 3.8f, 0}, [](SceneObject* w) {
    w->layer(9);
    w->AddComponent<engine::BoxCollider>()->size({0.5f, 0.5f, 0.5f});
    Body(w, 1.0f);
  });
  // The walker's underside starts at 3.8 - 0.25 = 3.55 and the tile's top is at 3.25, so it lands
  // after about 0.25 s. The delay then ends near 0.75 s, and the tile is gone by about 1.75 s. The
  // checks at 0.4, 0.9, 1.4 and 2.0 s each fall between two of these moments.
  Seconds(0.4);
  EXPECT_TRUE(crumbling->isCrambling);
  EXPECT_EQ(entered, 1);
  EXPECT_TRUE(piece->GetComponent<engine::Rigidbody>()->isKinematic()) << "waits its delay";
  Seconds(0.5);
  EXPECT_EQ(crumbled, 1);
  EXPECT_FALSE(piece->GetComponent<engine::Rigidbody>()->isKinematic());
  Seconds(0.5);
  EXPECT_LT(piece->transform()->position().y, 2.9f) << "falls by physics";
  Seconds(0.6);
  EXPECT_FALSE(piece->activeSelf());
  EXPECT_EQ(entered, 1) << "once";
}

}  // namespace
}  // namespace gimmicktest
