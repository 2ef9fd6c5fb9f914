// The mover on the physics world: ground detection and its order, walking and turning under the
// scripted pad, slopes, blows and their thresholds, the jump and its cap, ledge grabs, dives.
#include <cmath>
#include <limits>

#include "tests/game/actor/actor_stage_support.h"

namespace actortest {
namespace {

using engine::ForceMode;

// Each test begins with the player standing still on the floor at z = -4, spawned by SetUp. Tests
// steer it through the scripted pad and stepped frames, or call the mover directly when one check
// must be seen alone.
class MoverTest : public ActorStage {
 protected:
  ActorController* actor = nullptr;
  // Borrowed from the actor through get(), so it is valid only as long as the actor lives.
  ActorMover* mover = nullptr;
  void SetUp() override {
    ActorStage::SetUp();
    actor = Spawn("actors/Player", {0, 0.05f, -4}, true);
    // A fatal assertion leaves SetUp here, so a failed spawn never reaches the mover line, and the
    // test body is skipped.
    ASSERT_NE(actor, nullptr);
    mover = actor->mover.get();
    // The actor spawns 5 cm above the floor; these frames let it drop and make contact.
    Frames(10);
  }
  // A static box of the Ground layer.
  static engine::SceneObject* Box(const char* name, Vector3 pos, Vector3 size, Quaternion rot = Quaternion::identity()) {
    // The position is the box's centre: a height of 1.6 placed at y = 0.8 stands on the floor and
    // ends at 1.6. The box stays in the world until the caller destroys it, so loops that reuse a
    // place must do so.
    engine::SceneObject* o = engine::SceneObject::Create(name);
    o->layer(8);
    o->transform()->SetPositionAndRotation(pos, rot);
    o->AddComponent<engine::BoxCollider>()->size(size);
    return o;
  }
};

TEST_F(MoverTest, StandsOnTheFloorByContactAndBecomesReadyDynamic) {
  EXPECT_TRUE(mover->isControllerReady);
  EXPECT_FALSE(mover->body()->isKinematic());
  EXPECT_TRUE(mover->onGround());
  EXPECT_TRUE(mover->onGroundCollision());
  EXPECT_FLOAT_EQ(mover->groundHeight, 0.0f) << "the feet's contact answers first";
  EXPECT_NEAR(Pos(actor).y, 0.0f, 0.03f);
  EXPECT_FALSE(mover->isFlying);
}

TEST_F(MoverTest, GroundCheckFallsBackFromContactsToTheFootCastThenTheBodyCast) {
  // Lifted out of contact: the foot box cast finds the floor under the height limit.
  mover->SetKinematic(true);
  // Contacts are asked before the casts, so one left from standing would answer with height 0 and
  // hide the foot cast. The body is kinematic so that it stays at the height the test gives it.
  mover->contactObjects.clear();
  mover->body()->position({0, 0.08f, -4});
  mover->CheckGround();
  EXPECT_TRUE(mover->onGround());
  // 0.08 + 0.0125 = 0.0925: the height reported by the cast is slightly more than the body's own
  // height.
  EXPECT_NEAR(mover->groundHeight, 0.08f + 0.1f * 0.125f, 0.01f);
  // Higher: the foot cast's hit is too far, so the body's sphere cast answers (not from the feet).
  mover->body()->position({0, 0.6f, -4});
  mover->CheckGround();
  EXPECT_FALSE(mover->onGround());
  EXPECT_FALSE(mover->onGroundCollision());
  // Comes to 0.925 for a body at 0.6, so groundHeight from the sphere cast is not the plain
  // clearance under the feet.
  EXPECT_NEAR(mover->groundHeight, 0.6f + 0.55f + 0.075f - 0.3f, 0.02f);
  // Over nothing within the drop height: no ground at all.
  mover->body()->position({0, 30.0f, -4});
  mover->CheckGround();
  // A miss reports dropHeight itself, so a height equal to it means that no ground was found.
  EXPECT_FLOAT_EQ(mover->groundHeight, mover->dropHeight);
}

TEST_F(MoverTest, WalksUnderTheStickAndTurnsTowardsIt) {
  Vector3 start = Pos(actor);
  Stick({0, 0, 1});
  Seconds(1.0);
  EXPECT_GT(Pos(actor).z - start.z, 1.2f) << "about the walking speed of 2";
  EXPECT_GT(mover->velocityRate(), 0.95f);
  EXPECT_TRUE(actor->runningEfcOn);
  Stick({1, 0, 0});
  Seconds(0.5);
  // A dot product above 0.95 is within about 18 degrees of the target. The quarter turn takes 90 /
  // 400 = 0.225 s, well inside the half second given.
  EXPECT_GT(Vector3::Dot(Facing(actor), Vector3::right()), 0.95f) << "turned at 400 degrees a second";
  StickOff();
  Seconds(0.5);
  EXPECT_LT(mover->velocityRate(), 0.1f);
  EXPECT_FALSE(actor->runningEfcOn);
}

TEST_F(MoverTest, AHalfStickWalksAtHalfTheForce) {
  Stick({0, 0, 0.5f});
  Seconds(0.6);
  EXPECT_NEAR(mover->tryForce.magnitude(), 1.0f, 0.05f);
}

TEST_F(MoverTest, JumpsOnceAndMustLetGoOnTheGroundBeforeTheNext) {
  int jumps = 0;
  // Adds one only for calls that pass true; a call with false leaves the count alone.
  mover->onJump.Add([&](bool self) { jumps += self; });
  JumpPress();
  Frames(3);
  EXPECT_EQ(jumps, 1);
  EXPECT_TRUE(mover->isFlying);
  float peak = 0;
  // The button stays held through the whole flight and the landing, which is what the count after
  // the loop relies on.
  for (int i = 0; i < 90; ++i) {
    Frames(1);
    peak = std::max(peak, Pos(actor).y);
  }
  EXPECT_GT(peak, 1.0f);
  EXPECT_FALSE(mover->isFlying) << "landed";
  EXPECT_EQ(jumps, 1) << "the held button does not jump again";
  JumpRelease();
  // The release has to be seen while the actor is grounded, so it gets time on the floor before
  // the next press.
  Frames(40);
  JumpPress();
  Frames(3);
  EXPECT_EQ(jumps, 2);
}

TEST_F(MoverTest, JumpsOntoAStepFromARun) {
  // The stage's Step3 (top at 0.6) north of a run-up.
  actor->mover->SetPosition({-10, 0.05f, -12}, Quaternion::identity());
  Frames(5);
  Stick({0, 0, 1});
  Seconds(0.7);
  JumpPress();
  Seconds(0.3);
  JumpRelease();
  Seconds(1.0);
  StickOff();
  Seconds(0.5);
  EXPECT_GT(Pos(actor).y, 0.55f) << "on a step";
  EXPECT_TRUE(mover->onGround());
}

// Without linear drag the jump's cap has no limit to make up: it must never come out NaN.
TEST_F(MoverTest, TheJumpCapOfABodyWithoutDragIsFinite) {
  mover->body()->drag(0.0f);
  mover->StartJump(1.0f, 1.0f, true);
  Vector3 v = mover->body()->velocity();
  EXPECT_FALSE(std::isnan(v.x) || std::isnan(v.y) || std::isnan(v.z));
  Frames(3);
  // Keeps the vertical speed and sets a sideways one, so that the stick pushes along a body
  // already moving at 2 while it has no drag.
  mover->body()->velocity({2, mover->body()->velocity().y, 0});
  Stick({1, 0, 0});
  Frames(10);
  v = mover->body()->velocity();
  EXPECT_TRUE(std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z));
}

struct BlowCase {
  float force;
  float degreesFromUp;
  float stun;  // 0: none
};

TEST_F(MoverTest, BlowsStunByForceAndDirection) {
  // The cases bracket both limits: force 299 does nothing where 300 can stun, and a push 9.9
  // degrees from straight up is let through where 11 is not. The stuns listed equal force / 2000,
  // as in 600 / 2000 = 0.3 s.
  const BlowCase cases[] = {
      {300, 0, 0}, {300, 9.9f, 0}, {300, 11, 0.15f}, {299, 90, 0}, {600, 90, 0.3f}, {1000, 45, 0.5f},
  };
  for (const BlowCase& c : cases) {
    // Clears the stun of the case before, so the timer read below belongs to this blow alone.
    mover->ResetParalysis(true);
    int blows = 0;
    auto token = mover->onBlow.Add([&](Vector3) { ++blows; });
    float rad = c.degreesFromUp * engine::Mathf::Deg2Rad;
    // 0 degrees gives a push straight up and 90 one along +x; 300 at 11 degrees is about (57, 294,
    // 0).
    Vector3 force = Vector3(std::sin(rad), std::cos(rad), 0) * c.force;
    mover->AddForce(force, ForceMode::Impulse);
    // Read before any frame runs, so the timer still holds its full starting value.
    EXPECT_NEAR(mover->paralysisTimer(), c.stun, 1e-4f) << c.force << " at " << c.degreesFromUp;
    EXPECT_EQ(blows, c.stun > 0 ? 1 : 0) << c.force << " at " << c.degreesFromUp;
    // The handler refers to this pass's counter, which is gone in the next pass, so it must be
    // removed here.
    mover->onBlow.Remove(token);
    mover->SetPosition({0, 0.05f, -4}, Quaternion::identity());
    Frames(20);
  }
}

TEST_F(MoverTest, PushesAreIgnoredWhileShieldedOrCarried) {
  mover->effect.forceSheld = true;
  mover->AddForce({0, 0, 600}, ForceMode::Impulse);
  EXPECT_FALSE(mover->isParalysis());
  mover->effect.forceSheld = false;
  mover->isBeingCaught(true);
  mover->AddForce({0, 0, 600}, ForceMode::Impulse);
  EXPECT_FALSE(mover->isParalysis());
  mover->isBeingCaught(false);
  // The same push now stuns, which shows that the shield and the carrying stopped the earlier
  // ones, not a lack of force.
  mover->AddForce({0, 0, 600}, ForceMode::Impulse);
  EXPECT_TRUE(mover->isParalysis());
}

TEST_F(MoverTest, LandingFastOnTheFeetIsAnImpactButNotInWater) {
  bool impact = false;
  mover->onLanding.Add([&](bool i) { impact = i; });
  mover->isFlying = true;
  mover->body()->velocity({0, -100, 0});
  mover->CheckGround();
  ASSERT_TRUE(mover->onGround());
  // Stepped by hand, straight after the ground check, so that the mover handles the landing with
  // the flying flag and fall speed set above.
  mover->FixedUpdate();
  EXPECT_TRUE(impact);
  impact = false;
  mover->_jumpDelayTimer = 0.0f;
  mover->isFlying = true;
  mover->inWater = true;
  mover->body()->velocity({0, -100, 0});
  mover->FixedUpdate();
  EXPECT_FALSE(impact);
}

struct SlopeCase {
  float degrees;
  bool climbs;  // walking is turned along the surface
};

// Ground up to 80 degrees; walking is turned along surfaces up to 45 degrees, so steeper ones
// hold the actor as ground but it cannot walk up them.
TEST_F(MoverTest, SlopesGroundTheActorAndWalkingFollowsThemUpToFortyFiveDegrees) {
  const SlopeCase cases[] = {{30, true}, {40, true}, {60, false}};
  for (const SlopeCase& c : cases) {
    engine::SceneObject* slope =
        Box("TestSlope", {30, 0, 30}, {20, 1, 20}, Quaternion::Euler(-c.degrees, 0, 0));  // rises towards +z
    // The slab is 1 thick, so its surface lies 0.5 along its up axis from the centre; 0.55 starts
    // the actor 5 cm above it.
    mover->SetPosition(slope->transform()->position() + slope->transform()->up() * 0.55f, Quaternion::identity());
    Frames(5);
    EXPECT_TRUE(mover->onGroundCollision()) << c.degrees;
    Stick({0, 0, 1});
    Seconds(0.5);
    // Turned along the surface, the walking force loses some of its push into the slope.
    float kept = mover->lastForce.z / mover->currentForce.z;
    // Compares two booleans, so the 60 degree case must also keep at least 0.97 of its forward
    // force, meaning that it was not turned.
    EXPECT_EQ(kept < 0.97f, c.climbs) << c.degrees << ": " << kept;
    StickOff();
    // The next slope is built in the same place and would overlap this one.
    engine::DestroyImmediate(slope);
    Frames(2);
  }
}

struct GrabCase {
  float wallTilt;  // degrees from vertical
  bool grabs;
};

TEST_F(MoverTest, LedgesAreGrabbedOnlyOnNearVerticalWalls) {
  // The limit lies between 9.9 and 11 degrees, and a lean of 11 is refused in both directions.
  const GrabCase cases[] = {{0, true}, {9.9f, true}, {11, false}, {-11, false}};
  for (const GrabCase& c : cases) {
    // A 1.6 high block whose south face leans by the tilt.
    engine::SceneObject* block = Box("Block", {30, 0.8f, 31}, {4, 1.6f, 2}, Quaternion::Euler(c.wallTilt, 0, 0));
    // The upright block reaches from z = 30 to 32, which puts the actor 0.4 in front of its south
    // face.
    mover->SetPosition({30, 0.05f, 29.6f}, Quaternion::identity());
    Frames(5);
    mover->climbBusy = 0;
    EXPECT_EQ(mover->CheckClimbPosition(true), c.grabs) << c.wallTilt;
    engine::DestroyImmediate(block);
  }
}

TEST_F(MoverTest, ALedgeWithSomethingOverItsTopIsNotGrabbed) {
  Box("Block", {30, 0.8f, 31}, {4, 1.6f, 2});
  mover->SetPosition({30, 0.05f, 29.6f}, Quaternion::identity());
  Frames(5);
  EXPECT_TRUE(mover->CheckClimbPosition(true));
  // Spans y 2.1 to 2.3, leaving 0.5 above the block's top at 1.6. The check before it passed, so
  // the roof is the only difference.
  Box("Roof", {30, 2.2f, 30.6f}, {4, 0.2f, 1});
  Frames(1);
  EXPECT_FALSE(mover->CheckClimbPosition(true));
}

TEST_F(MoverTest, ClimbsTheStageLedgeOnlyAfterTheStickWasLetGo) {
  // The stage's Ledge: 2 high, its south face at z = 6.
  mover->SetPosition({-10, 0.05f, 4.8f}, Quaternion::identity());
  Frames(5);
  Stick({0, 0, 1});
  ASSERT_TRUE(Until([&] { return mover->climbState() == ActorMover::ClimbState::Grab; }, 2.0));
  Seconds(1.0);
  EXPECT_EQ(mover->climbState(), ActorMover::ClimbState::Grab) << "the held stick does not climb";
  StickOff();
  // The release must last some frames for the mover to see it; only then does the second push
  // count as a wish to climb.
  Frames(3);
  Stick({0, 0, 1});
  ASSERT_TRUE(Until([&] { return mover->climbState() == ActorMover::ClimbState::Climbing; }, 1.0));
  ASSERT_TRUE(Until([&] { return mover->climbState() == ActorMover::ClimbState::Idle; }, 2.0));
  StickOff();
  Seconds(0.5);
  EXPECT_GT(Pos(actor).y, 1.9f) << "on top of the ledge";
}

TEST_F(MoverTest, HangingWithoutInputLetsGoAfterThreeSeconds) {
  mover->SetPosition({-10, 0.05f, 4.8f}, Quaternion::identity());
  Frames(5);
  Stick({0, 0, 1});
  ASSERT_TRUE(Until([&] { return mover->climbState() == ActorMover::ClimbState::Grab; }, 2.0));
  StickOff();
  // 2.8 s and then 0.4 s more put the two checks on either side of the three second limit.
  Seconds(2.8);
  EXPECT_EQ(mover->climbState(), ActorMover::ClimbState::Grab);
  Seconds(0.4);
  EXPECT_NE(mover->climbState(), ActorMover::ClimbState::Grab);
}

TEST_F(MoverTest, DivesFromAJumpAndStopsAfterLanding) {
  std::vector<ActorMover::DiveState> states;
  mover->onChangeDiveState.Add([&](ActorMover::DiveState s) { states.push_back(s); });
  Stick({0, 0, 1});
  Seconds(0.3);
  JumpPress();
  Frames(3);
  // Jump and dive share the button, so it has to be let go before the press that dives.
  JumpRelease();
  ASSERT_TRUE(Until([&] { return mover->CanDive(); }, 1.0));
  JumpPress();
  Frames(3);
  EXPECT_EQ(mover->diveState, ActorMover::DiveState::Diving);
  EXPECT_FLOAT_EQ(mover->body()->mass(), 100.0f);
  JumpRelease();
  ASSERT_TRUE(Until([&] { return mover->diveState == ActorMover::DiveState::Idle; }, 3.0));
  EXPECT_EQ(states, (std::vector<ActorMover::DiveState>{ActorMover::DiveState::Diving, ActorMover::DiveState::Fire,
                                                       ActorMover::DiveState::Stoping, ActorMover::DiveState::Idle}));
  EXPECT_FLOAT_EQ(mover->body()->mass(), mover->defaultMass);
}

TEST_F(MoverTest, ADiveNeedsHalfAMetreOfAir) {
  mover->diveState = ActorMover::DiveState::Idle;
  mover->useDive = true;
  mover->isFlying = true;
  mover->isJumpInput = false;
  mover->SetKinematic(true);
  mover->body()->position({0, 0.4f, -4});
  mover->contactObjects.clear();
  mover->CheckGround();
  // The kinematic body has no fall speed: give it one through the check's inputs.
  mover->SetKinematic(false);
  mover->body()->useGravity(false);
  // With gravity off and no frame run after this, the fall speed and the heights written below
  // reach CanDive unchanged.
  mover->body()->velocity({0, -1, 0});
  mover->groundHeight = 0.4f;
  EXPECT_FALSE(mover->CanDive());
  // The limit is inclusive: exactly 0.5 is enough.
  mover->groundHeight = 0.5f;
  EXPECT_TRUE(mover->CanDive());
}

TEST_F(MoverTest, StruggleFactorRisesToThreeAndDecaysAtFourPerSecond) {
  mover->SetRampage(false);
  EXPECT_FLOAT_EQ(mover->rampageValue, 3.0f);
  Seconds(0.25);
  // 3 - 4 * 0.25 = 2. A further 0.4 s would take it to 0.4, but the value stops at 1.
  EXPECT_NEAR(mover->rampageValue, 2.0f, 0.1f);
  Seconds(0.4);
  EXPECT_FLOAT_EQ(mover->rampageValue, 1.0f) << "never below 1";
}

TEST_F(MoverTest, FallingOffTheStageRaisesOnFallOnce) {
  int falls = 0;
  mover->onFall.Add([&] { ++falls; });
  mover->SetPosition({0, 0.05f, 40}, Quaternion::identity());  // outside the floor
  Seconds(2.0);
  EXPECT_EQ(falls, 1);
  // Accepts the actor either still marked as fallen or already counted with one fall, as two
  // seconds may end in either state.
  EXPECT_TRUE(mover->isFall || actor->fallCount == 1);
}

}  // namespace
}  // namespace actortest
