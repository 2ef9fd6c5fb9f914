// Two clients in a room see one actor's lift alike: every step the owner decides runs on both
// copies in the same order, and a networked box lifted and thrown lands at the same place in
// both clients' worlds; a lift step sent by a client that does not control the actor is refused
// on every copy.
#include <vector>

#include "engine/core/log.h"
#include "engine/input/input.h"
#include "game/actor/actor_action_lift.h"
#include "game/actor/actor_controller.h"
#include "game/actor/actor_input.h"
#include "game/actor/actor_sync.h"
#include "game/ingame/gimmicks/physics_object.h"
#include "game/network/photon_sync_loader.h"
#include "tests/game/actor/actor_net_room.h"
#include "tests/game/actor/stage_navigation.h"

namespace netgame {
namespace {

class NetLift : public ActorNetRoom {
 protected:
  NetLift() : ActorNetRoom("lF7tQ2xW") {}

  void SetUp() override {
    ActorNetRoom::SetUp();
    if (HasFatalFailure()) return;
    ASSERT_TRUE(mine->liftAction && copy->liftAction);
    mine->input->isNoStandAction = true;
    mine->liftAction->onChangeState.Add([this](ActorActionLift::State s) { mineStates.push_back(s); });
    copy->liftAction->onChangeState.Add([this](ActorActionLift::State s) { copyStates.push_back(s); });
  }

  std::vector<ActorActionLift::State> mineStates, copyStates;
};

using State = ActorActionLift::State;

TEST_F(NetLift, BothCopiesRunTheOwnersLiftStepsInOrder) {
  // Nothing in front: the grab comes up empty.
  engine::ScriptedInput::Press(engine::GamepadButton::South);
  rt->Step();
  engine::ScriptedInput::Release(engine::GamepadButton::South);
  rt->RunFor(2.0);
  EXPECT_EQ(mineStates, (std::vector<State>{State::Busy, State::Grab, State::Busy, State::None}));
  EXPECT_EQ(copyStates, mineStates) << "the other client saw the same lift";
  EXPECT_FALSE(mine->IsActionPlaying());
}

TEST_F(NetLift, AThrowStepFromAClientThatDoesNotControlTheActorIsRefusedEverywhere) {
  engine::LogCapture log;
  b->As([&] {
    copy->sync->RequestSyncAction(copy->liftAction->syncThrowActionId,
                                  {Value(svc::net::Vec3{0, 1, 0}), Value(svc::net::Vec3{0, 0, 0})});
  });
  rt->RunFor(0.5);
  EXPECT_TRUE(mineStates.empty());
  EXPECT_TRUE(copyStates.empty());
  EXPECT_EQ(log.Count("refused the throw step"), 2u) << "said on both copies";
}

// The stage's box as a networked object: each client dresses the LiftBox of its own world with a
// loader, the master's connector binds both copies (the box's id derives from its place in the
// stage, the same on both clients) and streams the owner's box to the other.
class NetLiftBox : public NetLift {
 protected:
  void SetUp() override {
    NetLift::SetUp();
    if (HasFatalFailure()) return;
    for (GameClient* c : {a, b}) {
      IngameObject::PhysicsObject* box = c->As([] {
        engine::SceneObject* o = engine::FindObject("LiftBox");
        if (!o) return static_cast<IngameObject::PhysicsObject*>(nullptr);
        o->SetActive(false);
        o->AddComponent<PhotonSyncLoader>()->photonConnectName = "objectSyncConnector";
        o->SetActive(true);
        actortest::DressTestStage();
        return o->GetComponent<IngameObject::PhysicsObject>();
      });
      ASSERT_NE(box, nullptr) << c->userId;
      (c == a ? mineBox : copyBox) = box;
    }
    WAIT_FOR(mineBox->isReady() && copyBox->isReady());
    ASSERT_EQ(mineBox->syncId(), copyBox->syncId());
    EXPECT_TRUE(mineBox->isMine());
    EXPECT_FALSE(copyBox->isMine());
  }

  engine::Ref<IngameObject::PhysicsObject> mineBox, copyBox;
};

TEST_F(NetLiftBox, BothClientsSeeTheActorLiftAndThrowTheBoxAlike) {
  // The owner's actor stands behind the box, facing it.
  a->As([&] { mine->mover->SetPosition({6, 0.05f, -6.8f}, engine::Quaternion::Euler(0, 0, 0)); });
  rt->RunFor(1.0);
  auto tap = [this] {
    engine::ScriptedInput::Press(engine::GamepadButton::South);
    rt->Step();
    engine::ScriptedInput::Release(engine::GamepadButton::South);
  };
  tap();
  ASSERT_TRUE(RunUntil([&] { return mine->liftAction->IsStateLifting() && copy->liftAction->IsStateLifting(); }, 3.0));
  EXPECT_TRUE(mineBox->isBeingCaught());
  EXPECT_TRUE(copyBox->isBeingCaught()) << "the other client's actor holds its own copy of the box";
  EXPECT_TRUE(copyBox->transform()->IsChildOf(copy->liftAction->packingObj.get()));

  const float startZ = mineBox->transform()->position().z;
  tap();
  RunFor(3.0);  // the throw and the box's landing
  for (IngameObject::PhysicsObject* box : {mineBox.get(), copyBox.get()}) {
    EXPECT_FALSE(box->isBeingCaught());
    EXPECT_LT(box->transform()->position().y, 0.5f) << "landed";
  }
  EXPECT_GT(mineBox->transform()->position().z, startZ + 2.0f) << "thrown forward";
  EXPECT_LT(engine::Vector3::Distance(mineBox->transform()->position(), copyBox->transform()->position()), 0.1f)
      << mineBox->transform()->position().ToString() << " " << copyBox->transform()->position().ToString();
  EXPECT_LT(engine::Vector3::Distance(mine->transform()->position(), copy->transform()->position()), 0.3f);
  EXPECT_TRUE(mine->liftAction->IsStateIdle());
  EXPECT_TRUE(copy->liftAction->IsStateIdle());
}

// The striker's client simulates what it hits: a punch at a box the other client drives takes
// the box over.
TEST_F(NetLiftBox, APunchAtABoxTheOtherClientDrivesTakesItOver) {
  b->As([&] { copyBox->RequestOwnership(); });
  WAIT_FOR(copyBox->isMine() && !mineBox->isMine());
  a->As([&] { mine->mover->SetPosition({6, 0.05f, -6.8f}, engine::Quaternion::Euler(0, 0, 0)); });
  rt->RunFor(1.0);
  ASSERT_FALSE(mineBox->isMine());
  engine::ScriptedInput::Press(engine::GamepadButton::North);
  rt->Step();
  engine::ScriptedInput::Release(engine::GamepadButton::North);
  EXPECT_TRUE(RunUntil([&] { return mineBox->isMine() && !copyBox->isMine(); }, 3.0)) << "the punch took the box over";
}

}  // namespace
}  // namespace netgame
