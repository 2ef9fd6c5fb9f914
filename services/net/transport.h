#pragma once
// The two sides of a packet transport. Both carry encoded bytes on two channels: 0 reliable
// ordered, 1 unreliable sequenced (a packet older than one already delivered is dropped).
// Everything is polled from the owner's thread; nothing calls back.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "services/net/types.h"

namespace svc::net {

using ConnId = uint32_t;

struct TransportEvent {
  enum class Type : uint8_t { Connected, Received, Disconnected };
  Type type = Type::Received;
  ConnId conn = 0;  // server side only
  Channel channel = Channel::Reliable;
  std::vector<uint8_t> data;
};

class ClientTransport {
 public:
  virtual ~ClientTransport() = default;
  // Starts connecting; Connected or Disconnected follows from Poll.
  virtual bool Connect() = 0;
  virtual void Poll(std::vector<TransportEvent>& out) = 0;
  virtual bool Send(Channel channel, std::span<const uint8_t> bytes) = 0;
  // Sends what is queued, then closes. No event follows.
  virtual void Disconnect() = 0;
  virtual size_t QueuedBytes() const = 0;
  // Pushes queued packets onto the wire now rather than at the next Poll.
  virtual void Flush() {}
};

class ServerTransport {
 public:
  virtual ~ServerTransport() = default;
  virtual void Poll(std::vector<TransportEvent>& out) = 0;
  virtual bool Send(ConnId conn, Channel channel, std::span<const uint8_t> bytes) = 0;
  // Sends what is queued for the connection, then closes it. No event follows for it.
  virtual void Close(ConnId conn) = 0;
  virtual size_t QueuedBytes(ConnId conn) const = 0;
  // The same bytes to several connections; transports that can share one buffer override it.
  virtual void Broadcast(std::span<const ConnId> conns, Channel channel, std::span<const uint8_t> bytes) {
    for (ConnId c : conns) Send(c, channel, bytes);
  }
  virtual void Flush() {}
};

}  // namespace svc::net
