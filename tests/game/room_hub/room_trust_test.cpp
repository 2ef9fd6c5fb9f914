// A member that speaks the room protocol itself, beside honest hubs in one party room on the
// in-process room server: what only the master may say, or only networked templates may build,
// is refused on every client with a line naming the writer, and the honest hubs agree.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/object_api.h"
#include "game/backend/core/gs_manager.h"
#include "game/network/ingame_mode.h"
#include "game/network/embedded_room_service.h"
#include "game/room_hub/room_properties.h"
#include "tests/game/room_hub/room_flow_support.h"

namespace netgame {
namespace {

using PropertyType = LobbyMainConnect::PropertyType;

// The forger's own copies of views: a bare object for any template, so its client sends
// whatever it names.
class AnyTemplate : public INetObjectFactory {
 public:
  engine::SceneObject* Create(const std::string& templateName, engine::Vector3, engine::Quaternion) override {
    return engine::SceneObject::Create("forged." + templateName);
  }
};

class RoomTrustTest : public FlowTest {
 protected:
  void SetUp() override {
    FlowTest::SetUp();
    savedMode_ = IngameConfig::gameMode;
    IngameConfig::gameMode = IngameMode::PointMatch;
    host_ = &NewHub("host");
    friend_ = &NewHub("friend1");
    hostile_ = &NewHub("ux");
    Party(*host_, {friend_, hostile_});
    ASSERT_TRUE(RunUntil([&] {
      for (FlowHub* h : {host_, friend_, hostile_})
        if (h->hub->entryPlayers.size() != 3) return false;
      return true;
    }));
    for (FlowHub* h : {host_, friend_, hostile_})
      h->hub->onUpdateRoomProperty.Add([this, h](PropertyType t) { changes_[h->userId].push_back(t); });
  }
  void TearDown() override {
    FlowTest::TearDown();
    IngameConfig::gameMode = savedMode_;
  }
  // The hostile member's own connection: it writes and sends what it likes.
  svc::net::Client& Wire() {
    return *hostile_->As([] { return PhotonManager::instance()->client(); });
  }
  int32_t HostileActor() {
    return hostile_->As([] { return PhotonManager::instance()->client()->localActor(); });
  }

  FlowHub* host_ = nullptr;
  FlowHub* friend_ = nullptr;
  FlowHub* hostile_ = nullptr;
  std::map<std::string, std::vector<PropertyType>> changes_;
  AnyTemplate anyTemplate_;
  IngameMode savedMode_ = IngameMode::PointMatch;
};

TEST_F(RoomTrustTest, TheMastersRoomKeysFromAnotherMemberChangeNothingOnAnyClient) {
  engine::LogCapture log;
  // The forger's mode, timer, computer players and match start.
  LobbyMainConnect::NpcProfileList forged;
  forged.profiles.resize(4);
  for (size_t i = 0; i < forged.profiles.size(); ++i) forged.profiles[i].userId = "fake" + std::to_string(i);
  ASSERT_TRUE(Wire().SetRoomProperties({{RoomPropertyKey::gameMode, Value(int32_t(IngameMode::BattleMatch))},
                                        {RoomPropertyKey::roomTimer, Value(int32_t(999))},
                                        {RoomPropertyKey::npcProfiles, Value(RecordJson::ToText(forged))},
                                        {RoomPropertyKey::npcSpawnCount, Value(int32_t(4))},
                                        {RoomPropertyKey::matchStart, Value(true)}}));
  RunFor(1.0);
  const std::string who = "from actor " + std::to_string(HostileActor()) + " (ux)";
  for (const char* key : {RoomPropertyKey::gameMode, RoomPropertyKey::roomTimer, RoomPropertyKey::npcProfiles,
                          RoomPropertyKey::npcSpawnCount, RoomPropertyKey::matchStart})
    EXPECT_EQ(log.Count(std::string("refused '") + key + "' " + who), 3u) << key << "\n" << log.Dump();
  EXPECT_EQ(IngameConfig::gameMode, IngameMode::PointMatch);
  for (FlowHub* h : {host_, friend_, hostile_}) {
    SCOPED_TRACE(h->userId);
    EXPECT_TRUE(changes_[h->userId].empty());
    EXPECT_EQ(h->hub->roomStatus.timer, 0);
    EXPECT_EQ(h->hub->roomStatus.npcSpawnCount, 0);
    EXPECT_TRUE(h->hub->roomStatus.npcProfiles.profiles.empty());
    EXPECT_FALSE(h->hub->isMatchStart);
    EXPECT_EQ(h->hub->entryPlayers.size(), 3u) << "no computer players were added";
  }

  // The master's own writes of the same keys still reach everybody; a member's stage pick too.
  log.Clear();
  host_->As([&] { host_->hub->SetRoomTimer(30); });
  friend_->As([&] { friend_->hub->SetPartyStart(); });
  RunFor(1.0);
  EXPECT_FALSE(log.Contains("refused")) << log.Dump();
  for (FlowHub* h : {host_, friend_, hostile_}) {
    EXPECT_EQ(h->hub->roomStatus.timer, 30) << h->userId;
    EXPECT_TRUE(h->hub->isPartyStart) << h->userId;
  }
}

TEST_F(RoomTrustTest, AMembersViewOfContentThatIsNotNetworkedIsBuiltNowhere) {
  auto managers = [](FlowHub& h) { return h.As([] { return engine::FindObjectsOfType<GsManager>(true).size(); }); };
  const size_t before = managers(*host_);
  hostile_->As([&] { PhotonManager::instance()->netObjectFactory = &anyTemplate_; });
  engine::LogCapture log;
  ASSERT_NE(Wire().Instantiate("GsManager", {0, 0, 0}, {0, 0, 0, 1}), nullptr);
  RunFor(1.0);
  EXPECT_EQ(managers(*host_), before);
  EXPECT_EQ(managers(*friend_), before);
  const std::string line = "refused GsManager from actor " + std::to_string(HostileActor()) + " (ux)";
  EXPECT_EQ(log.Count(line), 2u) << log.Dump();

  // A networked template still comes to everybody.
  log.Clear();
  ASSERT_NE(Wire().Instantiate("network/objectSyncConnector", {0, 0, 0}, {0, 0, 0, 1}), nullptr);
  RunFor(1.0);
  EXPECT_FALSE(log.Contains("refused")) << log.Dump();
  EXPECT_FALSE(log.Contains("no template")) << log.Dump();
}

TEST_F(RoomTrustTest, AMadeUpPingDoesNotWinTheMasterRole) {
  // The forger's line is slower than the others' (120 ms against 20 ms there and back), but it
  // says -5 ms; the honest hubs say what their own connections measure, as the game does.
  hostile_->As([] {
    EmbeddedRoomService::Get()->network().SetParams("ux#1", svc::net::LinkParams{0.060, 0.0, 0.0, "ux#1"});
  });
  RunFor(4.0);
  for (FlowHub* h : {host_, friend_}) h->As([&] { h->hub->SetPlayerPing(); });
  ASSERT_TRUE(Wire().SetPlayerProperties(HostileActor(), {{PlayerPropertyKey::ping, Value(int32_t(-5))}}));
  ASSERT_TRUE(RunUntil([&] { return host_->hub->FindEntry("ux")->ping == -5; }));
  const int measured = host_->As([&] { return PhotonManager::FindPlayerByActorNumber(HostileActor())->roundTrip; });
  EXPECT_GE(measured, 120) << "the server measures the forger's own line";

  engine::LogCapture log;
  auto handOver = host_->Start(host_->hub->UpdateMasterOptimization(10.0f));
  ASSERT_TRUE(RunUntil([&] { return !handOver.running(); }));
  EXPECT_TRUE(log.Contains("UpdateMasterOptimization > ux reports -5 ms; the server measures")) << log.Dump();
  for (FlowHub* h : {host_, friend_, hostile_})
    EXPECT_NE(h->As([] { return PhotonManager::masterPlayer()->userId; }), "ux") << h->userId;
  EXPECT_FALSE(hostile_->As([] { return PhotonManager::isMaster(); }));
}

}  // namespace
}  // namespace netgame
