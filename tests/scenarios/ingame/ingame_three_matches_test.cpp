// Three game clients in one point-match room on the in-process room server, each with the whole
// stage scene and its own match flow and roster: every client waits for the others, spawns its
// own player, plays the intro and the round; two players reach the goal, the master's time-up
// ends the round, and every client scores it alike.
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/scene_manager.h"
#include "game/actor/actor_controller.h"
#include "game/actor/actor_mover.h"
#include "game/ingame/ingame_actor_manager.h"
#include "game/ingame/ingame_lobby.h"
#include "game/ingame/ingame_manager.h"
#include "game/network/ingame_mode.h"
#include "game/ingame/ingame_timer.h"
#include "game/playerdata/save_data.h"
#include "game/playerdata/user_manager.h"
#include "game/room_hub/lobby_main_connect.h"
#include "tests/game/ingame/three_client_room.h"

namespace netgame {
namespace {

// On the castle's goal floor.
const engine::Vector3 kCastleGoal(0.0f, 0.2f, 37.0f);

class ThreeMatchesTest : public ThreeClientRoomTest {
 protected:
  void SetUp() override {
    NetTest::SetUp();
    PhotonManager::RoomOption option = MatchOption();
    option.maxPlayers = IngameConfig::maxConnectPlayer();
    ASSERT_NO_FATAL_FAILURE(
        SetUpRoom([](GameClient& c) { c.As([&] { c.object->AddComponent<LobbyMainConnect>(); }); }, option));
    // The master seats everybody; every client adopts the seats.
    ASSERT_TRUE(RunUntil([&] {
      for (GameClient* c : clients_)
        for (const char* id : kUserIds) {
          LobbyMainConnect::EntryPlayer* e = Entry(*c, id);
          if (!e || e->index < 0) return false;
        }
      return true;
    }));
    for (GameClient* c : clients_)
      ASSERT_TRUE(c->As([] { return engine::SceneManager::LoadScene("stage_athletic_castle"); })) << c->userId;
  }
  void TearDown() override {
    UserManager::Destroy();
    SaveData::Destroy();
    ThreeClientRoomTest::TearDown();
  }

  static IngameManager* Match(GameClient& c) {
    return c.As([] { return IngameManager::instance(); });
  }
  static LobbyMainConnect::EntryPlayer* Entry(GameClient& c, const std::string& userId) {
    return c.As([&] {
      LobbyMainConnect* hub = LobbyMainConnect::instance();
      return hub ? hub->FindEntry(userId) : nullptr;
    });
  }
  // The client's own player reaches the goal (its owner moves it; the others follow its stream).
  static void ToGoal(GameClient& c) {
    c.As([] {
      ActorController* self = IngameActorManager::instance()->selfPlayer();
      ASSERT_NE(self, nullptr);
      self->mover->SetPosition(kCastleGoal);
    });
  }
  bool EveryClient(const std::function<bool(GameClient&)>& pred, double seconds) {
    return RunUntil([&] {
      for (GameClient* c : clients_)
        if (!pred(*c)) return false;
      return true;
    }, seconds);
  }

};

TEST_F(ThreeMatchesTest, APointMatchRoundEndsWithTheSameRanksAndScoresOnEveryClient) {
  ASSERT_TRUE(EveryClient([](GameClient& c) {
    IngameManager* m = Match(c);
    return m && m->isReady();
  }, 60.0)) << "every client's round runs";
  for (GameClient* c : clients_) {
    SCOPED_TRACE(c->userId);
    c->As([&] {
      IngameActorManager* roster = IngameActorManager::instance();
      ASSERT_EQ(roster->entryPlayers.size(), 3u) << "each roster holds the three players";
      ASSERT_NE(roster->selfPlayer(), nullptr);
      EXPECT_EQ(roster->selfPlayer()->userId(), c->userId);
      EXPECT_EQ(IngameActorManager::instance(), roster);
      EXPECT_EQ(IngameManager::instance()->isMaster(), c == clients_[0]);
    });
  }

  // Nobody is through in the round's first moments (other clients refuse such a time).
  RunFor(1.0);
  ToGoal(*clients_[1]);
  ASSERT_TRUE(EveryClient([](GameClient& c) {
    LobbyMainConnect::EntryPlayer* e = Entry(c, "ub");
    return e && e->IsRoundFinished();
  }, 10.0));
  for (GameClient* c : clients_)
    EXPECT_LE(c->As([] { return IngameTimer::instance()->time(); }), 15.0f) << c->userId << ": the first finish cuts the time";
  ToGoal(*clients_[0]);
  // uc runs until the master's time-up.
  ASSERT_TRUE(EveryClient([](GameClient& c) {
    IngameManager* m = Match(c);
    LobbyMainConnect* hub = c.As([] { return LobbyMainConnect::instance(); });
    return m && m->isComplated && hub && hub->roomStatus.roundCount == 1;
  }, 40.0)) << "every client scores the round";

  const std::map<std::string, std::pair<int, int>> expected = {{"ub", {1, 40}}, {"ua", {2, 30}}, {"uc", {3, 10}}};
  for (GameClient* c : clients_) {
    SCOPED_TRACE(c->userId);
    for (const auto& row : expected) {
      LobbyMainConnect::EntryPlayer* e = Entry(*c, row.first);
      ASSERT_NE(e, nullptr) << row.first;
      EXPECT_EQ(e->scoreStatus.roundRank, row.second.first) << row.first;
      EXPECT_EQ(e->scoreStatus.rank, row.second.first) << row.first;
      EXPECT_EQ(IngameLobby::score(e->scoreStatus), row.second.second) << row.first;
      EXPECT_EQ(e->scoreStatus.IsRoundClear, row.first != "uc") << row.first;
    }
  }
}

}  // namespace
}  // namespace netgame
