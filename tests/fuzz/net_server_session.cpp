// The room server fed by a hostile member: a room with one well-behaved client and one raw
// connection (already joined) that sends the input as a run of messages. Input: chunks of
// [header][length][bytes], header bit 0 picks the unreliable channel. Nothing may crash, and
// the well-behaved client must stay connected unless the server closed it for a reason.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/core/log.h"
#include "services/net/client.h"
#include "services/net/protocol.h"
#include "services/net/room_server.h"
#include "services/net/sim_transport.h"

namespace {

using namespace svc::net;

class Host : public ViewHost {
 public:
  bool CreateViewObject(NetView& v) override {
    v.AddObserved({[](NetStream& s) { s.Send(Value(int32_t(1))); }, [](NetStream& s, const TickInfo&) { (void)s.Receive(); }});
    v.RegisterRpc("H", {ValueKind::Int32}, [](const std::vector<Value>&, const RpcInfo&) {});
    v.RegisterRpc("S", {ValueKind::Any}, [](const std::vector<Value>&, const RpcInfo&) {});
    return v.templateName() != "Missing";
  }
  void DestroyViewObject(NetView&) override {}
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  engine::Log::SetConsoleEnabled(false);
  ManualClock clock;
  SimNetwork net(clock.clock(), 1);
  RoomServer server(RoomServerConfig{}, clock.clock(), net.Listen("s"));
  Host host;
  Client owner(clock.clock());
  owner.SetViewHost(&host);
  owner.SetTransportFactory([&] { return net.Dial("s", LinkParams{}); });
  auto step = [&] {
    clock.Advance(0.01);
    server.Service();
    owner.Service();
  };
  ConnectSettings cs;
  cs.userId = "owner";
  cs.region = "jp";
  owner.Connect(cs);
  for (int i = 0; i < 50 && owner.state() != ClientState::Connected; ++i) step();
  owner.CreateRoom("R", RoomOptions{});
  for (int i = 0; i < 50 && !owner.inRoom(); ++i) step();
  owner.Instantiate("A", {}, {});
  owner.Instantiate("B", {}, {}, true);
  if (!owner.inRoom()) std::abort();

  auto raw = net.Dial("s", LinkParams{});
  raw->Connect();
  std::vector<TransportEvent> sink;
  auto rawStep = [&] {
    step();
    sink.clear();
    raw->Poll(sink);
  };
  rawStep();
  rawStep();
  msg::Hello h;
  h.appId = "parkparty";
  h.userId = "raw";
  raw->Send(Channel::Reliable, Encode(ClientMessage(h)));
  msg::EnterRegion e;
  e.code = "jp";
  raw->Send(Channel::Reliable, Encode(ClientMessage(e)));
  msg::JoinRoom j;
  j.name = "R";
  raw->Send(Channel::Reliable, Encode(ClientMessage(j)));
  for (int i = 0; i < 5; ++i) rawStep();

  size_t pos = 0;
  while (pos + 2 <= size) {
    const uint8_t header = data[pos];
    const size_t len = std::min<size_t>(data[pos + 1], size - pos - 2);
    pos += 2;
    const std::vector<uint8_t> bytes(data + pos, data + pos + len);
    pos += len;
    raw->Send(header & 1 ? Channel::Unreliable : Channel::Reliable, bytes);
    rawStep();
  }
  for (int i = 0; i < 20; ++i) rawStep();
  // The owner's room survives whatever the other member sent (it may have been kicked only by
  // a master, and the raw member is not one).
  if (owner.state() == ClientState::Disconnected) std::abort();
  return 0;
}
