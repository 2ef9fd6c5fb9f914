// Three clients in one room on the in-process room server: each announces its own player's
// round end with the match events, the master announces time-up, and every client scores the
// round from the same notices alike.
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "engine/core/scene_manager.h"
#include "game/actor/actor_controller.h"
#include "game/ingame/ingame_events.h"
#include "game/ingame/ingame_lobby.h"
#include "game/network/ingame_mode.h"
#include "game/network/photon_event.h"
#include "game/room_hub/actor_net_connector.h"
#include "game/room_hub/lobby_main_connect.h"
#include "tests/game/ingame/three_client_room.h"

namespace netgame {
namespace {

class ThreeClientsTest : public ThreeClientRoomTest {
 protected:
  void SetUp() override {
    NetTest::SetUp();
    ASSERT_NO_FATAL_FAILURE(SetUpRoom([](GameClient& c) {
      ASSERT_TRUE(c.As([] { return engine::SceneManager::LoadScene("test_stage"); })) << c.userId;
    }, MatchOption()));
    for (GameClient* c : clients_) {
      c->As([&] {
        // Every client lists the same entries in the same order.
        auto* hub = c->object->AddComponent<LobbyMainConnect>();
        std::vector<Player> players = PhotonManager::inRoomPlayerList();
        std::sort(players.begin(), players.end(), [](const Player& x, const Player& y) { return x.userId < y.userId; });
        for (std::size_t i = 0; i < players.size(); ++i) {
          auto e = std::make_shared<LobbyMainConnect::EntryPlayer>();
          e->userId = players[i].userId;
          e->photonPlayer = players[i];
          e->index = static_cast<int>(i);
          hub->entryPlayers.push_back(e);
        }
        // The channel of each client hears that client's raised events only.
        engine::SceneObject* o = engine::SceneObject::Create("IngameEvents." + c->userId);
        o->SetActive(false);
        auto* events = o->AddComponent<IngameEvents>();
        events_[c->userId] = events;
        PhotonEvent::AddCallback([events](const EventData& d) { events->OnEvent(d); });
        events->onFinishedNotice.Add([this, c](const std::string& id) { notices_[c->userId].push_back(id); });
        // Each client makes its own player through the actor link; every client gets a copy.
        engine::SceneObject* link = PhotonManager::Instantiate("network/actorSyncConnector", {0, 0.1f, -4}, {});
        ASSERT_NE(link, nullptr);
        link->GetComponent<ActorNetConnector>()->RpcInitalize(c->userId);
      });
    }
    ASSERT_TRUE(RunUntil([&] {
      for (GameClient* c : clients_)
        for (const char* id : kUserIds)
          if (!c->As([id] {
                ActorController* a = ActorController::Find(std::string(id));
                return a && a->isReady();
              }))
            return false;
      return true;
    }, 30.0));
  }
  int32_t SyncId(GameClient& c, const std::string& userId) {
    return c.As([&] { return ActorController::Find(userId)->syncId(); });
  }
  LobbyMainConnect::EntryPlayer& Entry(GameClient& c, const std::string& userId) {
    return *c.As([&] { return LobbyMainConnect::instance()->FindEntry(userId); });
  }

  std::map<std::string, IngameEvents*> events_;
  std::map<std::string, std::vector<std::string>> notices_;
};

TEST_F(ThreeClientsTest, APointMatchRoundEndsWithTheSameRanksAndScoresOnEveryClient) {
  GameClient& a = *clients_[0];
  GameClient& b = *clients_[1];
  GameClient& c = *clients_[2];
  // Each client announces its own player: ub clears first, then ua; uc falls out.
  b.As([&] { events_["ub"]->SendIngameFinishedNotice(SyncId(b, "ub"), true, 31000); });
  ASSERT_TRUE(RunUntil([&] { return notices_["ua"].size() == 1 && notices_["uc"].size() == 1; }));
  a.As([&] { events_["ua"]->SendIngameFinishedNotice(SyncId(a, "ua"), true, 33000); });
  c.As([&] { events_["uc"]->SendIngameFinishedNotice(SyncId(c, "uc"), false, 12000); });
  ASSERT_TRUE(RunUntil([&] {
    return notices_["ua"].size() == 3 && notices_["ub"].size() == 3 && notices_["uc"].size() == 3;
  }));
  // A repeated notice is refused by every room and raises nothing.
  c.As([&] { events_["uc"]->SendIngameFinishedNotice(SyncId(c, "uc"), true, 1); });
  // The master's time-up: nobody runs any more.
  bool timeup = false;
  b.As([&] { events_["ub"]->onTimeupNotice.Add([&timeup](std::int64_t, const std::vector<std::string>&) { timeup = true; }); });
  a.As([&] { events_["ua"]->SendIngameTimeupNotice(4000); });
  ASSERT_TRUE(RunUntil([&] { return timeup; }));
  // The server orders the notices once for everybody (ua's and uc's went out in one frame).
  EXPECT_EQ(notices_["ua"].front(), "ub");
  for (GameClient* client : clients_) EXPECT_EQ(notices_[client->userId], notices_["ua"]) << client->userId;

  const std::map<std::string, std::pair<int, int>> expected = {{"ub", {1, 40}}, {"ua", {2, 30}}, {"uc", {3, 10}}};
  for (GameClient* client : clients_) {
    SCOPED_TRACE(client->userId);
    client->As([] { IngameLobby::CalcScores(*LobbyMainConnect::instance()); });
    for (const auto& [id, rankAndScore] : expected) {
      const auto& s = Entry(*client, id).scoreStatus;
      EXPECT_EQ(s.roundRank, rankAndScore.first) << id;
      EXPECT_EQ(IngameLobby::score(s), rankAndScore.second) << id;
      EXPECT_EQ(s.rank, rankAndScore.first) << id;
    }
  }
}

}  // namespace
}  // namespace netgame
