// The party's figures on every member's home: each client's own figure of the player and, on
// the seats, the figures of the friends; the room links them, and each stays where it stands.
#include <gtest/gtest.h>

#include "engine/core/object_api.h"
#include "engine/core/resources.h"
#include "engine/core/transform.h"
#include "engine/platform/asset_delivery.h"
#include "game/actor/actor_controller.h"
#include "game/actor/actor_skin_loader.h"
#include "game/room_hub/spawn_point.h"
#include "game/room_hub/team_making.h"
#include "tests/game/room_hub/room_flow_support.h"

namespace netgame {
namespace {

class PartyFiguresTest : public FlowTest {
 protected:
  // The figures' looks come through the asset delivery.
  void SetUp() override {
    FlowTest::SetUp();
    engine::AssetDelivery::Reset();
    ASSERT_EQ(engine::AssetDelivery::Initialize().Status(), engine::DeliveryStatus::Succeeded);
  }
  void TearDown() override {
    engine::AssetDelivery::Reset();
    for (auto& [hub, objects] : homes)
      for (auto& o : objects)
        if (engine::SceneObject* obj = o.get()) hub->As([obj] { engine::DestroyImmediate(obj); });
    homes.clear();
    FlowTest::TearDown();
  }
  // A member's home: the player's own figure at the hub's middle, then the party's seats.
  void OpenHome(FlowHub& c) {
    std::vector<engine::Ref<engine::SceneObject>> objects;
    c.As([&] {
      auto actor = engine::Resources::LoadTemplate("actors/Player");
      ASSERT_TRUE(actor);
      engine::SceneObject* o = engine::Instantiate(*actor, engine::Vector3(0, 0, 0), engine::Quaternion::identity());
      auto* figure = o->GetComponent<ActorController>();
      figure->isMyself = true;
      figure->isControl = false;
      figure->userId(c.userId);
      objects.emplace_back(o);
    });
    rt->Step();
    c.As([&] {
      auto seats = engine::Resources::LoadTemplate("ui/TeamCollection");
      ASSERT_TRUE(seats);
      objects.emplace_back(engine::Instantiate(*seats));
    });
    rt->Step();
    homes.emplace_back(&c, std::move(objects));
  }
  static TeamMaking::UserInfo* Seat(FlowHub& c, const std::string& userId) {
    return c.As([&] { return TeamMaking::instance() ? TeamMaking::instance()->GetTeamUserInfo(userId) : nullptr; });
  }
  static float Flat(engine::Vector3 a, engine::Vector3 b) {
    engine::Vector3 d = a - b;
    d.y = 0.0f;
    return d.magnitude();
  }

  std::vector<std::pair<FlowHub*, std::vector<engine::Ref<engine::SceneObject>>>> homes;
};

TEST_F(PartyFiguresTest, AFriendsFigureStaysOnItsSeatWhileTheRoomLinksIt) {
  FlowHub& host = NewHub("host");
  FlowHub& ann = NewHub("ann");
  const std::string code = HostParty(host);
  ASSERT_TRUE(JoinByCode(ann, code));
  OpenHome(host);
  OpenHome(ann);
  ASSERT_TRUE(RunUntil([&] { return Seat(host, "ann") && Seat(host, "ann")->ct; }));
  TeamMaking::UserInfo* seat = Seat(host, "ann");
  ActorController* friendFigure = seat->ct.get();
  // The room links her figure on the host's home to her own client's figure.
  ASSERT_TRUE(RunUntil([&] { return host.As([&] { return friendFigure->isSync(); }); }, 10.0));
  RunFor(3.0);
  EXPECT_LT(Flat(friendFigure->transform()->position(), seat->spawnPt->transform()->position()), 0.05f)
      << "her figure left its seat for where she stands at her own home";
  // Her new look reaches the seat and the figure is ready again: no pose is waited for.
  int readies = 0;
  friendFigure->onReady.Add([&readies] { ++readies; });
  host.As([&] { friendFigure->skinLoader->ChangeSkin("Bk7mQa2L"); });
  EXPECT_TRUE(RunUntil([&] { return readies > 0; }, 10.0)) << "the friend's figure never became ready again";
  // Each home's own figure is its player's, linked too.
  EXPECT_TRUE(host.As([] { return ActorController::instance() && ActorController::instance()->userId() == "host"; }));
  EXPECT_TRUE(ann.As([] { return ActorController::instance() && ActorController::instance()->userId() == "ann"; }));
}

}  // namespace
}  // namespace netgame
