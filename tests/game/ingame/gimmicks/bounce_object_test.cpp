// The bounce body on the real physics world: its owner hears of each impact once (an owner that
// scales the impact scales it once), a target is bounced once within the cool time, a delay
// holds the blast back, a resting body bounces nothing, and a bounce never pushes down.
#include "game/actor/bounce_object.h"
#include "tests/game/ingame/gimmicks/gimmick_fixture.h"

namespace gimmicktest {
namespace {

using IngameObject::BounceObject;

class BounceTest : public GimmickTest {
 protected:
  // A bumper ball under an owner, rolling at `speed` along +x towards a target box at x = 3.
  void Build(float speed, float delay, float coolTime) {
    owner = Make("Owner", {0, 0, 0}, [](SceneObject* o) { o->AddComponent<DoublingOwner>(); })->GetComponent<DoublingOwner>();
    bumper = Make(
        "Bumper", {0, 1, 0},
        [&](SceneObject* b) {
          b->AddComponent<engine::SphereCollider>()->radius(0.5f);
          auto* body = Body(b, 5.0f);
          body->useGravity(false);
          auto* bounce = b->AddComponent<BounceObject>();
          bounce->bouncePower = 4.0f;
          bounce->bounceDelay = delay;
          bounce->bounceCoolTime = coolTime;
          bounce->SetMinImpactForce(0.1f);
        },
        owner->transform());
    bumper->GetComponent<engine::Rigidbody>()->velocity({speed, 0, 0});
    target = Make("Target", {3, 1, 0}, [](SceneObject* t) {
                t->AddComponent<engine::BoxCollider>();
                Body(t, 1.0f)->useGravity(false);
                t->AddComponent<BlastRecorder>();
              })->GetComponent<BlastRecorder>();
  }
  DoublingOwner* owner = nullptr;
  SceneObject* bumper = nullptr;
  BlastRecorder* target = nullptr;
};

TEST_F(BounceTest, TheOwnerScalesTheImpactOnce) {
  Build(6.0f, 0.0f, 0.5f);
  Seconds(1.0);
  ASSERT_EQ(target->blasts.size(), 1u);
  EXPECT_EQ(owner->told, 1) << "told once per blast";
  EXPECT_NEAR(target->blasts[0].force.magnitude(), 8.0f, 1e-3f) << "bouncePower 4, doubled once";
  EXPECT_GT(target->blasts[0].force.x, 0.0f) << "pushed away from the bumper";
  EXPECT_GE(target->blasts[0].force.y, 0.0f);
}

TEST_F(BounceTest, ADelayHoldsTheBlastBack) {
  Build(6.0f, 0.2f, 0.5f);
  double contactAt = -1;
  bumper->GetComponent<BounceObject>()->onBounce.Add([](IBlastTarget*, const BlastData&) {});
  ASSERT_TRUE(runtime.RunUntil([&] { return !bumper->GetComponent<BounceObject>()->blastList.empty(); }, 2.0));
  contactAt = engine::Time::time();
  Seconds(1.0);
  ASSERT_EQ(target->blasts.size(), 1u);
  EXPECT_GE(target->times[0] - contactAt, 0.2 - 1e-6);
  EXPECT_LE(target->times[0] - contactAt, 0.2 + 0.05);
}

TEST_F(BounceTest, TheSameTargetIsBouncedOnceWithinTheCoolTime) {
  Build(6.0f, 0.0f, 5.0f);
  Seconds(0.6);
  ASSERT_EQ(target->blasts.size(), 1u);
  // Put the two together again: a second hard contact inside the cool time.
  target->GetComponent<engine::Rigidbody>()->velocity({0, 0, 0});
  target->transform()->position(bumper->transform()->position() + Vector3{2, 0, 0});
  bumper->GetComponent<engine::Rigidbody>()->velocity({6, 0, 0});
  Seconds(0.6);
  EXPECT_EQ(target->blasts.size(), 1u);
}

TEST_F(BounceTest, ABodyAtRestBouncesNothing) {
  Build(0.0f, 0.0f, 0.5f);
  target->transform()->position({1.05f, 1, 0});
  target->GetComponent<engine::Rigidbody>()->velocity({-1, 0, 0});
  Seconds(1.0);
  EXPECT_TRUE(target->blasts.empty()) << "the bumper's own speed was below its minimum";
}

TEST_F(BounceTest, ABounceWhoseContactsPointDownPushesLevel) {
  Build(0.0f, 0.0f, 0.5f);
  // The bumper falls onto the target from above.
  bumper->GetComponent<engine::Rigidbody>()->useGravity(true);
  bumper->transform()->position({3, 3, 0});
  Seconds(1.0);
  ASSERT_FALSE(target->blasts.empty());
  EXPECT_GE(target->blasts[0].force.y, 0.0f) << "never down";
}

}  // namespace
}  // namespace gimmicktest
