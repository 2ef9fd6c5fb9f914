// Toys as throw items: made locally when there is no room, made on every client through the room
// hub by the owner's client, and waited for (up to 10 s) by the clients that do not own them.
// The toy's model comes from a delivery source of the test's own that gives it a sync loader.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>

#include "engine/core/object_api.h"
#include "engine/core/scene_object.h"
#include "engine/platform/asset_delivery.h"
#include "engine/time/time.h"
#include "game/actor/actor_sync.h"
#include "game/room_hub/lobby_main_connect.h"
#include "game/network/photon_sync_connector.h"
#include "game/network/photon_sync_id.h"
#include "game/network/photon_sync_loader.h"
#include "game/playerdata/collection_data.h"
#include "game/playerdata/item_obj.h"
#include "tests/game/playerdata/playerdata_test_support.h"
#include "tests/game/network/net_test_support.h"

namespace {

using namespace netgame;

// Something to run the routines on.
class RoutineHost : public engine::Behaviour {};

// What one Create reported.
struct Report {
  int calls = 0;
  engine::Ref<engine::SceneObject> object;
};

class ThrowToys : public NetTest {
 protected:
  static constexpr const char* kToyId = "TySyNc01";

  void SetUp() override {
    NetTest::SetUp();
    const auto source = pptest::FreshTestFolder("throw_toys");
    std::filesystem::create_directories(source / "bundles");
    pdtest::WriteFile(source / "catalogue.json", R"({"id": "main", "version": "1",
      "bundles": [{"name": "toys", "file": "bundles/toys.json", "version": 1}],
      "assets": [{"address": "Toy/SyncBall", "guid": "2f1e2d3c4b5a69788796a5b4c3d2e1f0", "type": "template", "bundle": "toys", "labels": ["toy"]}]})");
    pdtest::WriteFile(source / "bundles/toys.json", R"({"assets": {
        "Toy/SyncBall": {"name": "SyncBall", "components": [
          {"type": "PhotonSyncLoader", "photonConnectName": "objectSyncConnector", "autoConnect": false}]}
      }})");
    engine::AssetDelivery::Reset();
    engine::AssetDelivery::SetContentSource(source);
    ASSERT_EQ(engine::AssetDelivery::Initialize().Status(), engine::DeliveryStatus::Succeeded);
    toy_ = std::make_shared<ToyObj>();
    toy_->id = kToyId;
    toy_->modelTemplate = ModelTemplate("Toy/SyncBall");
    toy_->appearPosition = engine::Vector3(0, 1, 0);
    toy_->appearRotation = engine::Vector3(0, 90, 0);
    CollectionData::instance().toyCollection.AddList(toy_);
    item_ = ToyObj::CreateThrowItem(CollectType::Toy, kToyId, 1);
    ASSERT_TRUE(item_.has_value());
    host_ = engine::SceneObject::Create("Hands")->AddComponent<RoutineHost>();
  }

  void TearDown() override {
    auto& items = CollectionData::instance().toyCollection._items;
    items.erase(std::remove(items.begin(), items.end(), toy_), items.end());
    engine::AssetDelivery::Reset();
    engine::AssetDelivery::SetContentSource({});
    NetTest::TearDown();
  }

  // A client in a room with its room hub, making views from the content's templates.
  GameClient& OnlineClient(const std::string& userId) {
    GameClient& c = NewClient(userId);
    c->netObjectFactory = nullptr;
    c.As([&] { c.object->AddComponent<LobbyMainConnect>(); });
    return c;
  }

  // Starts the item's creation as `c` (none: no client at all).
  void Create(GameClient* c, Report& report, int32_t syncId, bool isMine) {
    auto start = [&] {
      host_->StartRoutine(item_->Create(
          [&report](engine::SceneObject* o) {
            ++report.calls;
            report.object = o;
          },
          syncId, isMine, engine::Vector3(1, 0, 2), engine::Quaternion::Euler(0, 90, 0)));
    };
    if (c) c->As(start);
    else start();
  }

  static PhotonSyncLoader* LoaderOf(GameClient& c, int32_t syncId) {
    return c.As([&] { return PhotonSyncLoader::FindLoader(syncId); });
  }

  // A toy that is not this client's and that nobody makes: none is reported after ten seconds
  // of real time, whatever the time scale.
  void ExpectNoneAfterTenSeconds(float timeScale) {
    GameClient& a = OnlineClient("ua");
    GameClient& b = OnlineClient("ub");
    ASSERT_TRUE(IntoNewRoom(a, MatchOption()));
    ASSERT_TRUE(IntoRoomOf(b, a));
    Report onB;
    engine::Time::timeScale(timeScale);
    Create(&b, onB, 9191, false);
    RunFor(9.5);
    EXPECT_EQ(onB.calls, 0);
    RunFor(1.0);
    engine::Time::timeScale(1.0f);
    ASSERT_EQ(onB.calls, 1);
    EXPECT_EQ(onB.object.get(), nullptr);
    EXPECT_EQ(LoaderOf(a, 9191), nullptr) << "the client that does not own it makes nothing";
    EXPECT_EQ(LoaderOf(b, 9191), nullptr);
  }

  std::shared_ptr<ToyObj> toy_;
  std::optional<ToyObj::ToyThrowItem> item_;
  engine::Ref<RoutineHost> host_;
};

TEST_F(ThrowToys, TheItemCarriesTheToysUsageAndIcon) {
  toy_->usageType = ToyObj::UsageType::Eat;
  toy_->icon = "icon_sync_ball";
  const ThrowItem& item = *item_;
  EXPECT_EQ(item.usageType(), ThrowItem::UsageType::Eat);
  EXPECT_EQ(item.throwIcon(), "icon_sync_ball");
  EXPECT_EQ(item.stockCount, 1);
  EXPECT_EQ(ThrowItem().stockCount, 1);
  EXPECT_EQ(ThrowItem().usageType(), ThrowItem::UsageType::Throw);
}

TEST_F(ThrowToys, OfflineTheToyIsMadeHereAndReported) {
  Report report;
  Create(nullptr, report, 4711, true);
  WAIT_FOR(report.calls > 0);
  RunFor(0.5);
  ASSERT_EQ(report.calls, 1);
  ASSERT_NE(report.object.get(), nullptr);
  PhotonSyncLoader* loader = report.object->GetComponent<PhotonSyncLoader>();
  ASSERT_NE(loader, nullptr);
  EXPECT_EQ(loader->syncId(), 4711);
  EXPECT_EQ(PhotonSyncId::Find(4711)->gameObject(), report.object.get());
  EXPECT_FALSE(loader->isReady()) << "nothing binds it offline; the spawn itself is what is reported";
  // At the hands' position plus the toy's offset turned by the hands' rotation.
  const engine::Vector3 p = report.object->transform()->position();
  EXPECT_NEAR(p.x, 1.0f, 1e-4f);
  EXPECT_NEAR(p.y, 1.0f, 1e-4f);
  EXPECT_NEAR(p.z, 2.0f, 1e-4f);
}

TEST_F(ThrowToys, OnlineTheOwnersThrowAppearsEverywhereUnderTheSameId) {
  GameClient& a = OnlineClient("ua");
  GameClient& b = OnlineClient("ub");
  ASSERT_TRUE(IntoNewRoom(a, MatchOption()));
  ASSERT_TRUE(IntoRoomOf(b, a));

  // b's lift runs the same step first: it waits for the owner's copy.
  Report onA, onB;
  const int32_t id = a.As([] { return PhotonSyncId::NewId(); });
  Create(&b, onB, id, false);
  RunFor(1.0);
  EXPECT_EQ(onB.calls, 0);
  Create(&a, onA, id, true);
  WAIT_FOR(onA.calls > 0 && onB.calls > 0);
  RunFor(0.5);
  ASSERT_EQ(onA.calls, 1);
  ASSERT_EQ(onB.calls, 1);
  ASSERT_NE(onA.object.get(), nullptr);
  ASSERT_NE(onB.object.get(), nullptr);
  EXPECT_NE(onA.object.get(), onB.object.get()) << "each client has its own copy";
  EXPECT_EQ(LoaderOf(a, id)->gameObject(), onA.object.get());
  EXPECT_EQ(LoaderOf(b, id)->gameObject(), onB.object.get());
  EXPECT_TRUE(LoaderOf(a, id)->isReady() && LoaderOf(b, id)->isReady());
  EXPECT_FALSE(LoaderOf(b, id)->pooing) << "a catalogue object's connector goes with it";

  // The owner's client drives both copies; the connector remembers what it made.
  EXPECT_TRUE(onA.object->GetComponent<ActorSync>()->isMine());
  EXPECT_TRUE(onB.object->GetComponent<ActorSync>()->isOther());
  PhotonSyncConnector* connector = LoaderOf(b, id)->photonView()->GetComponent<PhotonSyncConnector>();
  EXPECT_TRUE(connector->isSpaned);
  EXPECT_EQ(connector->collectType, CollectType::Toy);
  EXPECT_EQ(connector->collectId, kToyId);

  // A late joiner is sent the spawn by the owner and makes its own copy.
  GameClient& c = OnlineClient("uc");
  ASSERT_TRUE(IntoRoomOf(c, a));
  WAIT_FOR(LoaderOf(c, id) != nullptr && LoaderOf(c, id)->isReady());
  EXPECT_TRUE(LoaderOf(c, id)->gameObject()->GetComponent<ActorSync>()->isOther());
}

TEST_F(ThrowToys, AConnectorMarkedSoGoesWhenItsOwnerLeaves) {
  GameClient& a = OnlineClient("ua");
  GameClient& b = OnlineClient("ub");
  ASSERT_TRUE(IntoNewRoom(a, MatchOption()));
  ASSERT_TRUE(IntoRoomOf(b, a));
  Report marked, kept, markedB, keptB;
  Create(&a, marked, 6161, true);
  Create(&a, kept, 6162, true);
  Create(&b, markedB, 6161, false);
  Create(&b, keptB, 6162, false);
  WAIT_FOR(markedB.calls > 0 && keptB.calls > 0);
  ASSERT_NE(markedB.object.get(), nullptr);
  ASSERT_NE(keptB.object.get(), nullptr);
  auto copyOf = [&](int32_t id) {
    return engine::Ref<PhotonSyncConnector>(LoaderOf(b, id)->photonView()->GetComponent<PhotonSyncConnector>());
  };
  engine::Ref<PhotonSyncConnector> markedCopy = copyOf(6161), keptCopy = copyOf(6162);
  ASSERT_TRUE(markedCopy->currentOwner.has_value());
  EXPECT_EQ(markedCopy->currentOwner->userId, "ua");
  markedCopy->isDeleteWhenOwnerLeaves = true;

  // The owner's views outlive its leave; b, the master now, ends the marked one for the room.
  a->LeaveRoom();
  WAIT_FOR(markedCopy.get() == nullptr);
  RunFor(0.5);
  ASSERT_NE(keptCopy.get(), nullptr);
  EXPECT_TRUE(keptB.object->GetComponent<ActorSync>()->isMine()) << "the kept one is b's to drive now";
  EXPECT_TRUE(LoaderOf(b, 6162)->isReady());
  EXPECT_FALSE(LoaderOf(b, 6161)->isReady()) << "the marked toy stays, unbound";
  EXPECT_TRUE(markedB.object->GetComponent<ActorSync>()->isMine());
}

TEST_F(ThrowToys, NotMineAndNeverMadeReportsNoneAfterTenSeconds) { ExpectNoneAfterTenSeconds(1.0f); }

// The wait counts real time, so a paused game (time scale 0) gives up after the same ten seconds.
TEST_F(ThrowToys, WhilePausedTheWaitStillEndsAfterTenSeconds) { ExpectNoneAfterTenSeconds(0.0f); }

TEST_F(ThrowToys, AHubOutsideARoomStillMakesTheToyHere) {
  GameClient& a = OnlineClient("ua");
  Report report;
  Create(&a, report, 5150, true);
  WAIT_FOR(report.calls > 0);
  ASSERT_NE(report.object.get(), nullptr);
  EXPECT_EQ(report.object->GetComponent<PhotonSyncLoader>()->syncId(), 5150);
}

}  // namespace
