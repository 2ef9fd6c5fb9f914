#pragma once
// The room server as a process: ENet on host:port, a steady clock (real time, or a multiple of it
// for tests whose clients run at the same rate), until SIGINT/SIGTERM
// (or the optional stop flag / run time). `parkparty room-server --port N` calls this.
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "services/net/room_server_config.h"

namespace svc::net {

struct RoomServerOptions {
  std::string host = "127.0.0.1";
  uint16_t port = 0;  // 0: an ephemeral port (reported through onListening)
  RoomServerConfig config;
  double runSeconds = 0;                     // 0: until stopped (wall seconds)
  double clockRate = 1.0;                    // the server's seconds per wall second (tests run faster)
  std::atomic<bool>* stop = nullptr;         // optional external stop request
  std::function<void(uint16_t)> onListening;  // the bound port, once listening
};

// Returns 0 after a clean stop, 1 when it cannot listen.
int RunRoomServer(const RoomServerOptions& options);

}  // namespace svc::net
