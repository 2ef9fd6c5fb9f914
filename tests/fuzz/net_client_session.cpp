// The client fed by a hostile server: after a scripted handshake and room join, the input is
// a run of server messages: chunks of [header][length][bytes]; header bit 0 picks the
// unreliable channel, bit 1 toggles dispatch, bit 2 makes the client call back into the room.
// Nothing may crash.
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <vector>

#include "engine/core/log.h"
#include "services/net/client.h"
#include "services/net/protocol.h"

namespace {

using namespace svc::net;

// Stands in for the network under the client. Whatever the harness puts in the shared queue
// arrives at the next Poll in push order, and everything the client sends is accepted and dropped,
// so the input alone decides what the server says.
class Inject : public ClientTransport {
 public:
  explicit Inject(std::deque<TransportEvent>& q) : q_(q) {}
  bool Connect() override {
    TransportEvent e;
    e.type = TransportEvent::Type::Connected;
    q_.push_back(e);
    return true;
  }
  void Poll(std::vector<TransportEvent>& out) override {
    while (!q_.empty()) out.push_back(std::move(q_.front())), q_.pop_front();
  }
  bool Send(Channel, std::span<const uint8_t>) override { return true; }
  void Disconnect() override {}
  size_t QueuedBytes() const override { return 0; }

 private:
  std::deque<TransportEvent>& q_;
};

class Host : public ViewHost {
 public:
  // The "Missing" template makes creation fail after the observer and RPC are already registered,
  // so both outcomes can be reached from the input.
  bool CreateViewObject(NetView& v) override {
    v.AddObserved({[](NetStream& s) { s.Send(Value(int32_t(1))); }, [](NetStream& s, const TickInfo&) { (void)s.Receive(); }});
    v.RegisterRpc("H", {ValueKind::Int32}, [](const std::vector<Value>&, const RpcInfo&) {});
    v.AddPreDestroyHook([](NetView&) {});
    return v.templateName() != "Missing";
  }
  void DestroyViewObject(NetView&) override {}
};

void Push(std::deque<TransportEvent>& q, const ServerMessage& m, Channel ch = Channel::Reliable) {
  TransportEvent e;
  e.channel = ch;
  e.data = Encode(m);
  q.push_back(std::move(e));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  engine::Log::SetConsoleEnabled(false);
  ManualClock clock;
  // Declared before the client because Inject holds a reference to it, and locals are destroyed in
  // reverse order.
  std::deque<TransportEvent> q;
  Host host;
  Client c(clock.clock());
  c.SetViewHost(&host);
  c.SetTransportFactory([&] { return std::make_unique<Inject>(q); });
  ConnectSettings cs;
  cs.userId = "me";
  cs.region = "jp";
  c.Connect(cs);
  c.Service();
  msg::Welcome w;
  w.regions = {"jp"};
  Push(q, w);
  msg::RegionEntered re;
  re.code = "jp";
  Push(q, re);
  c.Service();
  c.CreateRoom("R", RoomOptions{});
  msg::RoomJoined rj;
  rj.created = true;
  // The client under test is both actor 1 and the master; actor 2 exists only in this list.
  rj.yourActor = 1;
  rj.room.name = "R";
  rj.room.master = 1;
  rj.players = {{1, "me", {}}, {2, "other", {}}};
  Push(q, rj);
  c.Service();
  c.Instantiate("A", {}, {});

  size_t pos = 0;
  while (pos + 2 <= size) {
    const uint8_t header = data[pos];
    // The loop condition keeps the subtraction from wrapping. With the 5 bytes 01 FF AA BB CC, len
    // is min(255, 3) = 3, the message goes out unreliable, and pos ends at 5. A lone trailing byte
    // is ignored.
    const size_t len = std::min<size_t>(data[pos + 1], size - pos - 2);
    pos += 2;
    TransportEvent e;
    e.channel = header & 1 ? Channel::Unreliable : Channel::Reliable;
    e.data.assign(data + pos, data + pos + len);
    pos += len;
    q.push_back(std::move(e));
    if (header & 2) c.setDispatchRunning(!c.dispatchRunning());
    // Runs before this chunk's message is serviced, so it acts on the state earlier chunks left;
    // one of them may have ended the room.
    if (header & 4 && c.inRoom()) {
      for (NetView* v : c.views()) c.Rpc(v->id(), "H", RpcTarget::All, {Value(int32_t(1))});
      c.SetRoomProperties({{"k", Value(int32_t(1))}});
    }
    clock.Advance(0.02);
    c.Service();
  }
  // An odd number of toggles leaves dispatch off, so it is switched on for the closing passes.
  c.setDispatchRunning(true);
  c.Service();
  c.Disconnect();
  c.Service();
  if (c.state() != ClientState::Disconnected) std::abort();
  return 0;
}
