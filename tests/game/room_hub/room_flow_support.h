#pragma once
// Room hubs for the room-flow tests: each client is the game's own "lobbyMainConnection" made
// from its template inside that client's context, with its user id given first; test code acts
// as the client inside As() and drives the hub's routines on the hub itself.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/object_api.h"
#include "engine/core/resources.h"
#include "game/room_hub/lobby_main_connect.h"
#include "tests/game/network/net_test_support.h"

namespace netgame {

struct FlowHub {
  std::string userId;
  std::shared_ptr<NetworkClientContext> context;
  engine::Ref<LobbyMainConnect> hub;
  std::vector<std::string> errors;  // onError's messages
  int errorsCompleted = 0;
  std::vector<bool> joins;          // onJoinRoom

  template <class F>
  decltype(auto) As(F&& f) {
    NetworkClientContext::Scope scope(context);
    return f();
  }
  LobbyMainConnect* operator->() const { return hub.get(); }
  // Starts a routine of the hub on the hub.
  engine::RoutineHandle Start(engine::Routine r) {
    return As([&] { return hub->StartRoutine(std::move(r)); });
  }
  bool inRoom() { return As([] { return PhotonManager::inRoom(); }); }
  bool inLobby() { return As([] { return PhotonManager::inLobby(); }); }
  // A listed room property's text, "" when missing.
  std::string RoomText(const char* key) {
    return As([&] {
      std::string v;
      PhotonManager::TryGetRoomPropertie(key, v);
      return v;
    });
  }
  std::string roomName() {
    return As([] { return PhotonManager::inRoom() ? PhotonManager::currentRoom()->name : std::string(); });
  }
};

// Makes the hub of a new client in `context` (its user id given before the template wakes).
inline void MakeFlowHub(FlowHub& c) {
  NetworkClientContext::Scope scope(c.context);
  c.context->currentUserId = c.userId;
  auto t = engine::Resources::LoadTemplate("lobbyMainConnection");
  ASSERT_TRUE(t) << "the room hub's template";
  engine::Instantiate(*t);
  c.hub = LobbyMainConnect::instance();
  ASSERT_TRUE(c.hub);
  c.hub->onError.Add([&c](const std::string& message) { c.errors.push_back(message); });
  c.hub->onErrorCompleted.Add([&c] { ++c.errorsCompleted; });
  c.hub->onJoinRoom.Add([&c](bool joined) { c.joins.push_back(joined); });
}

class FlowTest : public NetTest {
 protected:
  void TearDown() override {
    for (auto& h : hubs)
      if (h->hub) h->As([&] { engine::DestroyImmediate(h->hub->gameObject()); });
    hubs.clear();
    NetTest::TearDown();
  }
  // A new client with its hub; the first one uses the test's main context.
  FlowHub& NewHub(const std::string& userId) {
    auto h = std::make_unique<FlowHub>();
    h->userId = userId;
    h->context = mainUsed ? NetworkClientContext::Create() : mainContext;
    mainUsed = true;
    MakeFlowHub(*h);
    hubs.push_back(std::move(h));
    return *hubs.back();
  }
  // The host's party room with a fresh join code; the code.
  std::string HostParty(FlowHub& host) {
    auto room = std::make_shared<std::string>();
    auto onRoom = [room](const std::string& name) { *room = name; };
    host.Start(host->CreateParty(onRoom, false));
    EXPECT_TRUE(RunUntil([&] { return !room->empty(); }));
    return host.As([&] { return host->partyRoomOption().password; });
  }
  // The host's party with these friends in it, seen by the host; the join code.
  std::string Party(FlowHub& host, const std::vector<FlowHub*>& friends) {
    const std::string code = HostParty(host);
    for (FlowHub* f : friends) EXPECT_TRUE(JoinByCode(*f, code)) << f->userId;
    EXPECT_TRUE(RunUntil([&] { return host->entryPlayers.size() == friends.size() + 1; }));
    return code;
  }
  bool JoinByCode(FlowHub& c, const std::string& code) {
    auto room = std::make_shared<std::string>();
    auto onRoom = [room](const std::string& name) { *room = name; };
    c.Start(c->JoinParty(onRoom, code));
    return RunUntil([&] { return !room->empty(); });
  }

  std::vector<std::unique_ptr<FlowHub>> hubs;
};

}  // namespace netgame
