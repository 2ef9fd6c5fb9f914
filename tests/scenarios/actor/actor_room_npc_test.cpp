// A computer player's actor made by the master from the room's published profile: a room object
// on every client, dressed from the profile's card and playing at the profile's level.
#include <gtest/gtest.h>

#include "game/actor/actor_ai.h"
#include "game/actor/actor_skin_loader.h"
#include "tests/game/actor/actor_net_room.h"
#include "tests/game/room_hub/hub_test_support.h"

namespace netgame {
namespace {

class RoomComputerPlayer : public ActorNetRoom {
 protected:
  RoomComputerPlayer() : ActorNetRoom("cPuR00m1") {}
  void SetUp() override {
    ActorNetRoom::SetUp();
    saved = IngameConfig::gameMode;
    IngameConfig::gameMode = IngameMode::PointMatch;
    for (GameClient* c : {a, b}) {
      hubs.push_back(AttachHub(*c));
      c->As([&] { hubs.back()->hub->ApplyJoinedRoom(); });
    }
  }
  void TearDown() override {
    IngameConfig::gameMode = saved;
    ActorNetRoom::TearDown();
  }
  IngameMode saved = IngameMode::None;
  std::vector<std::unique_ptr<HubClient>> hubs;

  // The master publishes the profile, spawns its entry and makes its actor; returns the links
  // whose actor is ready, one per client that made it.
  LobbyMainConnect::NpcProfile MakeComputerPlayer() {
    LobbyMainConnect::NpcProfile npc = Npc("cpuZ8kQ2mLx", 7);
    npc.profile.skinId = "Bk7mQa2L";
    npc.profile.playerName = "Kitsune";
    a->As([&] {
      Hub& hub = *hubs[0]->hub;
      hub.roomStatus.npcProfiles.profiles = {npc};
      hub.SendNpcProfiles();
      hub.SpawnNpc(1);
    });
    for (auto& h : hubs)
      if (!RunUntil([&] { return h->hub->IsEntry(npc.userId); })) ADD_FAILURE() << "no entry for the computer player";
    a->As([&] { hubs[0]->hub->CreateNetworkNpc(npc.userId, {2, 0.1f, -4}, {}); });
    return npc;
  }
  std::vector<ActorNetConnector*> ReadyLinks(const std::string& userId) {
    std::vector<ActorNetConnector*> links;
    for (const auto& c : ActorNetConnector::instancedList())
      if (c && c->currentUserId == userId && c->instanceTarget && c->instanceTarget->isReady()) links.push_back(c.get());
    return links;
  }
};

TEST_F(RoomComputerPlayer, TheMastersComputerPlayerIsDressedAndLevelledOnEveryClient) {
  const LobbyMainConnect::NpcProfile npc = MakeComputerPlayer();
  std::vector<ActorNetConnector*> links;
  ASSERT_TRUE(RunUntil([&] { return (links = ReadyLinks(npc.userId)).size() == 2; }));
  for (ActorNetConnector* link : links) {
    ActorController* actor = link->instanceTarget.get();
    ASSERT_NE(actor->ai, nullptr);
    EXPECT_EQ(actor->ai->cpuLevel(), 7) << "the level of the room's profile";
    EXPECT_EQ(actor->skinLoader->skinId, "Bk7mQa2L") << "the card's skin";
    EXPECT_FALSE(actor->isMyself);
    // The name over the actor and in the standings is the card's, not the skin's ("Bear").
    EXPECT_EQ(actor->playerName(), "Kitsune");
    EXPECT_EQ(actor->skinIcon(), "icon_skin_bear");
  }
  EXPECT_NE(links[0]->instanceTarget->gameObject()->scene(), links[1]->instanceTarget->gameObject()->scene());
}

// The computer player's link is a room object that outlives its creator; a client that joins
// afterwards gets its creation call from the cache, sent by a player no longer in the room.
TEST_F(RoomComputerPlayer, ALateJoinerMakesTheComputerPlayerOfAMasterWhoLeft) {
  const LobbyMainConnect::NpcProfile npc = MakeComputerPlayer();
  ASSERT_TRUE(RunUntil([&] { return ReadyLinks(npc.userId).size() == 2; }));
  const PhotonManager::RoomOption madeWith = (*a)->currentRoomOption;
  (*a)->LeaveRoom();
  WAIT_FOR(b->As([] { return PhotonManager::isMaster(); }));

  GameClient* c = &NewClient("uc");
  (*c)->netObjectFactory = nullptr;
  ASSERT_TRUE(c->As([] { return engine::SceneManager::LoadScene("test_stage"); }));
  hubs.push_back(AttachHub(*c));
  ASSERT_TRUE(IntoRoomOf(*c, *b, madeWith));
  ActorNetConnector* late = nullptr;
  ASSERT_TRUE(RunUntil([&] {
    for (ActorNetConnector* link : ReadyLinks(npc.userId))
      if (link->gameObject()->scene() != bLink->gameObject()->scene()) late = link;
    return late != nullptr;
  })) << "the late joiner never made the computer player";
  EXPECT_EQ(late->instanceTarget->skinLoader->skinId, "Bk7mQa2L");
  EXPECT_EQ(late->instanceTarget->playerName(), "Kitsune");
}

}  // namespace
}  // namespace netgame
