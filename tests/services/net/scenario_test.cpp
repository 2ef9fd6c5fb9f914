// Room-service scenarios on the simulated clock: clients, server and links in one process,
// every client's dispatch log compared.
#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "tests/services/net/scenarios.h"

namespace nettest {
namespace {

// The condition is a lambda capturing by reference, so it is evaluated afresh while the simulated
// clock advances, up to 15.0. It needs a world named w in scope. On a time-out ASSERT_TRUE returns
// from the enclosing function, which must therefore return void.
#define WAIT(cond) ASSERT_TRUE(w.RunUntil([&] { return (cond); }, 15.0)) << "timed out waiting for " #cond

TEST(NetScenario, TwoClients) {
  SimWorld w;
  ScenarioTwoClients(w);
}

TEST(NetScenario, ThreeClientsAtOnceGiveIdenticalLogs) {
  SimWorld w;
  // Five rounds with three peers and four calls per peer must give 5 * 3 * 4 = 60 ordered lines in
  // each log.
  ScenarioThreeClientsAtOnce(w, 5);
}

TEST(NetScenario, ThreeClientsAtOnceUnderLossAndJitter) {
  SimWorld w(11);
  // The link is set before the scenario creates its peers, so joining the room also runs under
  // delay and loss. Lost packets must not show: each log still has to reach 8 * 3 * 4 = 96 ordered
  // lines.
  w.link.latency = 0.030;
  w.link.jitter = 0.020;
  w.link.loss = 0.15;
  ScenarioThreeClientsAtOnce(w, 8);
}

TEST(NetScenario, LateJoinerGetsStateThenReplayThenLiveTraffic) {
  SimWorld w;
  ScenarioLateJoiner(w);
}

TEST(NetScenario, MasterLeavesGracefully) {
  SimWorld w;
  ScenarioMasterLeaves(w, MasterExit::Graceful);
}

TEST(NetScenario, MasterHandsOverAndIsKicked) {
  SimWorld w;
  ScenarioMasterLeaves(w, MasterExit::Kicked);
}

TEST(NetScenario, MasterTimesOut) {
  SimWorld w;
  // This exit needs a SimWorld, because the scenario makes the first peer go silent through the
  // simulated network.
  ScenarioMasterLeaves(w, MasterExit::TimedOut);
}

// 5. An owner leaves: its views become room objects and every member hears of each.
TEST(NetScenario, OwnerLeavesViewsBecomeRoomObjects) {
  SimWorld w;
  Peer a(w, "a", "ua"), b(w, "b", "ub"), c(w, "c", "uc");
  // Join order fixes the actor numbers: a is 1 and master, b is 2, c is 3. The literal "left 2"
  // and "controller ... 1 2" below depend on it.
  ASSERT_TRUE(IntoRoom(w, {&a, &b, &c}));
  NetView* v1 = b.client.Instantiate("Actor", {}, {});
  NetView* v2 = b.client.Instantiate("Actor", {}, {});
  const ViewId i1 = v1->id(), i2 = v2->id();
  WAIT(a.client.FindView(i2) && c.client.FindView(i2));
  ASSERT_TRUE(b.client.LeaveRoom());
  WAIT(a.Count("left 2") == 1 && c.Count("left 2") == 1);
  for (Peer* p : {&a, &c}) {
    // A controller line names the new controller, then the old one: "1 2" means the view went from
    // b to the master a. Both changes must be logged before the leave itself. Only a controls the
    // views now, hence mine=1 and "+" on a against mine=0 and "-" on c.
    EXPECT_EQ(Filter(p->log, {"controller", "left"}),
              (std::vector<std::string>{"controller " + i1.ToString() + " 1 2 mine=" + (p == &a ? "1" : "0"),
                                        "controller " + i2.ToString() + " 1 2 mine=" + (p == &a ? "1" : "0"),
                                        "left 2 master=1 isMaster=" + std::string(p == &a ? "1" : "0") + " views=" +
                                            i1.ToString() + (p == &a ? "+" : "-") + i2.ToString() + (p == &a ? "+" : "-")}))
        << p->name;
    EXPECT_TRUE(p->client.FindView(i1)->isRoomObject());
    EXPECT_EQ(p->client.FindView(i1)->ownerUserId(), "ua");  // the master's, for a room object
  }
  // The leaver's own copies went with it, hooks first.
  EXPECT_TRUE(b.Logged("predestroy " + i1.ToString() + " mine=1"));
  EXPECT_TRUE(b.client.views().empty());
}

// 6. Dispatch paused for 30 s while the others write, call, raise, instantiate and destroy.
TEST(NetScenario, PausedDispatchHoldsEverythingInOrder) {
  SimWorld w;
  Peer a(w, "a", "ua"), b(w, "b", "ub"), c(w, "c", "uc");
  ASSERT_TRUE(IntoRoom(w, {&a, &b, &c}));
  NetView* keep = a.client.Instantiate("Actor", {}, {});
  NetView* loose = a.client.Instantiate("Loose", {}, {});
  const ViewId ik = keep->id(), il = loose->id();
  WAIT(b.client.FindView(il) && c.client.FindView(il));

  b.client.setDispatchRunning(false);
  // The marks are taken after the pause begins, so whatever b logs beyond b0 can only have come
  // out of the held queue.
  const size_t b0 = b.log.size(), c0 = c.log.size();
  const size_t ticks0 = b.host.ticks.size();
  ViewId made;
  for (int i = 0; i < 6; ++i) {
    a.host.tickValue = i;
    ASSERT_TRUE(a.client.SetRoomProperties({{"step", Value(int32_t(i))}}));
    ASSERT_TRUE(c.client.Rpc(ik, "Say", RpcTarget::AllOrdered, {Value("c" + std::to_string(i))}));
    ASSERT_TRUE(a.client.Raise(2, Value(int32_t(i))));
    // This view is created in round 2 and destroyed in round 4, so its whole life falls inside the
    // pause. Its id is copied because the view is gone later.
    if (i == 2) made = a.client.Instantiate("Actor", {}, {})->id();
    if (i == 4) {
      ASSERT_TRUE(a.client.Destroy(made));
    }
    // Six rounds of 5.0 make up the 30 s pause.
    w.RunFor(5.0);
  }
  // Sending goes on while paused.
  ASSERT_TRUE(b.client.Raise(9, Value("from b")));
  WAIT(c.Logged("event 9 from=2 \"from b\""));
  EXPECT_EQ(b.log.size(), b0) << "nothing may be applied while paused";
  EXPECT_EQ(b.host.ticks.size(), ticks0);
  EXPECT_EQ(b.client.room()->properties.GetInt32("step"), std::nullopt);
  // Six rounds with one property write, one call and one event each give 18 held entries. The
  // create, the destroy and b's own echoed event come on top, so the count must exceed 18.
  EXPECT_GT(b.client.heldCount(), 18u);
  EXPECT_EQ(b.client.state(), ClientState::InRoom);  // no time-out after 30 s

  b.client.setDispatchRunning(true);
  // A single step has to be enough to bring b level with c.
  w.Step();
  EXPECT_EQ(Ordered(b.LogFrom(b0)), Ordered(c.LogFrom(c0)));
  // Ordered drops these lines, so they are compared separately. The texts can be equal because a
  // controls the views and both b and c log mine=0.
  EXPECT_EQ(Filter(b.LogFrom(b0), {"create", "predestroy", "destroy"}),
            Filter(c.LogFrom(c0), {"create", "predestroy", "destroy"}));
  EXPECT_EQ(b.client.room()->properties.GetInt32("step"), 5);
  // Of the unreliable view's held ticks only the newest was kept.
  size_t looseTicks = 0;
  // The blank after the id keeps a longer id from matching, as 1:20 would for 1:2.
  for (size_t i = ticks0; i < b.host.ticks.size(); ++i)
    if (b.host.ticks[i].rfind(il.ToString() + " ", 0) == 0) ++looseTicks;
  EXPECT_EQ(looseTicks, 1u);

  // A destroying disconnect finishes while the queue is held.
  b.client.setDispatchRunning(false);
  const size_t b1 = b.log.size();
  ASSERT_TRUE(b.client.Disconnect());
  w.Step();
  // The room is left first, then the two remaining views go in creation order, each with its hook
  // before its destruction, and the disconnect is reported last. The view made during the pause is
  // absent because it was already destroyed.
  EXPECT_EQ(b.LogFrom(b1), (std::vector<std::string>{"left room inRoom=0", "predestroy " + ik.ToString() + " mine=0",
                                                      "destroy " + ik.ToString(), "predestroy " + il.ToString() + " mine=0",
                                                      "destroy " + il.ToString(), "disconnected ClientRequest"}));
}

// 7. Offline mode: a local room, synchronous where the contract says so.
TEST(NetScenario, OfflineModeRunsALocalRoom) {
  SimWorld w;
  Peer p(w, "p", "solo");
  ASSERT_TRUE(p.client.ConnectOffline(p.userId));
  // No step runs between the call and this check, so the result must already be logged when the
  // call returns.
  EXPECT_EQ(p.log, (std::vector<std::string>{"connected region="}));
  EXPECT_TRUE(p.client.inLobby());
  EXPECT_TRUE(p.client.offlineMode());

  ASSERT_TRUE(p.client.CreateRoom("Solo", RoomOptions{}));
  EXPECT_EQ(p.LogFrom(1), (std::vector<std::string>{"created room", "joined room Solo actor=1 master=1 players=1:solo"}));
  EXPECT_TRUE(p.client.inRoom());
  EXPECT_TRUE(p.client.isMasterClient());

  NetView* v = p.client.Instantiate("Actor", {}, {});
  ASSERT_NE(v, nullptr);
  const std::string id = v->id().ToString();
  EXPECT_TRUE(v->isMine());
  const size_t n0 = p.log.size();
  ASSERT_TRUE(p.client.Rpc(v->id(), "Say", RpcTarget::All, {Value("all")}));
  ASSERT_TRUE(p.client.Rpc(v->id(), "Say", RpcTarget::Others, {Value("others")}));
  ASSERT_TRUE(p.client.Rpc(v->id(), "Say", RpcTarget::AllOrdered, {Value("ordered")}));
  ASSERT_TRUE(p.client.Rpc(v->id(), "Say", RpcTarget::Controller, {Value("ctrl")}));
  ASSERT_TRUE(p.client.SetRoomProperties({{"k", Value(true)}}));
  ASSERT_TRUE(p.client.Raise(1, Value(int32_t(5))));
  // Six calls give five lines: with one player in the room, the call to Others reaches nobody.
  EXPECT_EQ(p.LogFrom(n0), (std::vector<std::string>{"rpc Say " + id + " from=1 \"all\"", "rpc Say " + id + " from=1 \"ordered\"",
                                                      "rpc Say " + id + " from=1 \"ctrl\"", "room props {k=true} by 1",
                                                      "event 1 from=1 5"}));

  // What goes through the local room is held while dispatch is paused.
  p.client.setDispatchRunning(false);
  ASSERT_TRUE(p.client.Raise(2, Value(int32_t(6))));
  EXPECT_FALSE(p.Logged("event 2 from=1 6"));
  p.client.setDispatchRunning(true);
  // Turning dispatch back on delivers the held event within the setter, without a step.
  EXPECT_TRUE(p.Logged("event 2 from=1 6"));

  // Echoes raised from inside a callback come after it, never nested.
  p.client.AddEventCallback([&](const EventData& e) {
    // Only code 3 is answered, so the event 4 raised here does not set off another one.
    if (e.code == 3) p.client.Raise(4, Value(int32_t(0)));
  });
  ASSERT_TRUE(p.client.Raise(3, Value(int32_t(0))));
  EXPECT_LT(p.IndexOf("event 3 from=1 0"), p.IndexOf("event 4 from=1 0"));

  const size_t n1 = p.log.size();
  ASSERT_TRUE(p.client.Destroy(v->id()));
  EXPECT_EQ(p.LogFrom(n1), (std::vector<std::string>{"predestroy " + id + " mine=1", "destroy " + id}));

  ASSERT_TRUE(p.client.LeaveRoom());
  EXPECT_TRUE(p.Logged("left room inRoom=0"));
  // Either outcome of JoinRoom is accepted. If it returns true, the comma expression runs one step
  // and then tests inRoom; if it returns false, the step is skipped. What matters is that the
  // client does not end up in the room it left.
  EXPECT_FALSE(p.client.JoinRoom("Solo") && (w.Step(), p.client.inRoom()));
  EXPECT_TRUE(p.Logged("join failed RoomNotFound"));
  p.client.QueryRooms("", "");
  EXPECT_TRUE(p.Logged("list 1 Ok []"));

  ASSERT_TRUE(p.client.CreateRoom("Again", RoomOptions{}));
  p.client.Instantiate("Actor", {}, {});
  const size_t n2 = p.log.size();
  ASSERT_TRUE(p.client.Disconnect());
  // The first view of this new room is expected as 1:1, although the same client had already
  // created one in the previous room.
  EXPECT_EQ(p.LogFrom(n2), (std::vector<std::string>{"left room inRoom=0", "predestroy 1:1 mine=1", "destroy 1:1",
                                                      "disconnected ClientRequest"}));
  EXPECT_FALSE(p.client.offlineMode());
  EXPECT_EQ(p.client.state(), ClientState::Disconnected);
}

// 9. One seed twice gives one log hash.
uint64_t RunSeeded(uint64_t seed) {
  SimWorld w(seed);
  w.link.latency = 0.025;
  w.link.jitter = 0.030;
  w.link.loss = 0.1;
  Peer a(w, "a", "ua"), b(w, "b", "ub"), c(w, "c", "uc");
  // EXPECT is used here because a failing ASSERT returns without a value, which a function
  // returning uint64_t does not allow.
  EXPECT_TRUE(IntoRoom(w, {&a, &b, &c}));
  NetView* v = a.client.Instantiate("Loose", {}, {});
  const ViewId vid = v->id();
  w.RunUntil([&] { return b.client.FindView(vid) && c.client.FindView(vid); });
  for (int i = 0; i < 20; ++i) {
    a.host.tickValue = i;
    b.client.Raise(1, Value(int32_t(i)));
    c.client.Rpc(vid, "Num", RpcTarget::AllOrdered, {Value(int32_t(i))});
    a.client.SetRoomProperties({{"i", Value(int32_t(i))}});
    w.RunFor(0.07);
  }
  // The loop covers 20 * 0.07 = 1.4 s of sending. This extra time lets delayed and resent traffic
  // arrive before the logs are hashed.
  w.RunFor(2.0);
  uint64_t h = LogHash(w);
  // Ticks are folded into the log hash as well, byte by byte, with a multiplication after each xor
  // so that order counts. The unsigned char keeps bytes above 127 from being sign-extended into
  // the upper bits.
  for (Peer* p : w.peers)
    for (const auto& t : p->host.ticks)
      for (unsigned char ch : t) h = (h ^ ch) * 1099511628211ull;
  return h;
}

TEST(NetScenario, OneSeedTwiceGivesOneLogHash) {
  // Each run builds its own world and peers, so the seed is the only thing that differs between
  // the runs.
  const uint64_t h1 = RunSeeded(42), h2 = RunSeeded(42), h3 = RunSeeded(43);
  EXPECT_EQ(h1, h2);
  EXPECT_NE(h1, h3) << "the seed should matter under loss and jitter";
}

}  // namespace
}  // namespace nettest
