// Two clients in a room see one actor's lift alike: every step the owner decides runs on both
// copies in the same order; a lift step sent by a client that does not control the actor is
// refused on every copy.
#include <vector>

#include "engine/core/log.h"
#include "engine/input/input.h"
#include "game/actor/actor_action_lift.h"
#include "game/actor/actor_controller.h"
#include "game/actor/actor_input.h"
#include "game/actor/actor_sync.h"
#include "tests/game/actor/actor_net_room.h"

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

}  // namespace
}  // namespace netgame
