// Room relay against a bare ENet relay, side by side in one run, on 127.0.0.1.
//
// 30 clients in one room; each controls a view ticking a 48-byte stream at 20 Hz (reliable
// mode), makes 2 calls and 1 room-property write a second. The same traffic (the same encoded
// packets) then goes through a bare relay that forwards every packet undecoded to everyone
// else. Each server runs on its own thread, so its CPU time is its thread's. Reported: relayed
// messages/s, server CPU per relayed message, p50/p99 send-to-read latency (and what the room
// server adds over the bare relay), bytes per client per second, memory, reliable losses.
// Figures and what moves them: README.md beside this file.
#include <benchmark/benchmark.h>
#include <enet/enet.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/log.h"
#include "services/net/client.h"
#include "services/net/enet_transport.h"
#include "services/net/protocol.h"
#include "services/net/room_server.h"
#include "services/net/run_room_server.h"

namespace {

using namespace svc::net;

// Each send fans out to the rest of the room, so 30 clients at 20 ticks a second make 30 * 20 * 29
// = 17400 relayed ticks a second. Calls add 30 * 2 * 29 = 1740, and property writes 30 * 30 = 900
// with the echo.
constexpr int kClients = 30;
constexpr double kWarmup = 0.5;
constexpr double kMeasure = 3.0;
constexpr double kDrain = 0.5;

// Seconds on the steady clock. Senders and receivers share one process, so a stamp written by one
// client can be subtracted from another client's reading without any clock offset.
double Now() { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); }

// CPU time of the calling thread only, so a server's figure has to be taken on the server's own
// thread. Called from the main thread it would give the clients' cost instead.
int64_t ThreadCpuNs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Finds the first status line that starts with `field` and lets atol skip the blanks and stop at
// the unit. The figure covers the whole process, clients and server together, and is 0 when no
// line matches.
long RssKiB(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field));
  return 0;
}

// The stream every view writes: a count byte, the send time (double) and nine floats, whose
// first is 1 while the run is being counted: 1 + 9 + 38 = 48 bytes.
std::vector<Value> TickStream(double time, bool counted) {
  std::vector<float> f(9, 0.5f);
  // The flag travels inside the tick, so a reader judges a tick by when it was sent and not by
  // when it arrived. Ticks in flight when counting starts or stops therefore land on the right
  // side.
  f[0] = counted ? 1.0f : 0.0f;
  return {Value(time), Value(std::move(f))};
}

// Bytes of the encoded messages as they pass the transport interface. ENet's own headers,
// acknowledgements and resends are not in them.
struct Traffic {
  uint64_t bytesIn = 0, bytesOut = 0;
};

// Counts bytes, and stamps each outgoing tick with the moment it is handed to ENet, so the
// latency measured is the relay's and the receiver's, not the sender's pacing.
class Counting final : public ClientTransport {
 public:
  Counting(std::unique_ptr<ClientTransport> inner, Traffic& t) : inner_(std::move(inner)), t_(t) {}
  bool Connect() override { return inner_->Connect(); }
  void Poll(std::vector<TransportEvent>& out) override {
    // The caller's list may already hold events, so only those appended by this call are added to
    // the byte count.
    const size_t from = out.size();
    inner_->Poll(out);
    for (size_t i = from; i < out.size(); ++i) t_.bytesIn += out[i].data.size();
  }
  bool Send(Channel ch, std::span<const uint8_t> bytes) override {
    t_.bytesOut += bytes.size();
    // Decoding a message on its way out is work on the clients' thread, so it does not enter the
    // server's CPU figure. Anything but a tick with exactly one stream of two values goes out with
    // its bytes untouched.
    auto m = DecodeClientMessage(bytes);
    if (m && std::holds_alternative<msg::Tick>(*m)) {
      auto& tick = std::get<msg::Tick>(*m);
      if (auto streams = DecodeStreams(tick.payload); streams && streams->size() == 1 && streams->at(0).size() == 2) {
        // The old flag is carried over into the restamped stream. Taking the current counting
        // state here instead could disagree with ticksSent, which was raised when the tick was
        // first written.
        const bool counted = streams->at(0)[1].floatArray() && streams->at(0)[1].floatArray()->at(0) == 1.0f;
        tick.payload = EncodeStreams({TickStream(Now(), counted)});
        return inner_->Send(ch, Encode(*m));
      }
    }
    return inner_->Send(ch, bytes);
  }
  void Disconnect() override { inner_->Disconnect(); }
  size_t QueuedBytes() const override { return inner_->QueuedBytes(); }
  void Flush() override { inner_->Flush(); }

 private:
  std::unique_ptr<ClientTransport> inner_;
  Traffic& t_;
};

// One tally is shared by all clients of a phase. It needs no lock because every client is serviced
// on the main thread, and the server threads never touch it.
struct Tally {
  std::vector<double> latencies;
  uint64_t ticksSent = 0, ticksRead = 0;
  uint64_t callsSent = 0, callsRead = 0;
  uint64_t propsSent = 0, propsRead = 0;
  bool counting = false;
};

// A phase fills this in as it goes and sets `ok` last, so each early return hands back a result
// the benchmark refuses to print.
struct PhaseResult {
  const char* name = "";
  double seconds = 0;
  uint64_t relayed = 0;
  int64_t cpuNs = 0;
  std::vector<double> latencies;
  uint64_t bytesPerClient = 0;
  long rssKiB = 0;
  uint64_t reliableLost = 0;
  double loopUs = 0;  // one pass over every client, on the clients' thread
  bool ok = false;

  double perSecond() const { return relayed / seconds; }
  double cpuPerMsgNs() const { return relayed ? double(cpuNs) / relayed : 0; }
  // Sorts a copy and picks by rank, in microseconds. With 4 samples p = 0.5 gives index 2, and p =
  // 1.0 would give 4, which the clamp brings back to 3. No samples give 0.
  double Pct(double p) const {
    if (latencies.empty()) return 0;
    auto v = latencies;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * v.size()))] * 1e6;
  }
};

// A server on its own thread; the main thread reads its counters through atomics.
struct ServerThread {
  std::thread thread;
  std::atomic<bool> stop{false};
  // Stays 0 until the server listens, which doubles as the signal for the main thread. The system
  // never hands out 0 as a bound port, so the two meanings cannot mix.
  std::atomic<uint16_t> port{0};
  std::atomic<int64_t> cpuNs{0};
  std::atomic<uint64_t> relayed{0};
  // Stopping and joining here lets a phase return early at any point. The phases declare this
  // object before their clients, so the clients are destroyed first, while the server still runs.
  ~ServerThread() {
    stop = true;
    if (thread.joinable()) thread.join();
  }
  // A server thread that fails to open its socket returns with the port still 0, so that failure
  // shows up as false after the full 5 seconds.
  bool WaitListening() {
    const double until = Now() + 5;
    while (port == 0 && Now() < until) std::this_thread::yield();
    return port != 0;
  }
};

void RunRoomServerThread(ServerThread& st) {
  auto t = ListenEnet("127.0.0.1", 0, 64);
  if (!t) return;
  // The port and the raw pointer are taken before the transport is moved into the server. The
  // pointer stays usable in the loop because the server owns the transport and outlives the loop.
  const uint16_t port = t->port();
  EnetServerTransport* raw = t.get();
  RoomServerConfig cfg;
  cfg.regions = {{"jp", 0.0}};
  RoomServer server(cfg, Now, std::move(t));
  // Published only once the server object exists, since the main thread starts dialling as soon as
  // it sees a port.
  st.port = port;
  while (!st.stop) {
    // As the server process does: sleep in the socket wait until input or a timer, never spin.
    raw->SetWaitMs(static_cast<uint32_t>(std::ceil(std::min(server.SecondsUntilTimers(), 0.1) * 1000.0)));
    server.Service();
    // Both figures are published after every pass, so the main thread's snapshots lag by at most
    // one pass. That is small against the 3 seconds measured.
    st.relayed = server.stats().messagesOut;
    st.cpuNs = ThreadCpuNs();
  }
}

// Forwards each packet as received, to every other peer, on its channel, without looking at it.
void RunBareRelayThread(ServerThread& st) {
  ENetAddress a{};
  enet_address_set_host_ip(&a, "127.0.0.1");
  a.port = 0;
  // Room for 64 peers on two channels, with no bandwidth limit in either direction, so ENet does
  // not throttle the relay.
  ENetHost* host = enet_host_create(&a, 64, 2, 0, 0);
  if (!host) return;
  ENetAddress bound{};
  // Binding to port 0 lets the system choose, so the real port has to be read back from the
  // socket.
  enet_socket_get_address(host->socket, &bound);
  std::vector<ENetPeer*> peers;
  uint64_t relayed = 0;
  st.port = bound.port;
  ENetEvent ev;
  while (!st.stop) {
    // The same loop shape as the room server's transport: one receive, then the queued events.
    for (int got = enet_host_service(host, &ev, 1); got > 0; got = enet_host_check_events(host, &ev)) {
      if (ev.type == ENET_EVENT_TYPE_CONNECT) {
        peers.push_back(ev.peer);
      } else if (ev.type == ENET_EVENT_TYPE_DISCONNECT) {
        std::erase(peers, ev.peer);
      } else if (ev.type == ENET_EVENT_TYPE_RECEIVE) {
        // One packet object is queued to all receivers without copying, as ENet counts the
        // references. Each accepted send counts as one relayed message, so a tick from one of 30
        // peers adds 29.
        for (ENetPeer* p : peers)
          if (p != ev.peer && enet_peer_send(p, ev.channelID, ev.packet) == 0) ++relayed;
        // ENet frees a packet after its last queued send. If no peer took it, as with a lone
        // client, nothing holds it and it has to be freed here.
        if (ev.packet->referenceCount == 0) enet_packet_destroy(ev.packet);
      }
    }
    // Sends what was just queued. Without it the packets would wait for the next service call and
    // the wait would show up as relay latency.
    enet_host_flush(host);
    st.relayed = relayed;
    st.cpuNs = ThreadCpuNs();
  }
  enet_host_destroy(host);
}

// The condition is tested before the clock, so one that came true during the last pump still
// counts even if that pump ran past the timeout.
bool PumpUntil(const std::function<void()>& pump, const std::function<bool()>& done, double timeout) {
  const double until = Now() + timeout;
  while (!done()) {
    if (Now() > until) return false;
    pump();
  }
  return true;
}

// ---- the room server phase ----

class BenchPeer : public ClientCallbacks, public ViewHost {
 public:
  BenchPeer(Tally& t) : tally(t), client(Now) {}
  // Runs for the client's own view and for those of the others. Both callbacks are attached to
  // each view, and `mine` keeps a client from writing, and counting as sent, a stream it does not
  // own.
  bool CreateViewObject(NetView& v) override {
    const bool mine = v.ownerActor() == client.localActor();
    v.AddObserved({[this, mine](NetStream& s) {
                     if (!mine) return;
                     for (auto& x : TickStream(Now(), tally.counting)) s.Send(std::move(x));
                     if (tally.counting) ++tally.ticksSent;
                   },
                   [this](NetStream& s, const TickInfo&) {
                     // Values come out in the order TickStream wrote them, time first and floats
                     // second. Swapping the two reads would make every tick fail the type check
                     // and count as lost.
                     auto t = s.Receive();
                     auto f = s.Receive();
                     if (!t || !f || !t->AsDouble() || !f->floatArray()) return;
                     if (f->floatArray()->at(0) == 1.0f) {
                       ++tally.ticksRead;
                       tally.latencies.push_back(Now() - *t->AsDouble());
                     }
                   }});
    v.RegisterRpc("Call", {ValueKind::Int32, ValueKind::String}, [this](const std::vector<Value>& args, const RpcInfo&) {
      if (args[0].AsInt32() == 1) ++tally.callsRead;
    });
    return true;
  }
  void DestroyViewObject(NetView&) override {}
  // The writer gets its own change back as well, which is why the loss sum in RoomPhase multiplies
  // property writes by 30 and not by 29.
  void OnRoomPropertiesChanged(const PropertyList& changed, int32_t) override {
    for (const auto& [k, v] : changed)
      if (v.AsInt32() == 1) ++tally.propsRead;
  }

  Tally& tally;
  Client client;
  Traffic traffic;
  ViewId view;
};

// Brings up the server, connects the clients, fills the room and creates one view per client, then
// warms up, measures and drains. Each stage waits until all clients have reached it, because the
// loss sum assumes that every send has its full set of receivers.
PhaseResult RoomPhase() {
  PhaseResult r;
  r.name = "room server";
  ServerThread st;
  st.thread = std::thread(RunRoomServerThread, std::ref(st));
  if (!st.WaitListening()) return r;
  const uint16_t port = st.port;
  Tally tally;
  std::vector<std::unique_ptr<BenchPeer>> peers;
  auto pump = [&] {
    for (auto& p : peers) p->client.Service();
  };
  // A client paces its sends from the moment it connects, and its ticks from the moment it
  // joins. Real clients start apart; so do these, spread over the 50 ms tick period as the bare
  // phase spreads its senders, so the traffic is the same shape rather than one burst.
  const double connectStart = Now();
  for (int i = 0; i < kClients; ++i) {
    while (Now() < connectStart + 0.05 * i / kClients) pump();
    // Each peer lives on the heap because its address is kept by the transport factory, the view
    // host and the callback list. It has to stay put while the vector grows.
    auto p = std::make_unique<BenchPeer>(tally);
    BenchPeer* raw = p.get();
    p->client.SetTransportFactory([raw, port] { return std::make_unique<Counting>(DialEnet("127.0.0.1", port), raw->traffic); });
    p->client.SetViewHost(p.get());
    p->client.AddCallbackTarget(p.get());
    p->client.setSendRate(60);
    ConnectSettings s;
    s.userId = "bench" + std::to_string(i);
    s.region = "jp";
    p->client.Connect(s);
    peers.push_back(std::move(p));
  }
  // Turns a test of one peer into the argument-free test PumpUntil wants. The test is copied in,
  // since the returned lambda outlives this call, while `peers` is read afresh each time.
  auto all = [&](auto pred) {
    return [&, pred] {
      for (auto& p : peers)
        if (!pred(*p)) return false;
      return true;
    };
  };
  if (!PumpUntil(pump, all([](BenchPeer& p) { return p.client.state() == ClientState::Connected; }), 10)) return r;
  RoomOptions o;
  o.maxPlayers = kClients;
  // The others join by name, so the room has to exist and hold its creator before the first
  // JoinRoom goes out.
  peers[0]->client.CreateRoom("Bench", o);
  if (!PumpUntil(pump, [&] { return peers[0]->client.inRoom(); }, 5)) return r;
  const double joinStart = Now();
  for (int i = 1; i < kClients; ++i) {
    BenchPeer& p = *peers[i];
    p.client.JoinRoom("Bench");
    if (!PumpUntil(pump, [&] { return p.client.inRoom(); }, 5)) return r;
    // Join i is held back to its share of the 50 ms tick period, so client 15 waits until 25 ms. A
    // join that took longer than its slot goes on at once.
    const double slot = joinStart + 0.05 * i / kClients;
    while (Now() < slot) pump();
  }
  if (!PumpUntil(pump, all([](BenchPeer& p) { return p.client.players().size() == size_t(kClients); }), 10)) return r;
  for (auto& p : peers) p->view = p->client.Instantiate("Bench", {}, {})->id();
  // Ticks for a view a client has not created yet could not be read there, so measuring waits
  // until all 30 clients hold all 30 views.
  if (!PumpUntil(pump, all([](BenchPeer& p) { return p.client.views().size() == size_t(kClients); }), 10)) return r;

  const double warmEnd = Now() + kWarmup;
  while (Now() < warmEnd) pump();
  // From here ticks carry the flag and are tallied. The snapshots below are subtracted at the end,
  // so connecting, joining and warming up do not enter the figures.
  tally.counting = true;
  const uint64_t relayed0 = st.relayed;
  const int64_t cpu0 = st.cpuNs;
  uint64_t bytes0 = 0;
  for (auto& p : peers) bytes0 += p->traffic.bytesIn + p->traffic.bytesOut;
  const double start = Now();
  std::vector<double> nextCall(kClients), nextProp(kClients);
  // Calls are spread over half a second and property writes over a whole one: client 15 makes its
  // first call 0.25 s in and its first write 0.5 s in.
  for (int i = 0; i < kClients; ++i) nextCall[i] = start + 0.5 * i / kClients, nextProp[i] = start + 1.0 * i / kClients;
  uint64_t passes = 0;
  while (Now() - start < kMeasure) {
    ++passes;
    const double now = Now();
    for (int i = 0; i < kClients; ++i) {
      BenchPeer& p = *peers[i];
      if (now >= nextCall[i]) {
        // The period is added to the due time and not to `now`, so a late pass delays one call
        // without lowering the rate. Each client makes about 6 calls in 3 seconds.
        nextCall[i] += 0.5;
        p.client.Rpc(p.view, "Call", RpcTarget::Others, {Value(int32_t(1)), Value("go")});
        ++tally.callsSent;
      }
      if (now >= nextProp[i]) {
        nextProp[i] += 1.0;
        // Each client writes a key of its own, so no two clients' writes touch the same property.
        p.client.SetRoomProperties({{"p" + std::to_string(i), Value(int32_t(1))}});
        ++tally.propsSent;
      }
    }
    pump();
  }
  // The real length is used for the rates, since the last pass can run a little past kMeasure.
  r.seconds = Now() - start;
  r.loopUs = r.seconds * 1e6 / std::max<uint64_t>(passes, 1);
  r.relayed = st.relayed - relayed0;
  r.cpuNs = st.cpuNs - cpu0;
  uint64_t bytes1 = 0;
  for (auto& p : peers) bytes1 += p->traffic.bytesIn + p->traffic.bytesOut;
  r.bytesPerClient = static_cast<uint64_t>((bytes1 - bytes0) / r.seconds / kClients);
  // Cleared before the drain, so new ticks go out unflagged and are ignored, while flagged ones
  // still on their way are read and not taken for losses.
  tally.counting = false;
  const double drainEnd = Now() + kDrain;
  while (Now() < drainEnd) pump();
  r.rssKiB = RssKiB("VmRSS:");
  // One tick, one call and one write should give 29 + 29 + 30 = 88 reads. The difference is
  // clamped at 0 because the counters are unsigned and would wrap if more arrived than expected.
  const uint64_t expected = tally.ticksSent * (kClients - 1) + tally.callsSent * (kClients - 1) + tally.propsSent * kClients;
  const uint64_t got = tally.ticksRead + tally.callsRead + tally.propsRead;
  r.reliableLost = expected > got ? expected - got : 0;
  r.latencies = std::move(tally.latencies);
  for (auto& p : peers) p->client.Disconnect();
  pump();
  r.ok = true;
  return r;
}

// ---- the bare relay phase: the same encoded packets, straight through ENet ----

PhaseResult BarePhase() {
  // Plays the clients' part by hand, without the Client class: it connects bare transports, builds
  // the same kinds of message on the same schedule and decodes what comes back. The same tally and
  // transport wrapper keep the two results comparable.
  PhaseResult r;
  r.name = "bare relay";
  ServerThread st;
  st.thread = std::thread(RunBareRelayThread, std::ref(st));
  if (!st.WaitListening()) return r;
  struct Bare {
    std::unique_ptr<ClientTransport> t;
    Traffic traffic;
    bool up = false;
    ViewId view;
    uint32_t tickNo = 0;
  };
  std::vector<std::unique_ptr<Bare>> peers;
  for (int i = 0; i < kClients; ++i) {
    auto b = std::make_unique<Bare>();
    b->t = std::make_unique<Counting>(DialEnet("127.0.0.1", st.port), b->traffic);
    b->t->Connect();
    b->view = ViewId{i + 1, 1};
    peers.push_back(std::move(b));
  }
  Tally tally;
  std::vector<TransportEvent> events;
  auto pump = [&] {
    for (auto& b : peers) {
      events.clear();
      b->t->Poll(events);
      for (auto& e : events) {
        if (e.type == TransportEvent::Type::Connected) b->up = true;
        if (e.type != TransportEvent::Type::Received) continue;
        // The receiver does decode: the comparison is about the relay in the middle.
        auto m = DecodeClientMessage(e.data);
        if (!m) continue;
        if (auto* t = std::get_if<msg::Tick>(&*m)) {
          auto s = DecodeStreams(t->payload);
          if (s && s->size() == 1 && s->at(0).size() == 2 && s->at(0)[1].floatArray()->at(0) == 1.0f) {
            ++tally.ticksRead;
            tally.latencies.push_back(Now() - *s->at(0)[0].AsDouble());
          }
        } else if (auto* c = std::get_if<msg::Rpc>(&*m)) {
          if (c->args.size() == 2 && c->args[0].AsInt32() == 1) ++tally.callsRead;
        } else if (auto* p = std::get_if<msg::SetRoomProps>(&*m)) {
          // The relay passes a write on as the sender's own message, so it arrives in the form a
          // client sends and not as a server's change notice.
          if (!p->props.empty() && p->props[0].second.AsInt32() == 1) ++tally.propsRead;
        }
      }
      b->t->Flush();
    }
  };
  if (!PumpUntil(pump, [&] {
        for (auto& b : peers)
          if (!b->up) return false;
        return true;
      }, 10))
    return r;
  // Let every peer's connect settle on the relay before traffic starts.
  const double settle = Now() + 0.2;
  while (Now() < settle) pump();

  auto sendTick = [&](Bare& b) {
    msg::Tick t;
    t.view = b.view;
    t.tickNo = ++b.tickNo;
    t.stamp = 0;
    t.payload = EncodeStreams({TickStream(Now(), tally.counting)});
    b.t->Send(Channel::Reliable, Encode(ClientMessage(t)));
    if (tally.counting) ++tally.ticksSent;
  };
  const double warmStart = Now();
  std::vector<double> nextTick(kClients), nextCall(kClients), nextProp(kClients);
  for (int i = 0; i < kClients; ++i) nextTick[i] = warmStart + 0.05 * i / kClients;
  double start = 0;
  uint64_t relayed0 = 0, bytes0 = 0;
  int64_t cpu0 = 0;
  uint64_t passes = 0;
  // One loop serves warmup and measurement. The first pass after kWarmup takes the snapshots and
  // sets the call and write schedules, and only passes from then on are counted.
  for (;;) {
    const double now = Now();
    if (tally.counting) ++passes;
    if (!tally.counting && now - warmStart >= kWarmup) {
      tally.counting = true;
      start = now;
      relayed0 = st.relayed;
      cpu0 = st.cpuNs;
      for (auto& b : peers) bytes0 += b->traffic.bytesIn + b->traffic.bytesOut;
      for (int i = 0; i < kClients; ++i) nextCall[i] = start + 0.5 * i / kClients, nextProp[i] = start + 1.0 * i / kClients;
    }
    if (tally.counting && now - start >= kMeasure) break;
    for (int i = 0; i < kClients; ++i) {
      Bare& b = *peers[i];
      if (now >= nextTick[i]) {
        nextTick[i] += 0.05;
        // After a stall longer than a period the schedule restarts from `now` and does not send a
        // burst to catch up. Due at 1.00 and reached at 1.12, the next tick would be 1.05, which
        // has passed, so it becomes 1.17.
        if (nextTick[i] <= now) nextTick[i] = now + 0.05;
        sendTick(b);
      }
      if (!tally.counting) continue;
      if (now >= nextCall[i]) {
        nextCall[i] += 0.5;
        msg::Rpc c;
        c.view = b.view;
        c.method = "Call";
        c.target = RpcTarget::Others;
        c.args = {Value(int32_t(1)), Value("go")};
        b.t->Send(Channel::Reliable, Encode(ClientMessage(c)));
        ++tally.callsSent;
      }
      if (now >= nextProp[i]) {
        nextProp[i] += 1.0;
        msg::SetRoomProps p;
        p.props = {{"p" + std::to_string(i), Value(int32_t(1))}};
        b.t->Send(Channel::Reliable, Encode(ClientMessage(p)));
        ++tally.propsSent;
      }
    }
    pump();
  }
  r.seconds = Now() - start;
  r.loopUs = r.seconds * 1e6 / std::max<uint64_t>(passes, 1);
  r.relayed = st.relayed - relayed0;
  r.cpuNs = st.cpuNs - cpu0;
  uint64_t bytes1 = 0;
  for (auto& b : peers) bytes1 += b->traffic.bytesIn + b->traffic.bytesOut;
  r.bytesPerClient = static_cast<uint64_t>((bytes1 - bytes0) / r.seconds / kClients);
  tally.counting = false;
  const double drainEnd = Now() + kDrain;
  while (Now() < drainEnd) pump();
  r.rssKiB = RssKiB("VmRSS:");
  // A bare relay has no echo: a property write reaches the 29 others.
  const uint64_t expected = (tally.ticksSent + tally.callsSent + tally.propsSent) * (kClients - 1);
  const uint64_t got = tally.ticksRead + tally.callsRead + tally.propsRead;
  r.reliableLost = expected > got ? expected - got : 0;
  r.latencies = std::move(tally.latencies);
  for (auto& b : peers) b->t->Disconnect();
  r.ok = true;
  return r;
}

void Print(const PhaseResult& r) {
  std::printf("  %-12s %9.0f msg/s  %7.0f ns CPU/msg  p50 %7.1f us  p99 %7.1f us  %7llu B/client/s  RSS %6ld KiB  reliable lost %llu  client pass %.0f us\n",
              r.name, r.perSecond(), r.cpuPerMsgNs(), r.Pct(0.50), r.Pct(0.99), (unsigned long long)r.bytesPerClient, r.rssKiB,
              (unsigned long long)r.reliableLost, r.loopUs);
}

void BM_RoomRelayVsBareRelay(benchmark::State& state) {
  engine::Log::SetConsoleEnabled(false);
  if (enet_initialize() != 0) {
    state.SkipWithError("ENet does not initialise");
    return;
  }
  // The phases run one after the other, so the two servers never compete for the processor. Each
  // phase has stopped its server thread by the time it returns.
  for (auto _ : state) {
    PhaseResult bare = BarePhase();
    PhaseResult room = RoomPhase();
    if (!bare.ok || !room.ok) {
      state.SkipWithError("a phase did not come up on 127.0.0.1");
      return;
    }
    std::printf("\nnet_relay: %d clients, one room, 48-byte ticks at 20 Hz, 2 calls and 1 property write a second\n", kClients);
    Print(bare);
    Print(room);
    const double cpuRatio = bare.cpuPerMsgNs() > 0 ? room.cpuPerMsgNs() / bare.cpuPerMsgNs() : 0;
    const double addedP50 = room.Pct(0.50) - bare.Pct(0.50), addedP99 = room.Pct(0.99) - bare.Pct(0.99);
    std::printf("  ratio: CPU/msg %.2fx the bare relay (goal <= 2x); added latency p50 %+.1f us, p99 %+.1f us (goal p99 within 1000 us)\n\n",
                cpuRatio, addedP50, addedP99);
    state.counters["room_msgs_per_s"] = room.perSecond();
    state.counters["bare_msgs_per_s"] = bare.perSecond();
    state.counters["room_cpu_ns_per_msg"] = room.cpuPerMsgNs();
    state.counters["bare_cpu_ns_per_msg"] = bare.cpuPerMsgNs();
    state.counters["cpu_ratio"] = cpuRatio;
    state.counters["room_p99_us"] = room.Pct(0.99);
    state.counters["bare_p99_us"] = bare.Pct(0.99);
    state.counters["added_p99_us"] = addedP99;
    state.counters["room_bytes_per_client_s"] = double(room.bytesPerClient);
    state.counters["room_reliable_lost"] = double(room.reliableLost);
    state.counters["rss_kib"] = double(room.rssKiB);
  }
}

// One iteration is already a run of several seconds with its own averaging. Real time is used
// because much of the work happens on server threads, which the main thread's CPU clock does not
// see.
BENCHMARK(BM_RoomRelayVsBareRelay)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// The server process with one connected client and no traffic: the CPU its thread takes while
// it waits on the host for input and its own timers.
void BM_IdleRoomServer(benchmark::State& state) {
  engine::Log::SetConsoleEnabled(false);
  constexpr double kSeconds = 5.0;
  for (auto _ : state) {
    std::atomic<uint16_t> port{0};
    std::atomic<int64_t> cpuNs{0};
    RoomServerOptions o;
    o.config.regions = {{"jp", 0.0}};
    o.runSeconds = kSeconds;
    o.onListening = [&](uint16_t p) { port = p; };
    std::thread server([&] {
      RunRoomServer(o);
      // Taken on the server's thread after its run ends. The value also tells the main thread to
      // leave its loop, which waits for it to become non-zero.
      cpuNs = ThreadCpuNs();
    });
    const double until = Now() + 5;
    while (port == 0 && Now() < until) std::this_thread::yield();
    Client client(Now);
    const uint16_t p = port;
    client.SetTransportFactory([p] { return DialEnet("127.0.0.1", p); });
    ConnectSettings cs;
    cs.userId = "idle";
    cs.region = "jp";
    client.Connect(cs);
    // Servicing the client keeps its connection alive while the server idles, and the 10 ms sleep
    // keeps this thread from spinning beside the one being measured.
    while (cpuNs == 0) {
      client.Service();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    server.join();
    // CPU seconds over wall seconds: 50 ms of CPU in the 5 s run is 0.01, printed as 1.00%.
    const double share = double(cpuNs.load()) / 1e9 / kSeconds;
    std::printf("\nidle room server (one connected client, %.0f s): %.2f%% of a core\n\n", kSeconds, share * 100);
    state.counters["idle_cpu_share"] = share;
  }
}

BENCHMARK(BM_IdleRoomServer)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
