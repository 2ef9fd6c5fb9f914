#pragma once
// The room hub in tests: a bare hub (no access layer) whose entries are fed by hand, and hubs
// on the game clients of the networking fixture, fed by the room server.
#include <memory>
#include <string>
#include <vector>

#include "game/network/ingame_mode.h"
#include "game/room_hub/lobby_main_connect.h"
#include "game/room_hub/room_properties.h"
#include "tests/game/network/net_test_support.h"

namespace netgame {

using Hub = LobbyMainConnect;
using Entry = LobbyMainConnect::EntryPlayer;
using PlayerState = LobbyMainConnect::PlayerState;
using PropertyType = LobbyMainConnect::PropertyType;

// A room service player record as the access layer hands it over.
Player Human(int32_t actor, const std::string& userId);
// A computer-player profile with a fixed id and level.
LobbyMainConnect::NpcProfile Npc(const std::string& userId, int cpuLevel = 1);

// Records what a hub reports: "+id", "-id", "=id" for entries, "room N" for room properties.
struct HubEvents {
  std::vector<std::string> entries;
  std::vector<PropertyType> room;
  void Watch(Hub& hub);
};

class HubTest : public NetTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // A hub of the test's main client without an access layer; `self` is the local user id.
  Hub& BareHub(const std::string& self = "me");
  // Adds a computer-player entry for each id.
  void AddNpcs(Hub& hub, const std::vector<std::string>& ids);
  std::vector<std::string> Ids(const Hub& hub) const;

  IngameMode savedMode_ = IngameMode::None;
};

// A game client with a room hub on its manager's object; the hub hears "joined room" and "left
// room" from its manager itself.
struct HubClient {
  GameClient* client = nullptr;
  engine::Ref<Hub> hub;
  HubEvents events;
  Hub* operator->() const { return hub.get(); }
};
std::unique_ptr<HubClient> AttachHub(GameClient& client);

}  // namespace netgame
