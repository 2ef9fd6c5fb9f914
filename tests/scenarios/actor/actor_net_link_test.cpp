// Two clients in a room see one actor's moves through the actor network link: the owner's copy
// walks and dives under the scripted pad, the other client's copy follows its body through the
// transform stream and replays the dive through the link's calls; a call from a client that does
// not control the actor is refused.
#include "engine/input/input.h"
#include "game/actor/actor_controller.h"
#include "game/actor/actor_mover.h"
#include "game/room_hub/actor_net_connector.h"
#include "tests/game/actor/actor_net_room.h"

namespace netgame {
namespace {

class ActorNetLink : public ActorNetRoom {
 protected:
  ActorNetLink() : ActorNetRoom("aB3dE5gH") {}
};

TEST_F(ActorNetLink, TheOwnersCopySimulatesAndTheOtherFollows) {
  EXPECT_NE(mine.get(), copy.get());
  EXPECT_EQ(copy->userId(), "ua");
  EXPECT_TRUE(mine->isMyself);
  EXPECT_FALSE(copy->isMyself);
  EXPECT_TRUE(mine->mover->enabled());
  EXPECT_FALSE(copy->mover->enabled()) << "only the owner's copy simulates";

  engine::ScriptedInput::SetStick(engine::GamepadStick::Left, {0, 1});
  rt->RunFor(1.5);
  engine::ScriptedInput::SetStick(engine::GamepadStick::Left, {});
  rt->RunFor(3.0);
  engine::Vector3 at = mine->transform()->position();
  EXPECT_GT(at.z, -2.5f) << "walked";
  EXPECT_LT((copy->transform()->position() - at).magnitude(), 0.5f) << "the other client's copy followed " << copy->transform()->position().ToString() << " " << at.ToString();
}

TEST_F(ActorNetLink, ADiveIsReplayedOnTheOtherCopy) {
  std::vector<ActorMover::DiveState> seen;
  copy->mover->onChangeDiveState.Add([&](ActorMover::DiveState s) { seen.push_back(s); });
  engine::ScriptedInput::SetStick(engine::GamepadStick::Left, {0, 1});
  rt->RunFor(0.3);
  engine::ScriptedInput::Press(engine::GamepadButton::East);
  rt->RunFor(0.1);
  engine::ScriptedInput::Release(engine::GamepadButton::East);
  ASSERT_TRUE(rt->RunUntil([&] { return mine->mover->CanDive(); }, 2.0));
  engine::ScriptedInput::Press(engine::GamepadButton::East);
  rt->RunFor(0.1);
  engine::ScriptedInput::Release(engine::GamepadButton::East);
  ASSERT_TRUE(rt->RunUntil([&] { return mine->mover->diveState == ActorMover::DiveState::Idle; }, 3.0));
  rt->RunFor(0.5);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.front(), ActorMover::DiveState::Diving);
  EXPECT_EQ(copy->mover->diveState, ActorMover::DiveState::Idle) << "the owner's later states arrived too";
}

TEST_F(ActorNetLink, CallsFromAClientThatDoesNotControlTheActorAreRefused) {
  b->As([&] { bLink->RPC(ActorNetConnector::kFinished, RpcTarget::Others); });
  rt->RunFor(0.5);
  EXPECT_FALSE(mine->isFinished);
  a->As([&] { aLink->RPC(ActorNetConnector::kFinished, RpcTarget::Others); });
  rt->RunFor(0.5);
  EXPECT_TRUE(copy->isFinished) << "the controller's call is applied";
}

}  // namespace
}  // namespace netgame
