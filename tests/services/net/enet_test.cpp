// Scenarios 1-4 over ENet on 127.0.0.1 (ephemeral ports, real clock, bounded waits), and the
// server process entry.
#include <gtest/gtest.h>

#include <thread>

#include "services/net/enet_transport.h"
#include "services/net/run_room_server.h"
#include "tests/services/net/scenarios.h"

namespace nettest {
namespace {

class NetEnet : public ::testing::Test {
 protected:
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
  std::atomic<bool> stop{false};
  std::atomic<uint16_t> port{0};
  RoomServerOptions o;
  o.host = "127.0.0.1";
  o.port = 0;
  o.config = TestConfig();
  o.stop = &stop;
  o.runSeconds = 20;  // a bound in case the test fails midway
  o.onListening = [&](uint16_t p) { port = p; };
  int rc = -1;
  std::thread server([&] { rc = RunRoomServer(o); });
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
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (rec.log.size() < 2 && std::chrono::steady_clock::now() < until) c.Service();
  EXPECT_EQ(rec.log, (std::vector<std::string>{"connected", "ServerShutdown"}));
}

TEST(NetEnetProcess, ATakenPortIsReported) {
  auto first = ListenEnet("127.0.0.1", 0);
  ASSERT_NE(first, nullptr);
  RoomServerOptions o;
  o.port = first->port();
  EXPECT_EQ(RunRoomServer(o), 1);
}

}  // namespace
}  // namespace nettest
