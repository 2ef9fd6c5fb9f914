/*
 * Carries packets between simulated clients and servers through one shared state, with no threads
 * or sockets. Sending works out an arrival time from the link's conditions and files the packet in
 * the pipe for its direction; the receiving end's Poll takes out what the clock says is due. A
 * client's link waits in the server's pending list until its connect packet arrives, then gets an
 * id and an Accept goes back. Both ends hold the state and the link by shared pointer, so either
 * may be destroyed first.
 */
#include "services/net/sim_transport.h"

#include <algorithm>
#include <map>
#include <unordered_map>
#include <vector>

namespace svc::net {

// Stretches the 64-bit seed over four words by splitting two splitmix outputs in half, so nearby
// seeds still start far apart.
XorShift128::XorShift128(uint64_t seed) {
  auto splitmix = [&seed] {
    uint64_t z = (seed += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  };
  const uint64_t a = splitmix(), b = splitmix();
  s_[0] = uint32_t(a), s_[1] = uint32_t(a >> 32), s_[2] = uint32_t(b), s_[3] = uint32_t(b >> 32);
  // An all-zero state would make Next return zero forever.
  if ((s_[0] | s_[1] | s_[2] | s_[3]) == 0) s_[0] = 1;
}

// Moves the words along by one and mixes the one that falls out with the former first word; the
// result is both the new first word and the return value.
uint32_t XorShift128::Next() {
  uint32_t t = s_[3];
  const uint32_t s = s_[0];
  s_[3] = s_[2], s_[2] = s_[1], s_[1] = s;
  t ^= t << 11;
  t ^= t >> 8;
  s_[0] = t ^ s ^ (s >> 19);
  return s_[0];
}

// Dividing by 2^32 keeps the largest draw, 4294967295, just below 1.
double XorShift128::Unit() { return Next() / 4294967296.0; }

namespace {

enum class PacketType : uint8_t { Connect, Accept, Data, Close };

struct Packet {
  PacketType type = PacketType::Data;
  Channel channel = Channel::Reliable;
  uint64_t seq = 0;  // unreliable sequence number
  std::vector<uint8_t> data;
};

// One direction of a link.
struct Pipe {
  // Keyed by arrival time, then by push order, so packets due at the same instant leave in the
  // order they were sent.
  std::multimap<std::pair<double, uint64_t>, Packet> inFlight;
  double lastReliableAt = 0;
  uint64_t nextUnreliableSeq = 1;
  // Sequence numbers start at 1, so 0 means none has been delivered yet.
  uint64_t newestUnreliable = 0;
  size_t bytesInFlight = 0;
};

}  // namespace

struct SimNetwork::State {
  Clock clock;
  XorShift128 rng;
  bool reachable = true;
  uint64_t order = 0;
  Stats stats;

  struct Link {
    LinkParams params;
    bool reachable = true;
    // Each end has its own flag. It clears when that end closes or when the other end's Close
    // packet reaches it, so the two can differ while a Close is in flight.
    bool clientOpen = true;
    bool serverOpen = true;
    Pipe toServer, toClient;
    std::string address;
    ConnId conn = 0;  // assigned when the server accepts
  };
  struct Server {
    ConnId nextConn = 1;
    std::vector<std::shared_ptr<Link>> pending;  // dialled links not yet seen by the server
    std::unordered_map<ConnId, std::shared_ptr<Link>> conns;
  };
  // Not owned: a SimServer enters itself when constructed and removes itself when destroyed.
  std::map<std::string, Server*> servers;
  // Weak, so this list does not keep a link alive after its ends are gone; lookups by name skip
  // expired entries.
  std::vector<std::weak_ptr<Link>> links;

  State(Clock c, uint64_t seed) : clock(std::move(c)), rng(seed) {}

  void Push(Link& link, Pipe& pipe, Packet p) {
    const double now = clock();
    ++stats.sent;
    if (!reachable || !link.reachable) {
      ++stats.dropped;
      return;
    }
    const LinkParams& lp = link.params;
    double at = now + lp.latency + (lp.jitter > 0 ? rng.Unit() * lp.jitter : 0.0);
    // Jitter and loss draw a random number only when they are above zero, so changing either also
    // changes which draws later packets get.
    const bool lost = lp.loss > 0 && rng.Unit() < lp.loss;
    const bool reliable = p.type != PacketType::Data || p.channel == Channel::Reliable;
    if (reliable) {
      if (lost) {
        // With a latency of 0.05, a lost packet arrives after 0.05 + 0.2 = 0.25 seconds, plus any
        // jitter.
        at += 2 * (2 * lp.latency);
        ++stats.resent;
      }
      // A late packet holds back the reliable ones behind it. If the first is due at 0.25 and the
      // next would be due at 0.06, the next also gets 0.25 and the push order keeps it second.
      at = std::max(at, pipe.lastReliableAt);
      pipe.lastReliableAt = at;
    } else {
      // Numbered before the loss check, so a lost packet leaves a gap. That does no harm, since
      // the receiver only asks for a number above the newest.
      p.seq = pipe.nextUnreliableSeq++;
      if (lost) {
        ++stats.lost;
        return;
      }
    }
    pipe.bytesInFlight += p.data.size();
    pipe.inFlight.emplace(std::make_pair(at, order++), std::move(p));
  }

  // Takes the packets due now, in delivery order; drops stale unreliable ones.
  std::vector<Packet> Due(Link& link, Pipe& pipe) {
    std::vector<Packet> out;
    const double now = clock();
    while (!pipe.inFlight.empty() && pipe.inFlight.begin()->first.first <= now) {
      Packet p = std::move(pipe.inFlight.begin()->second);
      pipe.inFlight.erase(pipe.inFlight.begin());
      pipe.bytesInFlight -= p.data.size();
      // Checked again on arrival, so a packet sent before an outage is dropped if it is taken
      // during one.
      if (!reachable || !link.reachable) {
        ++stats.dropped;
        continue;
      }
      if (p.type == PacketType::Data && p.channel == Channel::Unreliable) {
        // Jitter can let packet 3 overtake packet 2; once 3 is delivered, 2 is dropped here.
        if (p.seq <= pipe.newestUnreliable) {
          ++stats.dropped;
          continue;
        }
        pipe.newestUnreliable = p.seq;
      }
      ++stats.delivered;
      out.push_back(std::move(p));
    }
    return out;
  }
};

namespace {

using State = SimNetwork::State;

class SimClient final : public ClientTransport {
 public:
  SimClient(std::shared_ptr<State> s, std::shared_ptr<State::Link> link) : s_(std::move(s)), link_(std::move(link)) {}
  ~SimClient() override { Disconnect(); }

  bool Connect() override {
    if (started_) return false;
    started_ = true;
    auto it = s_->servers.find(link_->address);
    Packet p;
    p.type = PacketType::Connect;
    if (it != s_->servers.end()) {
      // Queued before the push, because the server finds the connect packet only by polling its
      // pending links.
      it->second->pending.push_back(link_);
      s_->Push(*link_, link_->toServer, std::move(p));
    }
    // No listener: the connect goes nowhere and the client's own time-out reports it.
    return true;
  }

  void Poll(std::vector<TransportEvent>& out) override {
    if (!link_->clientOpen) return;
    for (Packet& p : s_->Due(*link_, link_->toClient)) {
      // Packets due after a Close are discarded.
      if (!link_->clientOpen) break;
      TransportEvent e;
      switch (p.type) {
        case PacketType::Accept: e.type = TransportEvent::Type::Connected; break;
        case PacketType::Data:
          e.type = TransportEvent::Type::Received;
          e.channel = p.channel;
          e.data = std::move(p.data);
          break;
        case PacketType::Close:
          e.type = TransportEvent::Type::Disconnected;
          link_->clientOpen = false;
          break;
        case PacketType::Connect: continue;
      }
      out.push_back(std::move(e));
    }
  }

  bool Send(Channel channel, std::span<const uint8_t> bytes) override {
    // Sending is allowed from the call to Connect, before the Accept is back. Reliable data stays
    // behind the connect packet.
    if (!link_->clientOpen || !started_) return false;
    Packet p;
    p.channel = channel;
    p.data.assign(bytes.begin(), bytes.end());
    s_->Push(*link_, link_->toServer, std::move(p));
    return true;
  }

  // The Close packet travels as reliable, so it lands after the reliable data already sent. A
  // client that never started has nobody to tell and sends nothing.
  void Disconnect() override {
    if (!link_->clientOpen) return;
    link_->clientOpen = false;
    if (!started_) return;
    Packet p;
    p.type = PacketType::Close;
    s_->Push(*link_, link_->toServer, std::move(p));
  }

  // Falls only when the server polls, since that is what takes packets out of the pipe.
  size_t QueuedBytes() const override { return link_->toServer.bytesInFlight; }

 private:
  std::shared_ptr<State> s_;
  std::shared_ptr<State::Link> link_;
  bool started_ = false;
};

class SimServer final : public ServerTransport {
 public:
  SimServer(std::shared_ptr<State> s, std::string address) : s_(std::move(s)), address_(std::move(address)) {
    s_->servers[address_] = &server_;
  }
  // Sends no Close packets, so clients get no Disconnected event from this.
  ~SimServer() override {
    s_->servers.erase(address_);
    for (auto& [id, link] : server_.conns) link->serverOpen = false;
  }

  void Poll(std::vector<TransportEvent>& out) override {
    // Links whose connect packet arrived become connections; the rest wait.
    std::vector<std::shared_ptr<State::Link>> waiting;
    // Own references, because Deliver can erase from the connection map during the loop. Filled
    // before the pending links are handled, so a link accepted in this call is not polled twice.
    std::vector<std::shared_ptr<State::Link>> active;
    for (auto& [id, link] : server_.conns) active.push_back(link);
    // The hash map has no fixed order; sorting by id keeps event order, and with it the random
    // draws of any replies, repeatable.
    std::sort(active.begin(), active.end(), [](auto& a, auto& b) { return a->conn < b->conn; });
    for (auto& link : server_.pending) {
      if (!link->serverOpen) continue;
      bool connected = false;
      // Take due packets of an unaccepted link; the first is its connect.
      for (Packet& p : s_->Due(*link, link->toServer)) {
        if (p.type == PacketType::Connect && !connected) {
          connected = true;
          link->conn = server_.nextConn++;
          server_.conns[link->conn] = link;
          TransportEvent e;
          e.type = TransportEvent::Type::Connected;
          e.conn = link->conn;
          out.push_back(std::move(e));
          Packet a;
          a.type = PacketType::Accept;
          s_->Push(*link, link->toClient, std::move(a));
        } else if (connected) {
          // Data that came due in the same poll as the connect follows the Connected event at
          // once; data that overtook the connect is ignored.
          Deliver(*link, std::move(p), out);
        }
      }
      if (!connected) waiting.push_back(link);
    }
    server_.pending = std::move(waiting);
    for (auto& link : active) {
      for (Packet& p : s_->Due(*link, link->toServer)) {
        if (!link->serverOpen) break;
        Deliver(*link, std::move(p), out);
      }
    }
  }

  bool Send(ConnId conn, Channel channel, std::span<const uint8_t> bytes) override {
    auto it = server_.conns.find(conn);
    if (it == server_.conns.end() || !it->second->serverOpen) return false;
    Packet p;
    p.channel = channel;
    p.data.assign(bytes.begin(), bytes.end());
    s_->Push(*it->second, it->second->toClient, std::move(p));
    return true;
  }

  void Close(ConnId conn) override {
    auto it = server_.conns.find(conn);
    if (it == server_.conns.end()) return;
    // Keeps the link alive past the erase, which drops the map's reference.
    auto link = it->second;
    server_.conns.erase(it);
    if (!link->serverOpen) return;
    link->serverOpen = false;
    Packet p;
    p.type = PacketType::Close;
    s_->Push(*link, link->toClient, std::move(p));
  }

  size_t QueuedBytes(ConnId conn) const override {
    auto it = server_.conns.find(conn);
    return it == server_.conns.end() ? 0 : it->second->toClient.bytesInFlight;
  }

 private:
  // On a Close this erases the map's reference to the link, so the caller must hold another one
  // during the call.
  void Deliver(State::Link& link, Packet p, std::vector<TransportEvent>& out) {
    TransportEvent e;
    e.conn = link.conn;
    if (p.type == PacketType::Close) {
      e.type = TransportEvent::Type::Disconnected;
      link.serverOpen = false;
      server_.conns.erase(link.conn);
    } else if (p.type == PacketType::Data) {
      e.type = TransportEvent::Type::Received;
      e.channel = p.channel;
      e.data = std::move(p.data);
    } else {
      return;
    }
    out.push_back(std::move(e));
  }

  std::shared_ptr<State> s_;
  std::string address_;
  State::Server server_;
};

}  // namespace

SimNetwork::SimNetwork(Clock clock, uint64_t seed) : state_(std::make_shared<State>(std::move(clock), seed)) {}
SimNetwork::~SimNetwork() = default;

// An address becomes free again when the server that holds it is destroyed.
std::unique_ptr<ServerTransport> SimNetwork::Listen(const std::string& address) {
  if (state_->servers.count(address)) return nullptr;
  return std::make_unique<SimServer>(state_, address);
}

std::unique_ptr<ClientTransport> SimNetwork::Dial(const std::string& address, LinkParams params) {
  auto link = std::make_shared<State::Link>();
  link->params = std::move(params);
  link->address = address;
  state_->links.push_back(link);
  return std::make_unique<SimClient>(state_, std::move(link));
}

void SimNetwork::SetReachable(bool reachable) { state_->reachable = reachable; }

void SimNetwork::SetReachable(const std::string& linkName, bool reachable) {
  // Names need not be unique: the change reaches each live link that carries this one.
  for (auto& w : state_->links)
    if (auto l = w.lock(); l && l->params.name == linkName) l->reachable = reachable;
}

void SimNetwork::SetParams(const std::string& linkName, const LinkParams& params) {
  for (auto& w : state_->links)
    if (auto l = w.lock(); l && l->params.name == linkName) l->params = params;
}

SimNetwork::Stats SimNetwork::stats() const { return state_->stats; }

}  // namespace svc::net
