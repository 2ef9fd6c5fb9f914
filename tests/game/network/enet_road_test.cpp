// The remote road: a room server over ENet on 127.0.0.1, the game client pointed at it with
// serverSettings().server ("--net HOST:PORT"). Bounded in wall time; nothing sleeps.
#include <gtest/gtest.h>

#include <chrono>

#include "services/net/room_server.h"
#include "tests/game/network/net_test_support.h"

namespace netgame {
namespace {

class EnetRoadTest : public NetTest {};

TEST_F(EnetRoadTest, ConnectsCreatesAndLeavesOverLoopback) {
  auto server = StartEnetServer();
  if (!server) GTEST_SKIP() << "cannot bind a loopback UDP port here";
  GameClient& a = NewClient("ua");

  // Real packets take real time: step frames until it holds, for at most 5 s of wall time.
  auto until = [&](const std::function<bool()>& pred) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!pred()) {
      if (std::chrono::steady_clock::now() > end) return false;
      rt->Step();
    }
    return true;
  };
  a->Connect("jp");
  ASSERT_TRUE(until([&] { return a.Saw(Status::ConnectedToMaster); }));
  EXPECT_EQ(PhotonManager::region(), "jp");
  a->CreateRoom(MatchOption());
  ASSERT_TRUE(until([&] { return a.Saw(Status::JoinedRoom); }));
  EXPECT_EQ(server->stats().rooms, 1u);
  bool done = false;
  a->DisconnectAndDestroy(true, [&] { done = true; });
  ASSERT_TRUE(until([&] { return done; }));
  EXPECT_EQ(a.statuses.back(), Status::Disconnected);
  ASSERT_TRUE(until([&] { return server->stats().rooms == 0; }));
}

}  // namespace
}  // namespace netgame
