#pragma once
// ENet over UDP: channel 0 reliable ordered, channel 1 unreliable sequenced. One host per
// transport, serviced from its owner's Poll; nothing runs on another thread.
#include <cstdint>
#include <memory>
#include <string>

#include "services/net/transport.h"

namespace svc::net {

class EnetServerTransport;

// What one peer may make the listening host hold. A packet over `maxPacket` is refused by ENet
// from its first fragment, before anything is reassembled; a peer with `maxWaitingData` waiting
// to be polled gets nothing more accepted until the server has taken it.
struct EnetHostLimits {
  size_t maxPacket = 64 * 1024;  // the server's reliable message bound
  size_t maxWaitingData = 1024 * 1024;
};

// Listens on host:port (port 0: an ephemeral port, see port()). Null when it cannot bind.
std::unique_ptr<EnetServerTransport> ListenEnet(const std::string& host, uint16_t port, size_t maxPeers = 1024,
                                                EnetHostLimits limits = {});
std::unique_ptr<ClientTransport> DialEnet(const std::string& host, uint16_t port);

class EnetServerTransport : public ServerTransport {
 public:
  virtual uint16_t port() const = 0;
  // Poll waits up to this long for the first event (0: never waits). The server process
  // sets it so its loop does not spin; tests keep 0.
  virtual void SetWaitMs(uint32_t ms) = 0;
};

}  // namespace svc::net
