// A computer player's actor made by the master from the room's published profile: a room object
// on every client, dressed from the profile's card and playing at the profile's level.
#include <gtest/gtest.h>

#include "game/actor/actor_ai.h"
#include "game/actor/actor_skin_loader.h"
#include "tests/game/actor/actor_net_room.h"
#include "tests/game/network/hub_test_support.h"

namespace netgame {
namespace {

// Extends the two-client room with one hub per client, each applied to the joined room as that
// client. The point match mode is set before the hubs are attached.
class RoomComputerPlayer : public ActorNetRoom {
 protected:
  RoomComputerPlayer() : ActorNetRoom("cPuR00m1") {}
  void SetUp() override {
    ActorNetRoom::SetUp();
    // The mode is static and outlives the fixture, so TearDown puts the old value back for later
    // tests.
    saved = IngameConfig::gameMode;
    IngameConfig::gameMode = IngameMode::PointMatch;
    // The order matters: hubs[0] belongs to a, which created the room and acts as master in the
    // test.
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
};

TEST_F(RoomComputerPlayer, TheMastersComputerPlayerIsDressedAndLevelledOnEveryClient) {
  LobbyMainConnect::NpcProfile npc = Npc("cpuZ8kQ2mLx", 7);
  npc.profile.skinId = "Bk7mQa2L";
  a->As([&] {
    Hub& hub = *hubs[0]->hub;
    hub.roomStatus.npcProfiles.profiles = {npc};
    hub.SendNpcProfiles();
    hub.SpawnNpc(1);
  });
  // Both hubs must list the computer player before the master makes its actor.
  for (auto& h : hubs) WAIT_FOR(h->hub->IsEntry(npc.userId));
  a->As([&] { hubs[0]->hub->CreateNetworkNpc(npc.userId, {2, 0.1f, -4}, {}); });

  std::vector<ActorNetConnector*> links;
  ASSERT_TRUE(RunUntil([&] {
    // The predicate is polled, so each pass starts afresh. Without this, one ready link seen on
    // two passes would count as 2.
    links.clear();
    for (const auto& c : ActorNetConnector::instancedList())
      if (c && c->currentUserId == npc.userId && c->instanceTarget && c->instanceTarget->isReady()) links.push_back(c.get());
    return links.size() == 2;
  }));
  for (ActorNetConnector* link : links) {
    ActorController* actor = link->instanceTarget.get();
    ASSERT_NE(actor->ai, nullptr);
    EXPECT_EQ(actor->ai->cpuLevel(), 7) << "the level of the room's profile";
    EXPECT_EQ(actor->skinLoader->skinId, "Bk7mQa2L") << "the card's skin";
    // Holds on the master's copy too, although that client created the actor.
    EXPECT_FALSE(actor->isMyself);
  }
  // Different scenes show that the two links are one per client, not two in the same world.
  EXPECT_NE(links[0]->instanceTarget->gameObject()->scene(), links[1]->instanceTarget->gameObject()->scene());
}

}  // namespace
}  // namespace netgame
