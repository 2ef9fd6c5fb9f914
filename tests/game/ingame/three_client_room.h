#pragma once
// Three game clients, "ua" (the master), "ub" and "uc", in one point-match room on the in-process
// room server, with the game's network templates and the assets delivered.
#include <functional>
#include <vector>

#include "engine/platform/asset_delivery.h"
#include "engine/platform/clock.h"
#include "engine/time/time.h"
#include "game/network/ingame_mode.h"
#include "tests/game/network/net_test_support.h"

namespace netgame {

class ThreeClientRoomTest : public NetTest {
 protected:
  static constexpr const char* kUserIds[] = {"ua", "ub", "uc"};

  // Call from SetUp (under ASSERT_NO_FATAL_FAILURE): `prepare` readies each client before the
  // master opens the room with `option` and the other two join it.
  void SetUpRoom(const std::function<void(GameClient&)>& prepare, const PhotonManager::RoomOption& option) {
    savedMode_ = IngameConfig::gameMode;
    IngameConfig::gameMode = IngameMode::PointMatch;
    // The game's clock (and so its clear times) on the simulated time, as the binary runs it.
    engine::Clock::Follow([] { return 1798372800000LL + static_cast<int64_t>(engine::Time::unscaledTimeAsDouble() * 1000.0); });
    ASSERT_EQ(engine::AssetDelivery::Initialize().Status(), engine::DeliveryStatus::Succeeded);
    for (const char* id : kUserIds) {
      GameClient& c = NewClient(id);
      c->netObjectFactory = nullptr;  // the game's network templates
      prepare(c);
      if (HasFatalFailure()) return;
      clients_.push_back(&c);
    }
    ASSERT_TRUE(IntoNewRoom(*clients_[0], option));
    ASSERT_TRUE(IntoRoomOf(*clients_[1], *clients_[0]));
    ASSERT_TRUE(IntoRoomOf(*clients_[2], *clients_[0]));
  }
  void TearDown() override {
    clients_.clear();
    NetTest::TearDown();
    engine::AssetDelivery::Reset();
    IngameConfig::gameMode = savedMode_;
  }

  std::vector<GameClient*> clients_;
  IngameMode savedMode_ = IngameMode::PointMatch;
};

}  // namespace netgame
