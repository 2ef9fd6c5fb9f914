#pragma once
// RoomServer: the authority of the room service. It owns its transport, stamps every relayed
// message with the connection's own actor number, checks membership and master-only rights on
// every room operation, and relays each room's traffic in one server order. Driven by
// Service() from one thread; the same code runs embedded (in-process, offline) and as a
// process over ENet.
#include <cstdint>
#include <memory>

#include "services/net/room_server_config.h"
#include "services/net/transport.h"
#include "services/net/types.h"

namespace svc::net {

class RoomServer {
 public:
  struct Stats {
    uint64_t connections = 0;  // open now
    uint64_t rooms = 0;        // open now
    uint64_t messagesIn = 0;
    uint64_t messagesOut = 0;  // per recipient
    uint64_t bytesIn = 0;
    uint64_t bytesOut = 0;
    uint64_t refusals = 0;
    uint64_t protocolErrors = 0;
  };

  RoomServer(RoomServerConfig config, Clock clock, std::unique_ptr<ServerTransport> transport);
  ~RoomServer();
  RoomServer(const RoomServer&) = delete;
  RoomServer& operator=(const RoomServer&) = delete;

  // Handles everything that arrived, then time-outs, counts and delayed probe answers.
  // Returns the number of transport events handled.
  size_t Service();
  // How long the server may wait for input before a timer of its own (a probe answer, a
  // silence or queue check, counts) needs a Service(); infinity when nothing is pending.
  double SecondsUntilTimers() const;
  // Tells every client the server is going away and closes them.
  void Shutdown();

  Stats stats() const;
  int64_t serverTimeMs() const;
  const RoomServerConfig& config() const;
  ServerTransport& transport();

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace svc::net
