#pragma once
// Two clients in a room with one actor: each client loads the test stage in its own world, the
// first client makes the actor through the actor network link, and the second client's copy
// follows. The two copies of the actor live in different worlds and never touch.
#include <string>

#include "engine/core/scene_manager.h"
#include "engine/input/input.h"
#include "engine/platform/asset_delivery.h"
#include "game/actor/actor_controller.h"
#include "game/presentation/input_controls.h"
#include "game/presentation/input_manager.h"
#include "game/room_hub/actor_net_connector.h"
#include "tests/game/network/net_test_support.h"

namespace netgame {

class ActorNetRoom : public NetTest {
 protected:
  explicit ActorNetRoom(std::string roomCode) : roomCode_(std::move(roomCode)) {}

  void SetUp() override {
    NetTest::SetUp();
    // The actors' looks come through asset delivery.
    ASSERT_EQ(engine::AssetDelivery::Initialize().Status(), engine::DeliveryStatus::Succeeded);
    a = &NewClient("ua");
    b = &NewClient("ub");
    (*a)->netObjectFactory = nullptr;
    (*b)->netObjectFactory = nullptr;
    for (GameClient* c : {a, b}) {
      ASSERT_TRUE(c->As([] { return engine::SceneManager::LoadScene("test_stage"); })) << c->userId;
    }
    // The scripted pad drives the first client's actor.
    a->As([] {
      engine::SceneObject::Create("InputManager")->AddComponent<InputManager>();
      engine::SceneObject::Create("InputCtrlDefaults")->AddComponent<InputCtrlDefaults>();
    });
    ASSERT_TRUE(IntoNewRoom(*a, PartyOption(roomCode_)));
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
    ASSERT_NE(mine->gameObject()->scene(), copy->gameObject()->scene()) << "each copy in its client's world";
  }
  void TearDown() override {
    engine::ScriptedInput::ReleaseAll();
    NetTest::TearDown();
    engine::AssetDelivery::Reset();
  }

  GameClient* a = nullptr;
  GameClient* b = nullptr;
  engine::Ref<ActorNetConnector> aLink, bLink;
  engine::Ref<ActorController> mine, copy;

 private:
  std::string roomCode_;
};

}  // namespace netgame
