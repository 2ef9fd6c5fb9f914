#pragma once
// Another game client in this process for tests of the home's party: a room hub in a client
// context of its own (on the same in-process room server), with no backend of its own: it
// presents the room ticket its player got from the backend beside the game.
#include <string>

#include "engine/core/object_api.h"
#include "engine/core/resources.h"
#include "game/network/network_client_context.h"
#include "game/network/photon_manager.h"
#include "game/room_hub/lobby_main_connect.h"

namespace nettest {

struct PlainClient {
  std::shared_ptr<Project::Networking::NetworkClientContext> context =
      Project::Networking::NetworkClientContext::Create();
  engine::Ref<Project::Networking::LobbyMainConnect> hub;
  PlainClient(const std::string& userId, const std::string& roomTicket) {
    Project::Networking::NetworkClientContext::Scope scope(context);
    context->currentUserId = userId;
    engine::Instantiate(*engine::Resources::LoadTemplate("lobbyMainConnection"));
    hub = Project::Networking::LobbyMainConnect::instance();
    // The hub takes the backend's user id, and this process's backend player is the party's.
    if (auto* m = Project::Networking::PhotonManager::instance()) {
      m->SetUserId(userId);
      m->SetAuthTicket(roomTicket);
    }
  }
  ~PlainClient() {
    Project::Networking::NetworkClientContext::Scope scope(context);
    if (auto* h = hub.get()) engine::DestroyImmediate(h->gameObject());
  }
  PlainClient(const PlainClient&) = delete;
  PlainClient& operator=(const PlainClient&) = delete;
  template <class F>
  decltype(auto) As(F&& f) {
    Project::Networking::NetworkClientContext::Scope scope(context);
    return f();
  }
  bool inRoom() { return As([] { return Project::Networking::PhotonManager::inRoom(); }); }
};

}  // namespace nettest
