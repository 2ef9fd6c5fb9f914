// The park shared by a room: its item boxes are bound on every client, and stay in play when
// another visitor enters.
#include <gtest/gtest.h>

#include "engine/core/object_api.h"
#include "engine/core/scene_manager.h"
#include "engine/platform/asset_delivery.h"
#include "game/ingame/item_box_object.h"
#include "tests/game/network/net_test_support.h"

namespace netgame {
namespace {

using IngameObject::ItemBoxObject;

class ParkRoomBoxes : public NetTest {
 protected:
  void SetUp() override {
    NetTest::SetUp();
    ASSERT_EQ(engine::AssetDelivery::Initialize().Status(), engine::DeliveryStatus::Succeeded);
    a = &Visitor("ua");
    b = &Visitor("ub");
    ASSERT_TRUE(IntoNewRoom(*a, MatchOption()));
    ASSERT_TRUE(IntoRoomOf(*b, *a));
  }
  void TearDown() override {
    NetTest::TearDown();
    engine::AssetDelivery::Reset();
  }
  // A client with the park loaded in its own world and the game's network templates.
  GameClient& Visitor(const std::string& userId) {
    GameClient& c = NewClient(userId);
    c->netObjectFactory = nullptr;
    EXPECT_TRUE(c.As([] { return engine::SceneManager::LoadScene("_park_001"); })) << userId;
    return c;
  }
  // The item boxes in play in that client's world, and how many of them are bound to the room.
  static size_t Boxes(GameClient& c, bool boundOnly) {
    return c.As([&] {
      size_t n = 0;
      for (ItemBoxObject* box : engine::FindObjectsOfType<ItemBoxObject>()) n += !boundOnly || box->isSync();
      return n;
    });
  }

  GameClient* a = nullptr;
  GameClient* b = nullptr;
};

TEST_F(ParkRoomBoxes, TheBoxesStayInPlayWhenAVisitorEnters) {
  ASSERT_EQ(Boxes(*a, false), 3u) << "the park's three boxes";
  WAIT_FOR(Boxes(*a, true) == 3 && Boxes(*b, true) == 3);
  GameClient& c = Visitor("uc");
  ASSERT_TRUE(IntoRoomOf(c, *a));
  WAIT_FOR(Boxes(c, true) == 3);
  RunFor(2.0);
  for (GameClient* client : {a, b, &c}) EXPECT_EQ(Boxes(*client, true), 3u) << client->userId;
}

}  // namespace
}  // namespace netgame
