#include "services/net/enet_transport.h"

#include <enet/enet.h>

#include <cstdlib>
#include <mutex>
#include <unordered_map>

#include "engine/core/log.h"

namespace svc::net {

namespace {

bool InitEnet() {
  static std::once_flag once;
  static bool ok = false;
  std::call_once(once, [] {
    ok = enet_initialize() == 0;
    if (ok) std::atexit(enet_deinitialize);
  });
  return ok;
}

ENetPacket* MakePacket(Channel channel, std::span<const uint8_t> bytes) {
  // Unreliable packets on a channel are sequenced by ENet: an older one arriving late is dropped.
  const uint32_t flags = channel == Channel::Reliable ? ENET_PACKET_FLAG_RELIABLE : 0;
  return enet_packet_create(bytes.data(), bytes.size(), flags);
}

size_t PeerQueued(const ENetPeer* peer) {
  size_t n = peer->reliableDataInTransit;
  for (const ENetListNode* node = enet_list_begin(&peer->outgoingCommands); node != enet_list_end(&peer->outgoingCommands);
       node = enet_list_next(node)) {
    const auto* cmd = reinterpret_cast<const ENetOutgoingCommand*>(node);
    if (cmd->packet) n += cmd->fragmentLength;
  }
  return n;
}

void TunePeer(ENetPeer* peer) {
  // The room service keeps its own 10-second silence rule; ENet's must not end a link first.
  enet_peer_timeout(peer, 64, 15000, 20000);
}

class EnetServer final : public EnetServerTransport {
 public:
  explicit EnetServer(ENetHost* host) : host_(host) {
    ENetAddress a{};
    enet_socket_get_address(host_->socket, &a);
    port_ = a.port;
  }
  ~EnetServer() override {
    for (auto& [id, peer] : peers_) enet_peer_disconnect_now(peer, 0);
    enet_host_flush(host_);
    enet_host_destroy(host_);
  }

  uint16_t port() const override { return port_; }
  void SetWaitMs(uint32_t ms) override { waitMs_ = ms; }

  void Poll(std::vector<TransportEvent>& out) override {
    ENetEvent ev;
    // One service call receives every waiting datagram; the rest of its events are taken
    // without touching the socket again.
    for (int got = enet_host_service(host_, &ev, waitMs_); got > 0; got = enet_host_check_events(host_, &ev)) {
      switch (ev.type) {
        case ENET_EVENT_TYPE_CONNECT: {
          const ConnId id = next_++;
          ev.peer->data = reinterpret_cast<void*>(static_cast<uintptr_t>(id));
          peers_[id] = ev.peer;
          TunePeer(ev.peer);
          TransportEvent e;
          e.type = TransportEvent::Type::Connected;
          e.conn = id;
          out.push_back(std::move(e));
          break;
        }
        case ENET_EVENT_TYPE_RECEIVE: {
          const auto id = static_cast<ConnId>(reinterpret_cast<uintptr_t>(ev.peer->data));
          if (id != 0 && peers_.count(id)) {
            TransportEvent e;
            e.conn = id;
            e.channel = ev.channelID == 0 ? Channel::Reliable : Channel::Unreliable;
            e.data.assign(ev.packet->data, ev.packet->data + ev.packet->dataLength);
            out.push_back(std::move(e));
          }
          enet_packet_destroy(ev.packet);
          break;
        }
        case ENET_EVENT_TYPE_DISCONNECT: {
          const auto id = static_cast<ConnId>(reinterpret_cast<uintptr_t>(ev.peer->data));
          ev.peer->data = nullptr;
          if (id != 0 && peers_.erase(id)) {
            TransportEvent e;
            e.type = TransportEvent::Type::Disconnected;
            e.conn = id;
            out.push_back(std::move(e));
          }
          break;
        }
        case ENET_EVENT_TYPE_NONE: break;
      }
    }
    enet_host_flush(host_);
  }

  bool Send(ConnId conn, Channel channel, std::span<const uint8_t> bytes) override {
    auto it = peers_.find(conn);
    if (it == peers_.end()) return false;
    ENetPacket* p = MakePacket(channel, bytes);
    if (enet_peer_send(it->second, static_cast<uint8_t>(channel), p) != 0) {
      enet_packet_destroy(p);
      return false;
    }
    return true;
  }

  void Broadcast(std::span<const ConnId> conns, Channel channel, std::span<const uint8_t> bytes) override {
    // One packet, reference-counted by every peer it is queued on.
    ENetPacket* p = MakePacket(channel, bytes);
    for (ConnId c : conns) {
      auto it = peers_.find(c);
      if (it != peers_.end()) enet_peer_send(it->second, static_cast<uint8_t>(channel), p);
    }
    if (p->referenceCount == 0) enet_packet_destroy(p);
  }

  void Flush() override { enet_host_flush(host_); }

  void Close(ConnId conn) override {
    auto it = peers_.find(conn);
    if (it == peers_.end()) return;
    it->second->data = nullptr;
    enet_peer_disconnect_later(it->second, 0);
    peers_.erase(it);
  }

  size_t QueuedBytes(ConnId conn) const override {
    auto it = peers_.find(conn);
    return it == peers_.end() ? 0 : PeerQueued(it->second);
  }

 private:
  ENetHost* host_;
  uint16_t port_ = 0;
  uint32_t waitMs_ = 0;
  ConnId next_ = 1;
  std::unordered_map<ConnId, ENetPeer*> peers_;
};

class EnetClient final : public ClientTransport {
 public:
  EnetClient(ENetHost* host, ENetAddress address) : host_(host), address_(address) {}
  ~EnetClient() override {
    Disconnect();
    enet_host_destroy(host_);
  }

  bool Connect() override {
    if (peer_ || closed_) return false;
    peer_ = enet_host_connect(host_, &address_, 2, 0);
    if (!peer_) return false;
    TunePeer(peer_);
    enet_host_flush(host_);
    return true;
  }

  void Poll(std::vector<TransportEvent>& out) override {
    if (!peer_) return;
    ENetEvent ev;
    for (int got = enet_host_service(host_, &ev, 0); peer_ && got > 0; got = enet_host_check_events(host_, &ev)) {
      switch (ev.type) {
        case ENET_EVENT_TYPE_CONNECT: {
          TransportEvent e;
          e.type = TransportEvent::Type::Connected;
          out.push_back(std::move(e));
          break;
        }
        case ENET_EVENT_TYPE_RECEIVE: {
          TransportEvent e;
          e.channel = ev.channelID == 0 ? Channel::Reliable : Channel::Unreliable;
          e.data.assign(ev.packet->data, ev.packet->data + ev.packet->dataLength);
          out.push_back(std::move(e));
          enet_packet_destroy(ev.packet);
          break;
        }
        case ENET_EVENT_TYPE_DISCONNECT: {
          peer_ = nullptr;
          closed_ = true;
          TransportEvent e;
          e.type = TransportEvent::Type::Disconnected;
          out.push_back(std::move(e));
          break;
        }
        case ENET_EVENT_TYPE_NONE: break;
      }
    }
    enet_host_flush(host_);
  }

  bool Send(Channel channel, std::span<const uint8_t> bytes) override {
    if (!peer_ || peer_->state != ENET_PEER_STATE_CONNECTED) return false;
    ENetPacket* p = MakePacket(channel, bytes);
    if (enet_peer_send(peer_, static_cast<uint8_t>(channel), p) != 0) {
      enet_packet_destroy(p);
      return false;
    }
    return true;
  }

  void Disconnect() override {
    if (!peer_) return;
    // Whatever was sent before (a goodbye) goes out first; the disconnect itself is best effort.
    enet_host_flush(host_);
    enet_peer_disconnect_now(peer_, 0);
    enet_host_flush(host_);
    peer_ = nullptr;
    closed_ = true;
  }

  size_t QueuedBytes() const override { return peer_ ? PeerQueued(peer_) : 0; }
  void Flush() override {
    if (peer_) enet_host_flush(host_);
  }

 private:
  ENetHost* host_;
  ENetAddress address_;
  ENetPeer* peer_ = nullptr;
  bool closed_ = false;
};

}  // namespace

std::unique_ptr<EnetServerTransport> ListenEnet(const std::string& host, uint16_t port, size_t maxPeers,
                                                EnetHostLimits limits) {
  if (!InitEnet()) {
    engine::Log::Error("Net.Enet > initialisation failed");
    return nullptr;
  }
  ENetAddress a{};
  if (enet_address_set_host_ip(&a, host.c_str()) != 0 && enet_address_set_host(&a, host.c_str()) != 0) {
    engine::Log::Error("Net.Enet > unknown host " + host);
    return nullptr;
  }
  a.port = port;
  ENetHost* h = enet_host_create(&a, std::min<size_t>(maxPeers, ENET_PROTOCOL_MAXIMUM_PEER_ID), 2, 0, 0);
  if (!h) {
    engine::Log::Error("Net.Enet > cannot listen on " + host + ":" + std::to_string(port));
    return nullptr;
  }
  // ENet's own defaults (32 MiB each) would let a peer make the host reassemble 32 MiB before
  // the server ever sees the packet.
  h->maximumPacketSize = limits.maxPacket;
  h->maximumWaitingData = limits.maxWaitingData;
  return std::make_unique<EnetServer>(h);
}

std::unique_ptr<ClientTransport> DialEnet(const std::string& host, uint16_t port) {
  if (!InitEnet()) {
    engine::Log::Error("Net.Enet > initialisation failed");
    return nullptr;
  }
  ENetAddress a{};
  if (enet_address_set_host_ip(&a, host.c_str()) != 0 && enet_address_set_host(&a, host.c_str()) != 0) {
    engine::Log::Error("Net.Enet > unknown host " + host);
    return nullptr;
  }
  a.port = port;
  ENetHost* h = enet_host_create(nullptr, 1, 2, 0, 0);
  if (!h) {
    engine::Log::Error("Net.Enet > cannot create a client host");
    return nullptr;
  }
  return std::make_unique<EnetClient>(h, a);
}

}  // namespace svc::net
