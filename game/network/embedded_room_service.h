#pragma once
// EmbeddedRoomService: the in-process room server the game plays against when it is given no
// remote server. One per Runtime (so one per run of the game), made by the access layer on
// first use: a RoomServer over the simulated transport, both on the engine's unscaled clock,
// pumped every frame before the clients and following the device's reachability (no
// reachability, no packets). Its configuration is the "net" object of content/settings.json.
#include <memory>
#include <optional>
#include <string>

#include "engine/time/runtime.h"
#include "services/net/room_server.h"
#include "services/net/sim_transport.h"

namespace Project::Networking {

class EmbeddedRoomService {
 public:
  EmbeddedRoomService();
  ~EmbeddedRoomService();
  EmbeddedRoomService(const EmbeddedRoomService&) = delete;
  EmbeddedRoomService& operator=(const EmbeddedRoomService&) = delete;

  // The running Runtime's service (made now if needed); nullptr without a Runtime.
  static EmbeddedRoomService* Get();
  // Server configuration and link conditions for services made from now on (tests); a
  // configuration given here replaces the one from the settings file.
  static void Configure(std::optional<svc::net::RoomServerConfig> config, svc::net::LinkParams link = {});

  // A client end of a new link to the server.
  std::unique_ptr<svc::net::ClientTransport> Dial(const std::string& linkName);
  svc::net::SimNetwork& network() { return *net_; }
  svc::net::RoomServer& server() { return *server_; }

  static constexpr const char* kAddress = "embedded-room";

 private:
  std::unique_ptr<svc::net::SimNetwork> net_;
  std::unique_ptr<svc::net::RoomServer> server_;
  svc::net::LinkParams link_;
  engine::SystemId system_ = 0;
};

}  // namespace Project::Networking
