// Two clients in a room see one actor's lift alike: every step the owner decides runs on both
// copies in the same order; a lift step sent by a client that does not control the actor is
// refused on every copy.
#include <vector>

#include "engine/core/log.h"
#include "engine/core/scene_manager.h"
#include "engine/input/input.h"
#include "engine/physics/physics.h"
#include "engine/platform/asset_delivery.h"
#include "game/actor/actor_action_lift.h"
#include "game/actor/actor_controller.h"
#include "game/actor/actor_input.h"
#include "game/actor/actor_sync.h"
#include "game/core/transform_helper.h"
#include "game/network/actor_net_connector.h"
#include "game/presentation/input_controls.h"
#include "game/presentation/input_manager.h"
#include "tests/game/network/net_test_support.h"

namespace netgame {
namespace {

// The two clients share one physics world here: the second client's copy goes on a layer that
// never meets the actors' own (nor their sensors, so an actor cannot grab its own other copy).
constexpr int kOtherClientLayer = 14;
constexpr int kSensorLayer = 13;

class NetLift : public NetTest {
 protected:
  void SetUp() override {
    NetTest::SetUp();
    // The actors' looks come through asset delivery.
    ASSERT_EQ(engine::AssetDelivery::Initialize().Status(), engine::DeliveryStatus::Succeeded);
    ASSERT_TRUE(engine::SceneManager::LoadScene("test_stage"));
    engine::Physics::IgnoreLayerCollision(9, kOtherClientLayer, true);
    engine::Physics::IgnoreLayerCollision(kSensorLayer, kOtherClientLayer, true);
    engine::SceneObject::Create("InputManager")->AddComponent<InputManager>();
    engine::SceneObject::Create("InputCtrlDefaults")->AddComponent<InputCtrlDefaults>();
    a = &NewClient("ua");
    b = &NewClient("ub");
    (*a)->netObjectFactory = nullptr;
    (*b)->netObjectFactory = nullptr;
    ASSERT_TRUE(IntoNewRoom(*a, PartyOption("lF7tQ2xW")));
    ASSERT_TRUE(IntoRoomOf(*b, *a));
    engine::SceneObject* link =
        a->As([] { return PhotonManager::Instantiate("network/actorSyncConnector", {0, 0.1f, -4}, {}); });
    ASSERT_NE(link, nullptr);
    engine::Ref<ActorNetConnector> aLink = link->GetComponent<ActorNetConnector>();
    a->As([&] { aLink->RpcInitalize("ua"); });
    engine::Ref<ActorNetConnector> bLink;
    ASSERT_TRUE(RunUntil([&] {
      for (const auto& c : ActorNetConnector::instancedList())
        if (c && c.get() != aLink.get() && c->instanceTarget) bLink = c.get();
      return aLink->instanceTarget && bLink && aLink->instanceTarget->isReady() && bLink->instanceTarget->isReady();
    }));
    mine = aLink->instanceTarget.get();
    copy = bLink->instanceTarget.get();
    Transform_Helper::SetLayer(copy->transform(), kOtherClientLayer);
    ASSERT_TRUE(mine->liftAction && copy->liftAction);
    mine->input->isNoStandAction = true;
    mine->liftAction->onChangeState.Add([this](ActorActionLift::State s) { mineStates.push_back(s); });
    copy->liftAction->onChangeState.Add([this](ActorActionLift::State s) { copyStates.push_back(s); });
  }
  void TearDown() override {
    engine::ScriptedInput::ReleaseAll();
    engine::Physics::IgnoreLayerCollision(9, kOtherClientLayer, false);
    engine::Physics::IgnoreLayerCollision(kSensorLayer, kOtherClientLayer, false);
    engine::AssetDelivery::Reset();
    NetTest::TearDown();
  }

  GameClient* a = nullptr;
  GameClient* b = nullptr;
  engine::Ref<ActorController> mine, copy;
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
