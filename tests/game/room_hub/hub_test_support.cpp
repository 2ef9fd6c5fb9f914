/*
 * Builds hand-made players, computer-player profiles and hubs for the room hub tests, and records
 * the events a hub raises. A fixture test makes its hub with BareHub, has HubEvents watch it
 * before the entries whose events matter are fed in, and reads the resulting list back through
 * Ids. AttachHub puts a hub on a networked client instead and starts the recorder itself.
 */
#include "tests/game/room_hub/hub_test_support.h"

#include "engine/core/scene_object.h"
#include "game/backend/services/gs_friend.h"

namespace netgame {

Player Human(int32_t actor, const std::string& userId) {
  Player p;
  p.actorNumber = actor;
  p.userId = userId;
  return p;
}

LobbyMainConnect::NpcProfile Npc(const std::string& userId, int cpuLevel) {
  LobbyMainConnect::NpcProfile p;
  p.userId = userId;
  p.cpuLevel = cpuLevel;
  p.profile.identifyID = GsFriend::PublicProfile::NPC_IDENTIFY_ID;
  p.profile.playerName = "cpu " + userId;
  return p;
}

void HubEvents::Watch(Hub& hub) {
  hub.onEntryPlayer.Add([this](Entry& e, int change) {
    // Zero stands for an entry that stays listed but changes, as when a player retires or comes
    // back after the match start.
    entries.push_back((change > 0 ? "+" : change < 0 ? "-" : "=") + e.userId);
  });
  hub.onUpdateRoomProperty.Add([this](PropertyType t) { room.push_back(t); });
}

void HubTest::SetUp() {
  NetTest::SetUp();
  // The mode is static and outlives the test, so TearDown puts it back.
  savedMode_ = IngameConfig::gameMode;
  IngameConfig::gameMode = IngameMode::PointMatch;
}

void HubTest::TearDown() {
  IngameConfig::gameMode = savedMode_;
  NetTest::TearDown();
}

Hub& HubTest::BareHub(const std::string& self) {
  NetworkClientContext::Current().currentUserId = self;
  engine::SceneObject* o = engine::SceneObject::Create("lobbyMainConnection");
  return *o->AddComponent<Hub>();
}

void HubTest::AddNpcs(Hub& hub, const std::vector<std::string>& ids) {
  for (const auto& id : ids) hub.AddNpcPlayer(Npc(id));
}

std::vector<std::string> HubTest::Ids(const Hub& hub) const {
  std::vector<std::string> out;
  for (const auto& e : hub.entryPlayers) out.push_back(e->userId);
  return out;
}

std::unique_ptr<HubClient> AttachHub(GameClient& client) {
  // On the heap because Watch stores the address of events, which must stay the same when the
  // pointer is handed on.
  auto h = std::make_unique<HubClient>();
  h->client = &client;
  client.As([&] {
    h->hub = client.object->AddComponent<Hub>();
    Hub* hub = h->hub.get();
    h->events.Watch(*hub);
  });
  return h;
}

}  // namespace netgame
