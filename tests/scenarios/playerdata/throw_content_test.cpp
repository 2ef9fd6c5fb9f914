// The game's own toys and field items thrown in a room: their delivered models carry what binds
// them, so the owner's throw appears on the other client under the same sync id and follows the
// owner's copy.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/physics/rigidbody.h"
#include "engine/platform/asset_delivery.h"
#include "game/actor/actor_sync.h"
#include "game/room_hub/lobby_main_connect.h"
#include "game/network/photon_sync_id.h"
#include "game/network/photon_sync_loader.h"
#include "game/playerdata/collection_data.h"
#include "game/playerdata/item_obj.h"
#include "tests/game/playerdata/playerdata_test_support.h"
#include "tests/game/network/net_test_support.h"

namespace {

using namespace netgame;

// Throws catalogued items between two clients in one process and checks that both see the same
// object. The fixture loads the catalogue and starts asset delivery from the project's content,
// and the empty behaviour here exists to run the item's creation routines. Each case brings
// clients a and b into one room, creates the item on both under one sync id, then moves a's copy
// and waits for b's to follow.
class RoutineHost : public engine::Behaviour {};

class ThrowContentToys : public NetTest, public ::testing::WithParamInterface<std::pair<CollectType, const char*>> {
 protected:
  void SetUp() override {
    NetTest::SetUp();
    ASSERT_TRUE(CollectionData::instance().LoadFrom((pdtest::ProjectRoot() / "content/catalogue").string()));
    // Delivery is reset before the source is set and initialized after it, so nothing from an
    // earlier setup is carried along.
    engine::AssetDelivery::Reset();
    engine::AssetDelivery::SetContentSource(pdtest::ProjectRoot() / "content/delivery");
    ASSERT_EQ(engine::AssetDelivery::Initialize().Status(), engine::DeliveryStatus::Succeeded);
    host_ = engine::SceneObject::Create("Hands")->AddComponent<RoutineHost>();
  }
  void TearDown() override {
    engine::AssetDelivery::Reset();
    engine::AssetDelivery::SetContentSource({});
    NetTest::TearDown();
  }
  GameClient& OnlineClient(const std::string& userId) {
    GameClient& c = NewClient(userId);
    c->netObjectFactory = nullptr;  // views from the content's network templates
    c.As([&] { c.object->AddComponent<Project::Networking::LobbyMainConnect>(); });
    return c;
  }
  engine::Ref<RoutineHost> host_;
};

TEST_P(ThrowContentToys, TheOwnersThrowAppearsOnBothClients) {
  const auto [kind, id] = GetParam();
  auto item = ToyObj::CreateThrowItem(kind, id, 1);
  ASSERT_TRUE(item.has_value()) << id;
  GameClient& a = OnlineClient("ua");
  GameClient& b = OnlineClient("ub");
  ASSERT_TRUE(IntoNewRoom(a, MatchOption()));
  ASSERT_TRUE(IntoRoomOf(b, a));

  // The id is drawn once, on the owner, and handed to both creations; with two ids the copies
  // would not be linked.
  const int32_t syncId = a.As([] { return PhotonSyncId::NewId(); });
  engine::Ref<engine::SceneObject> onA, onB;
  int calls = 0;
  // The receiving side creates its copy first. The flag after the sync id is false here and true
  // for the owner, which decides isOther() and isMine() below.
  b.As([&] {
    host_->StartRoutine(item->Create([&](engine::SceneObject* o) {
      ++calls;
      onB = o;
    }, syncId, false, {}, {}));
  });
  a.As([&] {
    host_->StartRoutine(item->Create([&](engine::SceneObject* o) {
      ++calls;
      onA = o;
    }, syncId, true, {}, {}));
  });
  // Creation finishes later, inside the routines, so the pointers may be used only after both
  // callbacks have run.
  WAIT_FOR(calls == 2);
  ASSERT_TRUE(onA) << id;
  ASSERT_TRUE(onB) << id;
  EXPECT_TRUE(onA->GetComponent<ActorSync>()->isMine());
  EXPECT_TRUE(onB->GetComponent<ActorSync>()->isOther());

  // The owner's copy leads: the other copy follows where it is moved.
  const engine::Vector3 far(12.0f, 3.0f, -7.0f);
  if (auto* body = onA->GetComponent<engine::Rigidbody>()) {
    // Without gravity the body stays at the target instead of falling away while the other copy
    // catches up.
    body->useGravity(false);
    body->position(far);
  } else {
    onA->transform()->position(far);
  }
  WAIT_FOR(engine::Vector3::Distance(onB->transform()->position(), far) < 0.5f);
}

INSTANTIATE_TEST_SUITE_P(Content, ThrowContentToys,
                         ::testing::Values(std::make_pair(CollectType::Toy, "Ty1bLl2a"),
                                           std::make_pair(CollectType::Toy, "Ty3kTe6c"),
                                           std::make_pair(CollectType::FieldItem, "Fi1bNn3a")));

}  // namespace
