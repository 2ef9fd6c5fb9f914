// Lift and throw on the test stage: the player grabs the box in front of it, carries it for a time
// that shrinks with its weight, throws it; targets over the weight limit are not grabbed; a throw
// item with stock hands out its objects one after another.
#include <memory>
#include <string>
#include <vector>

#include "engine/input/scripted_input.h"
#include "game/actor/actor_action.h"
#include "game/actor/actor_action_lift.h"
#include "game/ingame/gimmicks/physics_object.h"
#include "game/network/photon_sync_id.h"
#include "game/network/photon_sync_loader.h"
#include "tests/game/actor/actor_stage_support.h"
#include "tests/game/actor/stage_navigation.h"

namespace actortest {
namespace {

// Plays whole lifts on the dressed stage and checks them from both sides, the actor's lift action
// and the object being carried. In the box tests one tap grabs and a second one throws, with the
// game stepped in between until the expected state is reached. The stock tests skip the grab: they
// start the lift action directly and give it an item whose objects are made by a coroutine. A test
// must wait for the running action to end before it taps for a new grab.
class LiftTest : public ActorStage {
 protected:
  ActorController* actor = nullptr;
  ActorActionLift* lift = nullptr;
  IngameObject::PhysicsObject* box = nullptr;

  void SetUp() override {
    ActorStage::SetUp();
    DressTestStage();
    actor = Spawn("actors/Player", {6, 0.05f, -6.8f}, true);
    ASSERT_NE(actor, nullptr);
    // Standby emotes are actions too, so with them on, IsActionPlaying could be true for a reason
    // that has nothing to do with the lift.
    actor->input->isNoStandAction = true;
    lift = actor->liftAction.get();
    ASSERT_NE(lift, nullptr);
    engine::SceneObject* o = engine::FindObject("LiftBox");
    ASSERT_NE(o, nullptr);
    box = o->GetComponent<IngameObject::PhysicsObject>();
    ASSERT_NE(box, nullptr);
    Frames(5);
  }
  // A press held over one frame, then let go (the action fires on the release).
  void ActionTap() {
    engine::ScriptedInput::Press(engine::GamepadButton::South);
    rt.Step();
    // No step follows the release, so the caller has to step the game before the tap can have an
    // effect.
    engine::ScriptedInput::Release(engine::GamepadButton::South);
  }
  bool LiftIt() {
    ActionTap();
    return Until([this] { return lift->IsStateLifting(); }, 3.0);
  }
};

TEST_F(LiftTest, ThePlayerLiftsTheBoxOverItsHeadAndThrowsItForward) {
  ASSERT_TRUE(LiftIt());
  // The lift knows its target as an interface, so the box is cast to that interface before the
  // pointers are compared.
  EXPECT_EQ(lift->targetObject(), static_cast<ILiftTarget*>(box));
  EXPECT_TRUE(box->isBeingCaught());
  EXPECT_TRUE(box->transform()->IsChildOf(lift->packingObj.get()));
  EXPECT_GT(box->centerPoint().y, actor->centerPoint().y);
  EXPECT_TRUE(actor->IsActionPlaying());

  // Measured while the box is still held, so the distance below is what the throw adds and not the
  // carrying.
  const float startZ = box->transform()->position().z;
  ActionTap();
  Seconds(2.0);
  EXPECT_FALSE(box->isBeingCaught());
  EXPECT_FALSE(box->transform()->IsChildOf(actor->transform()));
  EXPECT_GT(box->transform()->position().z, startZ + 2.0f) << "thrown forward";
  EXPECT_LT(box->transform()->position().y, 0.5f) << "and landed";
  EXPECT_FALSE(actor->IsActionPlaying());
  EXPECT_TRUE(lift->IsStateIdle());
}

TEST_F(LiftTest, PunchWhileLiftingLetsGoWithoutAThrow) {
  ASSERT_TRUE(LiftIt());
  PunchTap();
  Seconds(1.0);
  EXPECT_FALSE(box->isBeingCaught());
  // Still within 1.5 of the actor, whereas a throw carries the box more than 2 further on.
  EXPECT_LT((box->transform()->position() - actor->transform()->position()).magnitude(), 1.5f);
  EXPECT_TRUE(lift->IsStateIdle());
  EXPECT_FALSE(actor->IsActionPlaying());
}

// Lift time 5 s at weight 50: heavier things are held shorter.
TEST_F(LiftTest, TheCarryTimeShrinksWithTheWeight) {
  // The time is 5 s times 50 divided by the weight: 250 / 80 gives 3.125 s and 250 / 25 gives 10
  // s, so lighter things are held longer.
  struct Case {
    float weight, seconds;
  } cases[] = {{50.0f, 5.0f}, {80.0f, 3.125f}, {25.0f, 10.0f}};
  for (const Case& c : cases) {
    box->body->mass(c.weight);
    // Each round leaves the box wherever it was let go, so it is put back in front of the actor
    // and stopped before the next grab.
    box->transform()->position({6, 0.25f, -6});
    box->body->velocity(Vector3::zero());
    Frames(10);
    ActionTap();
    // The clock starts at the grab, not when the box is overhead. No second tap follows: the lift
    // lets go by itself, and the cap of 15 s leaves room for the longest case.
    ASSERT_TRUE(Until([this] { return box->isBeingCaught(); }, 3.0)) << c.weight;
    const double caught = engine::Time::time();
    ASSERT_TRUE(Until([this] { return !box->isBeingCaught(); }, 15.0)) << c.weight;
    EXPECT_NEAR(engine::Time::time() - caught, c.seconds, 0.1) << c.weight;
    Until([this] { return !actor->IsActionPlaying(); }, 3.0);
    Frames(10);
  }
}

TEST_F(LiftTest, JustOverTheWeightLimitNothingIsGrabbed) {
  // The limit is inclusive: exactly 80 can be lifted and 80.01 cannot.
  box->body->mass(80.0f);
  EXPECT_TRUE(box->CanLifted());
  box->body->mass(80.01f);
  EXPECT_FALSE(box->CanLifted());
  ActionTap();
  Seconds(2.0);
  EXPECT_FALSE(box->isBeingCaught());
  EXPECT_TRUE(lift->IsStateIdle());
  EXPECT_FALSE(actor->IsActionPlaying());
}

// A throw item that makes a small box for each object it gives.
class BoxItem : public ThrowItem {
 public:
  // Not owned; the test has to set it before Create runs, which adds to it without a check.
  std::vector<engine::Ref<engine::SceneObject>>* made = nullptr;
  engine::Routine Create(CreatedCallback onCreated, int32_t newSyncId, bool, Vector3 position,
                         Quaternion rotation) override {
    engine::SceneObject* o = engine::SceneObject::Create("ItemBox");
    o->layer(10);
    o->transform()->SetPositionAndRotation(position, rotation);
    // Inactive while the parts are added, so the sync id and the autoConnect flag are already set
    // when the object is switched on.
    o->SetActive(false);
    o->AddComponent<engine::BoxCollider>()->size({0.3f, 0.3f, 0.3f});
    o->AddComponent<engine::Rigidbody>()->mass(1.0f);
    o->AddComponent<Project::Networking::PhotonSyncId>()->value = newSyncId;
    o->AddComponent<Project::Networking::PhotonSyncLoader>()->autoConnect = false;
    o->AddComponent<IngameObject::PhysicsObject>();
    o->SetActive(true);
    made->emplace_back(o);
    // The new object lives through one frame before it is handed over, so the lift gets it later
    // than it asked for it.
    co_await engine::NextFrame{};
    onCreated(o);
  }
};

TEST_F(LiftTest, AnItemWithStockThreeHandsOutThreeObjectsThenTheActionEnds) {
  std::vector<engine::Ref<engine::SceneObject>> made;
  auto item = std::make_shared<BoxItem>();
  item->stockCount = 3;
  item->made = &made;
  int swaps = 0;
  lift->onSwapThrowItem.Add([&] { ++swaps; });
  // The lift action is started first, and the item is then given to it.
  actor->input->PlayPriorityAction("lift");
  lift->OnCreateThrowItem(item, Project::Networking::PhotonSyncId::NewId());
  for (int thrown = 1; thrown <= 3; ++thrown) {
    ASSERT_TRUE(Until([this] { return lift->IsLifting(); }, 3.0)) << thrown;
    // After the first and second object there is more in stock; with the third in hand there is
    // not.
    EXPECT_EQ(lift->CanThrowItemAgain(), thrown < 3) << thrown;
    ActionTap();
    // Waits for the object to leave the hands; otherwise the next round would take the old one for
    // the new one.
    ASSERT_TRUE(Until([this] { return !lift->IsLifting(); }, 2.0)) << thrown;
  }
  Until([this] { return !actor->IsActionPlaying(); }, 3.0);
  EXPECT_EQ(made.size(), 3u);
  EXPECT_EQ(swaps, 3);
  EXPECT_EQ(lift->currentThrowItem, nullptr);
  EXPECT_FALSE(actor->IsActionPlaying());
  for (auto& o : made) EXPECT_FALSE(o->GetComponent<IngameObject::PhysicsObject>()->isBeingCaught());
}

TEST_F(LiftTest, ANextItemStepWithoutStockLetsGo) {
  actor->input->PlayPriorityAction("lift");
  // No item was given beforehand, so there is nothing to create and the action ends within this
  // call.
  lift->OnSyncCreateThrowItem(Project::Networking::PhotonSyncId::NewId());
  EXPECT_TRUE(lift->IsStateIdle());
  EXPECT_TRUE(lift->isFinished);
}

}  // namespace
}  // namespace actortest
