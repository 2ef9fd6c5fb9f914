// Scenarios 1-4 over ENet on 127.0.0.1 (ephemeral ports, real clock, bounded waits), and the
// server process entry.
#include <gtest/gtest.h>

#include <enet/enet.h>
#include <malloc.h>

#include <thread>

#include "services/net/enet_transport.h"
#include "services/net/run_room_server.h"
#include "tests/services/net/scenarios.h"

namespace nettest {
namespace {

class NetEnet : public ::testing::Test {
 protected:
  // Each test gets its own world and port. A fatal failure in SetUp keeps the test body from
  // running, so the scenarios never step a world that has no server.
  void SetUp() override {
    world = std::make_unique<EnetWorld>();
    ASSERT_TRUE(world->ok()) << "cannot listen on 127.0.0.1";
  }
  std::unique_ptr<EnetWorld> world;
};

TEST_F(NetEnet, TwoClients) { ScenarioTwoClients(*world); }
TEST_F(NetEnet, ThreeClientsAtOnce) { ScenarioThreeClientsAtOnce(*world, 4); }
TEST_F(NetEnet, LateJoiner) { ScenarioLateJoiner(*world); }
TEST_F(NetEnet, MasterLeavesGracefully) { ScenarioMasterLeaves(*world, MasterExit::Graceful); }
TEST_F(NetEnet, MasterHandsOverAndIsKicked) { ScenarioMasterLeaves(*world, MasterExit::Kicked); }

TEST(NetEnetProcess, RunRoomServerServesAndStops) {
  // RunRoomServer blocks, so it runs on its own thread. The stop flag and the port cross between
  // the threads and are therefore atomic.
  std::atomic<bool> stop{false};
  std::atomic<uint16_t> port{0};
  RoomServerOptions o;
  o.host = "127.0.0.1";
  // Port 0 lets the system choose a free port; the number it picked comes back through
  // onListening.
  o.port = 0;
  o.config = TestConfig();
  o.stop = &stop;
  o.runSeconds = 20;  // a bound in case the test fails midway
  o.onListening = [&](uint16_t p) { port = p; };
  // A plain int is enough: the server thread writes it and the test reads it only after join,
  // which orders the two.
  int rc = -1;
  std::thread server([&] { rc = RunRoomServer(o); });
  // A failed ASSERT returns from the test at once, and destroying a thread that is still joinable
  // ends the process. The guard is declared after the thread, so it is destroyed first: it asks
  // the server to stop and then waits. The joinable check covers the normal path, where the test
  // has already joined.
  struct Stop {
    std::atomic<bool>& s;
    std::thread& t;
    ~Stop() {
      s = true;
      if (t.joinable()) t.join();
    }
  } guard{stop, server};
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (port == 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  ASSERT_NE(port.load(), 0);

  auto clock = [] { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); };
  Client c(clock);
  // Takes the number out of the atomic, which cannot be copied into the factory's capture.
  const uint16_t p = port;
  c.SetTransportFactory([p] { return DialEnet("127.0.0.1", p); });
  struct Rec : ClientCallbacks {
    std::vector<std::string> log;
    void OnConnected() override { log.push_back("connected"); }
    void OnDisconnected(DisconnectCause cause) override { log.push_back(DisconnectCauseName(cause)); }
  } rec;
  c.AddCallbackTarget(&rec);
  ConnectSettings s;
  s.userId = "proc";
  s.region = "jp";
  ASSERT_TRUE(c.Connect(s));
  const auto connectBy = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (rec.log.empty() && std::chrono::steady_clock::now() < connectBy) c.Service();
  ASSERT_EQ(rec.log, std::vector<std::string>{"connected"});
  // Stopping the server tells its clients why.
  stop = true;
  server.join();
  EXPECT_EQ(rc, 0);
  // The server has already returned, but the client learns of it only while Service runs, so the
  // test keeps servicing it until the second line arrives.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (rec.log.size() < 2 && std::chrono::steady_clock::now() < until) c.Service();
  EXPECT_EQ(rec.log, (std::vector<std::string>{"connected", "ServerShutdown"}));
}

size_t HeapInUse() {
  // malloc may serve a large block by mapping it directly, and such blocks are counted in hblkhd,
  // not in uordblks. Without the sum, a 30 MiB buffer could go unnoticed.
  const struct mallinfo2 m = mallinfo2();
  return m.uordblks + m.hblkhd;
}

// A 30 MiB packet from a raw ENet peer is refused by the listening host from its first fragment:
// the server never sees it and never allocates it, while the peer's later traffic still arrives.
TEST(NetEnetBounds, AHugePacketIsRefusedBeforeItIsReassembled) {
  auto server = ListenEnet("127.0.0.1", 0);
  ASSERT_NE(server, nullptr);
  // A null address makes a host that only dials out, here with one peer, two channels and no
  // bandwidth limits.
  ENetHost* host = enet_host_create(nullptr, 1, 2, 0, 0);
  ASSERT_NE(host, nullptr);
  struct HostGuard {
    ENetHost* h;
    ~HostGuard() { enet_host_destroy(h); }
  } hostGuard{host};
  ENetAddress address{};
  enet_address_set_host_ip(&address, "127.0.0.1");
  address.port = server->port();
  ENetPeer* peer = enet_host_connect(host, &address, 2, 0);
  ASSERT_NE(peer, nullptr);
  std::vector<TransportEvent> events;
  // Both ends share this thread, so each round has to service the raw host and poll the server. A
  // received packet belongs to the receiver and must be destroyed.
  auto pump = [&] {
    ENetEvent ev;
    while (enet_host_service(host, &ev, 1) > 0)
      if (ev.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(ev.packet);
    server->Poll(events);
  };
  auto pumpUntil = [&](const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done() && std::chrono::steady_clock::now() < deadline) pump();
    // Asks once more after the loop, so a condition met by the last pump before the deadline still
    // counts.
    return done();
  };
  auto received = [&](size_t size) {
    return std::any_of(events.begin(), events.end(), [&](const TransportEvent& e) {
      return e.type == TransportEvent::Type::Received && e.data.size() == size;
    });
  };
  ASSERT_TRUE(pumpUntil([&] { return peer->state == ENET_PEER_STATE_CONNECTED && !events.empty(); }));

  const size_t huge = 30 * 1024 * 1024;
  // With null data ENet allocates the packet but leaves its contents unset; only the size matters
  // here.
  ENetPacket* big = enet_packet_create(nullptr, huge, ENET_PACKET_FLAG_RELIABLE);
  ASSERT_NE(big, nullptr);
  ASSERT_EQ(enet_peer_send(peer, 0, big), 0);
  // Taken after the send, because the sender lives in the same process: its 30 MiB packet is
  // already in this figure, and later growth comes from delivery.
  const size_t heapBefore = HeapInUse();
  // Sent after the big one's first fragments, on the other channel, so its arrival shows the
  // host has already met them.
  const uint8_t marker[3] = {1, 2, 3};
  ASSERT_EQ(enet_peer_send(peer, 1, enet_packet_create(marker, sizeof marker, 0)), 0);
  ASSERT_TRUE(pumpUntil([&] { return received(sizeof marker); }));
  pump();
  const size_t heapAfter = HeapInUse();
  // The sizes are unsigned, so a heap that shrank would wrap to a huge difference; it counts as 0
  // instead. The 4 MiB leave room for small allocations while staying far below the 30 MiB a
  // reassembly buffer needs.
  EXPECT_LT(heapAfter > heapBefore ? heapAfter - heapBefore : 0, size_t(4) * 1024 * 1024) << "the host began reassembling it";
  EXPECT_FALSE(received(huge));
}

TEST(NetEnetProcess, ATakenPortIsReported) {
  // Has to stay alive until RunRoomServer returns, since it is what keeps the port taken.
  auto first = ListenEnet("127.0.0.1", 0);
  ASSERT_NE(first, nullptr);
  RoomServerOptions o;
  o.port = first->port();
  EXPECT_EQ(RunRoomServer(o), 1);
}

}  // namespace
}  // namespace nettest
