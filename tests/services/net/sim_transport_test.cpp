// The in-process transport: deterministic delivery, reliable order under loss, sequencing of
// the unreliable channel, reachability.
#include <gtest/gtest.h>

#include "services/net/sim_transport.h"

namespace svc::net {
namespace {

// One server and one dialled client on a simulated network, where time moves only when a test
// advances the clock. clock is declared before net, which is built from it, and members are
// destroyed in reverse, so the transports go before the network. conn stays 0 if no Connected
// event arrives.
struct Link {
  ManualClock clock;
  SimNetwork net;
  std::unique_ptr<ServerTransport> server;
  std::unique_ptr<ClientTransport> client;
  ConnId conn = 0;
  explicit Link(LinkParams p, uint64_t seed = 3) : net(clock.clock(), seed) {
    server = net.Listen("s");
    client = net.Dial("s", p);
    client->Connect();
    std::vector<TransportEvent> ev;
    // At most 100 steps of 10 ms, one simulated second. The Connected event is used up here, so
    // RunServer later returns only what follows it.
    for (int i = 0; i < 100 && conn == 0; ++i) {
      clock.Advance(0.01);
      ev.clear();
      server->Poll(ev);
      for (auto& e : ev)
        if (e.type == TransportEvent::Type::Connected) conn = e.conn;
    }
  }
  // Poll appends, so events gather over all steps in the order they were delivered.
  std::vector<TransportEvent> RunServer(double seconds) {
    std::vector<TransportEvent> all;
    for (double t = 0; t < seconds; t += 0.005) {
      clock.Advance(0.005);
      server->Poll(all);
    }
    return all;
  }
};

TEST(NetSimTransport, ReliableKeepsOrderUnderLossAndJitter) {
  LinkParams p;
  p.latency = 0.02;
  p.jitter = 0.03;
  p.loss = 0.3;
  Link l(p);
  ASSERT_NE(l.conn, 0u);
  // The byte is the message's sequence number; 200 still fits in a uint8_t.
  for (uint8_t i = 0; i < 200; ++i) l.client->Send(Channel::Reliable, std::vector<uint8_t>{i});
  auto got = l.RunServer(2.0);
  ASSERT_EQ(got.size(), 200u);
  for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].data[0], i);
  EXPECT_GT(l.net.stats().resent, 20u);
}

TEST(NetSimTransport, UnreliableIsLossyAndSequenced) {
  LinkParams p;
  p.latency = 0.02;
  p.jitter = 0.05;
  p.loss = 0.2;
  Link l(p);
  for (uint8_t i = 0; i < 200; ++i) {
    l.client->Send(Channel::Unreliable, std::vector<uint8_t>{i});
    // Sends are 1 ms apart while jitter reaches 50 ms, so later packets can overtake earlier ones;
    // the strict increase checked below means an overtaken packet never surfaces.
    l.clock.Advance(0.001);
  }
  auto got = l.RunServer(1.0);
  EXPECT_LT(got.size(), 180u);
  EXPECT_GT(got.size(), 20u);
  for (size_t i = 1; i < got.size(); ++i) EXPECT_GT(got[i].data[0], got[i - 1].data[0]);
}

TEST(NetSimTransport, UnreachableDropsEverythingInFlight) {
  Link l(LinkParams{});
  l.client->Send(Channel::Reliable, std::vector<uint8_t>{1});
  l.net.SetReachable(false);
  l.client->Send(Channel::Reliable, std::vector<uint8_t>{2});
  // The clock has not moved since the first send, so that message was still under way at the cut.
  // Neither it nor the second may turn up after the link returns.
  EXPECT_TRUE(l.RunServer(0.5).empty());
  l.net.SetReachable(true);
  l.client->Send(Channel::Reliable, std::vector<uint8_t>{3});
  auto got = l.RunServer(0.5);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].data[0], 3);
}

TEST(NetSimTransport, SameSeedSameDeliveries) {
  auto run = [](uint64_t seed) {
    LinkParams p;
    p.latency = 0.01;
    p.jitter = 0.04;
    p.loss = 0.25;
    Link l(p, seed);
    for (uint8_t i = 0; i < 100; ++i) l.client->Send(i % 2 ? Channel::Unreliable : Channel::Reliable, std::vector<uint8_t>{i});
    std::string trace;
    // Only the order and the set of arrivals are traced, not their times.
    for (auto& e : l.RunServer(1.0)) trace += std::to_string(e.data[0]) + ",";
    return trace;
  };
  EXPECT_EQ(run(5), run(5));
  EXPECT_NE(run(5), run(6));
}

TEST(NetSimTransport, CloseReachesThePeerAfterQueuedData) {
  Link l(LinkParams{});
  l.server->Send(l.conn, Channel::Reliable, std::vector<uint8_t>{9});
  l.server->Close(l.conn);
  std::vector<TransportEvent> ev;
  // The client has not been polled since it connected, so its own acceptance event is still
  // waiting ahead of the data.
  for (int i = 0; i < 20; ++i) {
    l.clock.Advance(0.01);
    l.client->Poll(ev);
  }
  ASSERT_GE(ev.size(), 3u);  // accepted, data, closed
  EXPECT_EQ(ev[ev.size() - 2].type, TransportEvent::Type::Received);
  EXPECT_EQ(ev.back().type, TransportEvent::Type::Disconnected);
}

}  // namespace
}  // namespace svc::net
