// Two clients in a room see one actor's moves through the actor network link: the owner's copy
// walks and dives under the scripted pad, the other client's copy follows its body through the
// transform stream and replays the dive through the link's calls; a call from a client that does
// not control the actor is refused.
#include "engine/core/scene_manager.h"
#include "engine/input/input.h"
#include "engine/physics/physics.h"
#include "engine/platform/asset_delivery.h"
#include "game/actor/actor_controller.h"
#include "game/actor/actor_mover.h"
#include "game/core/transform_helper.h"
#include "game/network/actor_net_connector.h"
#include "game/presentation/input_controls.h"
#include "game/presentation/input_manager.h"
#include "tests/game/network/net_test_support.h"

namespace netgame {
namespace {

// Both clients' worlds are the one physics world here: the second client's copies go on a
// layer that never meets the actors' own, so the two copies of one actor do not push each other.
constexpr int kOtherClientLayer = 14;

class ActorNetLink : public NetTest {
 protected:
  void SetUp() override {
    NetTest::SetUp();
    // The actors' looks come through asset delivery.
    ASSERT_EQ(engine::AssetDelivery::Initialize().Status(), engine::DeliveryStatus::Succeeded);
    ASSERT_TRUE(engine::SceneManager::LoadScene("test_stage"));
    engine::Physics::IgnoreLayerCollision(9, kOtherClientLayer, true);
    engine::SceneObject::Create("InputManager")->AddComponent<InputManager>();
    engine::SceneObject::Create("InputCtrlDefaults")->AddComponent<InputCtrlDefaults>();
    a = &NewClient("ua");
    b = &NewClient("ub");
    (*a)->netObjectFactory = nullptr;
    (*b)->netObjectFactory = nullptr;
    ASSERT_TRUE(IntoNewRoom(*a, PartyOption("aB3dE5gH")));
    ASSERT_TRUE(IntoRoomOf(*b, *a));

    engine::SceneObject* link =
        a->As([] { return PhotonManager::Instantiate("network/actorSyncConnector", {0, 0.1f, -4}, {}); });
    ASSERT_NE(link, nullptr);
    aLink = link->GetComponent<ActorNetConnector>();
    a->As([&] { aLink->RpcInitalize("ua"); });
    ASSERT_TRUE(RunUntil([&] {
      for (const auto& c : ActorNetConnector::instancedList())
        if (c && c.get() != aLink.get() && c->instanceTarget) bLink = c.get();
      return aLink->instanceTarget && bLink && aLink->instanceTarget->isReady() && bLink->instanceTarget->isReady();
    }));
    mine = aLink->instanceTarget.get();
    copy = bLink->instanceTarget.get();
    Transform_Helper::SetLayer(copy->transform(), kOtherClientLayer);
  }
  void TearDown() override {
    engine::ScriptedInput::ReleaseAll();
    engine::Physics::IgnoreLayerCollision(9, kOtherClientLayer, false);
    NetTest::TearDown();
    engine::AssetDelivery::Reset();
  }

  GameClient* a = nullptr;
  GameClient* b = nullptr;
  engine::Ref<ActorNetConnector> aLink, bLink;
  engine::Ref<ActorController> mine, copy;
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
