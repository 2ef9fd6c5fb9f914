// The client library: states, queries, local properties, regions, serialisation, rates,
// listeners and the dispatch queue's bound.
#include <gtest/gtest.h>

#include <limits>

#include "engine/core/log.h"
#include "tests/services/net/scenarios.h"

namespace nettest {
namespace {

// Runs network clients against a room server inside one SimWorld, where messages move as the test
// steps the world. A test makes a request, checks what holds at once, then uses WAIT to run the
// world until a condition is true, and reads the callbacks that each Peer has logged. RawPeer
// sends hand-made messages where the client itself would not. WAIT needs a SimWorld named w in
// scope and ends the test if 15.0 seconds pass first.
#define WAIT(cond) ASSERT_TRUE(w.RunUntil([&] { return (cond); }, 15.0)) << "timed out waiting for " #cond

TEST(NetClient, CallsInTheWrongStateReturnFalse) {
  SimWorld w;
  Peer a(w, "a", "ua");
  EXPECT_FALSE(a.client.CreateRoom("R", {}));
  EXPECT_FALSE(a.client.JoinRoom("R"));
  EXPECT_FALSE(a.client.JoinLobby());
  EXPECT_FALSE(a.client.LeaveRoom());
  EXPECT_FALSE(a.client.Raise(1, Value()));
  EXPECT_FALSE(a.client.Disconnect());
  EXPECT_EQ(a.client.Instantiate("Actor", {}, {}), nullptr);
  engine::LogCapture logs;
  // Besides returning false, a property write outside a room leaves a log line, since the values
  // are dropped and not kept for later.
  EXPECT_FALSE(a.client.SetRoomProperties({{"k", Value(int32_t(1))}}));
  EXPECT_TRUE(logs.Contains("room properties written outside a room; dropped"));
  ASSERT_TRUE(a.Connect());
  EXPECT_FALSE(a.Connect());
  EXPECT_FALSE(a.client.CreateRoom("R", {})) << "still connecting";
  WAIT(a.client.state() == ClientState::Connected);
  ASSERT_TRUE(a.client.CreateRoom("R", {}));
  // The create has not been answered, so the client is not in a room yet; a pending request alone
  // is enough to refuse another.
  EXPECT_FALSE(a.client.JoinRoom("R")) << "a create is on its way";
  WAIT(a.client.inRoom());
  EXPECT_FALSE(a.client.CreateRoom("S", {}));
  EXPECT_FALSE(a.client.SetPlayerProperties(1, {{"p", Value(1.5f)}})) << "not a property kind";
  // 0 and 61 are refused while 60 is accepted, so 60 is still within the range.
  EXPECT_FALSE(a.client.setSendRate(0));
  EXPECT_FALSE(a.client.setSerializationRate(61));
  EXPECT_TRUE(a.client.setSendRate(60));
  EXPECT_EQ(a.client.sendRate(), 60);
}

TEST(NetClient, EveryQueryIsAnsweredOnceInRequestOrder) {
  SimWorld w;
  Peer a(w, "a", "ua");
  // A query made while disconnected still gets an id, and its NotConnected answer waits for the
  // next dispatch instead of being called from inside QueryRooms.
  const uint32_t q1 = a.client.QueryRooms("", "");
  EXPECT_TRUE(a.lists.empty()) << "answers come at dispatch";
  w.Step();
  ASSERT_EQ(a.lists.size(), 1u);
  EXPECT_EQ(a.lists[0].requestId, q1);
  EXPECT_EQ(a.lists[0].code, ErrorCode::NotConnected);
  ASSERT_TRUE(a.Connect());
  WAIT(a.client.state() == ClientState::Connected);
  // The bad filter comes first of three, so its error must not be overtaken by the answers to the
  // good queries.
  const uint32_t q2 = a.client.QueryRooms("", "bad filter");
  const uint32_t q3 = a.client.QueryRooms("", LobbyFilter().Equals("C9", 6));
  const uint32_t q4 = a.client.QueryRooms("", "");
  WAIT(a.lists.size() == 4);
  EXPECT_EQ(a.lists[1].requestId, q2);
  EXPECT_EQ(a.lists[1].code, ErrorCode::FilterError);
  EXPECT_EQ(a.lists[2].requestId, q3);
  EXPECT_EQ(a.lists[3].requestId, q4);
  // A disconnect drops pending answers uncalled.
  a.client.QueryRooms("", "");
  ASSERT_TRUE(a.client.Disconnect());
  // Gives a late answer time to turn up; the count staying at 4 shows that none did.
  w.RunFor(0.5);
  EXPECT_EQ(a.lists.size(), 4u);
}

// A filter built in code past the grammar's bounds is caught before it is sent, and still
// answered FilterError in request order.
TEST(NetClient, AFilterPastTheBoundsIsCaughtBeforeSending) {
  SimWorld w;
  Peer a(w, "a", "ua");
  ASSERT_TRUE(a.Connect());
  WAIT(a.client.state() == ClientState::Connected);
  engine::LogCapture logs;
  LobbyFilter code;
  // One value of 65 characters here and 17 terms below: two different bounds, each exceeded by a
  // filter that is otherwise well formed.
  code.Equals("C0", "Party").Equals("C2", std::string(65, 'c'));
  LobbyFilter terms;
  for (int i = 0; i < 17; ++i) terms.Equals("C9", i);
  const uint32_t q1 = a.client.QueryRooms("", code);
  // A good query between the two bad ones. The bad ones are answered locally, and their answers
  // still have to wait for their turn around this one.
  const uint32_t q2 = a.client.QueryRooms("", "");
  const uint32_t q3 = a.client.QueryRooms("", terms);
  WAIT(a.lists.size() == 3);
  EXPECT_EQ(a.lists[0].requestId, q1);
  EXPECT_EQ(a.lists[0].code, ErrorCode::FilterError);
  EXPECT_EQ(a.lists[1].requestId, q2);
  EXPECT_EQ(a.lists[1].code, ErrorCode::Ok);
  EXPECT_EQ(a.lists[2].requestId, q3);
  EXPECT_EQ(a.lists[2].code, ErrorCode::FilterError);
  EXPECT_EQ(logs.Count("Net.Client > query filter outside the grammar"), 2u);
  // No protocol error at the server and a client still connected: the two filters did not go out.
  EXPECT_EQ(w.server().stats().protocolErrors, 0u);
  EXPECT_EQ(a.client.state(), ClientState::Connected);
}

// The server process sleeps until input or this; an idle server has nothing due.
TEST(NetServer, SaysHowLongItMayWaitForInput) {
  SimWorld w;
  EXPECT_EQ(w.server().SecondsUntilTimers(), std::numeric_limits<double>::infinity());
  Peer a(w, "a", "ua");
  ASSERT_TRUE(a.Connect("jp"));  // jp's probe answers come 40 ms late
  WAIT(a.client.state() == ClientState::Connected);
  const double idle = w.server().SecondsUntilTimers();
  EXPECT_GT(idle, 0.0);
  EXPECT_LE(idle, 0.25) << "the queue check of a connection";
  RawPeer r(w, "r");
  ASSERT_TRUE(r.Enter());
  msg::RegionProbe probe;
  probe.code = "jp";
  probe.probeId = 9;
  r.Send(probe);
  // Once the probe has arrived, the delayed reply at 40 ms is the nearest timer, well below the
  // 0.25 of the connection check. The lower bound excludes a timer that is already due.
  WAIT(w.server().SecondsUntilTimers() <= 0.04 && w.server().SecondsUntilTimers() > 0.0);
  WAIT(r.Count<msg::ProbeReply>() == 1);
}

TEST(NetClient, LocalPropertiesBeforeARoomBecomeTheInitialOnes) {
  SimWorld w;
  Peer a(w, "a", "ua"), b(w, "b", "ub");
  ASSERT_TRUE(b.client.SetLocalPlayerProperties({{"name", Value("Bee")}, {"lv", Value(int32_t(3))}}));
  EXPECT_EQ(b.client.localProperties().GetString("name"), "Bee");
  EXPECT_TRUE(b.log.empty()) << "no callback before a room";
  ASSERT_TRUE(IntoRoom(w, {&a, &b}));
  // The properties arrive together with the player's entry, which is why no separate "player
  // props" callback is expected below.
  EXPECT_TRUE(a.Logged("entered 2 ub {lv=3,name=\"Bee\"}"));
  EXPECT_EQ(b.client.localPlayer()->properties.GetInt32("lv"), 3);
  EXPECT_EQ(b.Count("player props"), 0u);
  // Kinds are checked by the getters.
  EXPECT_EQ(a.client.GetPlayer(2)->properties.GetInt64("lv"), std::nullopt);
  EXPECT_EQ(a.client.GetPlayer(2)->properties.GetString("lv"), std::nullopt);
  // They survive a disconnect until cleared.
  ASSERT_TRUE(b.client.Disconnect());
  WAIT(b.Logged("disconnected ClientRequest"));
  EXPECT_EQ(b.client.localProperties().GetString("name"), "Bee");
  b.client.ClearLocalProperties();
  EXPECT_TRUE(b.client.localProperties().empty());
}

TEST(NetClient, BestRegionIsStoredReusedAndReset) {
  RoomServerConfig cfg = TestConfig();
  cfg.regions = {{"jp", 0.0}, {"us", 0.0}, {"eu", 0.0}};  // ties: the first listed
  SimWorld w(7, cfg);
  Peer a(w, "a", "ua");
  ASSERT_TRUE(a.Connect(""));
  WAIT(a.client.state() == ClientState::Connected);
  EXPECT_EQ(a.client.region(), "jp");
  // The stored text is the chosen region, a bar, and the list it was chosen from. The list is what
  // lets a later connect tell whether the choice still applies.
  EXPECT_EQ(a.regions.Load(), "jp|jp,us,eu");
  // A stored choice from another region list is not reused.
  a.regions.Save("eu|eu,us");
  ASSERT_TRUE(a.client.Disconnect());
  WAIT(a.client.state() == ClientState::Disconnected);
  ASSERT_TRUE(a.Connect(""));
  WAIT(a.client.state() == ClientState::Connected);
  EXPECT_EQ(a.client.region(), "jp");
  a.client.ResetBestRegion();
  EXPECT_FALSE(a.regions.Load());
  EXPECT_EQ(a.client.ping() >= 0, true);
}

TEST(NetClient, CountsArriveWithConnectLobbyAndEveryFiveSeconds) {
  SimWorld w;
  Peer a(w, "a", "ua"), b(w, "b", "ub"), c(w, "c", "uc");
  ASSERT_TRUE(a.Connect());
  WAIT(a.client.state() == ClientState::Connected);
  EXPECT_EQ(a.client.playersOnMaster(), 1);
  ASSERT_TRUE(b.Connect());
  ASSERT_TRUE(c.Connect());
  WAIT(c.client.state() == ClientState::Connected && b.client.state() == ClientState::Connected);
  ASSERT_TRUE(c.client.CreateRoom("R", {}));
  WAIT(c.client.inRoom());
  ASSERT_TRUE(b.client.JoinLobby());
  WAIT(b.Logged("joined lobby"));
  // Two and not three: c has gone into a room and no longer counts as a player on the master.
  EXPECT_EQ(b.client.playersOnMaster(), 2);
  EXPECT_EQ(b.client.roomCount(), 1);
  // a has asked for nothing since connecting, so this change reaches it through the periodic
  // update, which falls well within the wait.
  WAIT(a.client.roomCount() == 1);
  EXPECT_EQ(a.client.playersOnMaster(), 2);
}

TEST(NetClient, JoinFailuresCarryTheirCodes) {
  SimWorld w;
  Peer a(w, "a", "ua"), b(w, "b", "ub"), c(w, "c", "uc");
  for (Peer* p : {&a, &b, &c}) ASSERT_TRUE(p->Connect());
  WAIT(a.client.isConnected() && b.client.isConnected() && c.client.isConnected() && c.client.state() == ClientState::Connected);
  RoomOptions two;
  two.maxPlayers = 2;
  ASSERT_TRUE(a.client.CreateRoom("R", two));
  WAIT(a.client.inRoom());
  ASSERT_TRUE(b.client.CreateRoom("R", {}));
  WAIT(b.Logged("create failed RoomNameTaken"));
  EXPECT_EQ(b.client.state(), ClientState::Connected);
  ASSERT_TRUE(b.client.JoinRoom("Nope"));
  WAIT(b.Logged("join failed RoomNotFound"));
  ASSERT_TRUE(b.client.JoinRandomRoom(""));
  WAIT(b.Logged("random failed NoMatchingRoom"));
  ASSERT_TRUE(b.client.JoinRoom("R"));
  WAIT(b.client.inRoom());
  ASSERT_TRUE(c.client.JoinRoom("R"));
  WAIT(c.Logged("join failed RoomFull"));
  // Closing the room (and lowering the maximum) removes nobody; no game callback.
  RoomOptionsChange ch;
  ch.isOpen = false;
  ch.maxPlayers = 1;
  // The length of the log is noted so that the check below can show that the change brought no
  // callback; b sees it by reading room().
  const size_t bLog = b.log.size();
  ASSERT_TRUE(a.client.ChangeRoomOptions(ch));
  WAIT(!b.client.room()->isOpen);
  EXPECT_EQ(b.client.room()->maxPlayers, 1);
  EXPECT_EQ(b.client.players().size(), 2u);
  EXPECT_EQ(b.log.size(), bLog);
  // With two players and a maximum of 1 the room is now both full and closed, and the answer is
  // RoomClosed: closed takes precedence.
  ASSERT_TRUE(c.client.JoinRoom("R"));
  WAIT(c.Logged("join failed RoomClosed"));
  EXPECT_EQ(c.client.state(), ClientState::Connected);
}

TEST(NetClient, TicksFlowFromTheControllerOnlyWhileSomeoneListens) {
  SimWorld w;
  Peer a(w, "a", "ua"), b(w, "b", "ub");
  ASSERT_TRUE(a.Connect());
  WAIT(a.client.state() == ClientState::Connected);
  ASSERT_TRUE(a.client.CreateRoom("R", {}));
  WAIT(a.client.inRoom());
  NetView* v = a.client.Instantiate("Actor", {}, {});
  NetView* loose = a.client.Instantiate("Loose", {}, {});
  const ViewId id = v->id(), il = loose->id();
  a.host.tickValue = 5;
  // Ticks at 20 a second would add about 20 packets in this second, so fewer than 5 means that
  // none are sent without a listener.
  const uint64_t sentAlone = w.net().stats().sent;
  w.RunFor(1.0);
  EXPECT_LT(w.net().stats().sent - sentAlone, 5u) << "alone in the room: no ticks, only keep-alive";
  ASSERT_TRUE(b.Connect());
  WAIT(b.client.state() == ClientState::Connected);
  ASSERT_TRUE(b.client.JoinRoom("R"));
  WAIT(b.client.FindView(il) != nullptr);
  // b's copy of the first view expects a third stream: its ticks misalign and are dropped.
  b.client.FindView(id)->AddObserved({});
  engine::LogCapture logs;
  // Looks just at ticks that arrive from here on, after the extra component was added to b's view.
  const size_t t0 = b.host.ticks.size();
  w.RunFor(1.0);
  EXPECT_TRUE(logs.Contains("does not match its 3 observed components"));
  size_t fromLoose = 0;
  for (size_t i = t0; i < b.host.ticks.size(); ++i) {
    EXPECT_EQ(b.host.ticks[i].find("misaligned"), std::string::npos) << "empty streams keep their count byte";
    // Nothing may be delivered for the misaligned view, while the other view's ticks go on
    // arriving in the same second.
    EXPECT_NE(b.host.ticks[i].rfind(id.ToString() + " ", 0), 0u);
    if (b.host.ticks[i] == il.ToString() + " 1 5") ++fromLoose;
  }
  EXPECT_GE(fromLoose, 19u);  // 20 a second, never bunched
  EXPECT_LE(fromLoose, 21u);
  EXPECT_LE(std::abs(a.client.serverTime() - b.client.serverTime()), 40);
  EXPECT_GT(b.client.ping(), 0);
}

TEST(NetClient, TickStampsAreClampedToTheLastSecond) {
  SimWorld w;
  Peer a(w, "a", "ua");
  ASSERT_TRUE(IntoRoom(w, {&a}));
  RawPeer r(w, "r");
  ASSERT_TRUE(r.Enter("raw"));
  ASSERT_TRUE(r.Join("Room"));
  NetView* v = a.client.Instantiate("Actor", {}, {});
  const ViewId id = v->id();
  WAIT(r.Count<msg::Instantiated>() == 1);
  // The raw peer has to own the view before it can send ticks for it, so the test waits until the
  // transfer is visible.
  ASSERT_TRUE(a.client.TransferOwnership(id, r.actor));
  WAIT(a.client.FindView(id)->ownerActor() == r.actor);
  const int64_t before = w.server().serverTimeMs();
  uint32_t n = 0;
  // Three stamps: far in the past, far in the future, and 200 ms ago, which lies within the last
  // second.
  for (int64_t stamp : {int64_t(-100000), int64_t(1) << 50, before - 200}) {
    msg::Tick t;
    t.view = id;
    t.tickNo = ++n;
    t.stamp = stamp;
    t.payload = EncodeStreams({{Value(int32_t(1))}, {}});
    r.Send(t);
  }
  WAIT(a.host.stamps.size() == 3);
  // The future stamp is cut to the time of receipt, which the test cannot read directly. The three
  // ticks are sent without a step in between and so share that time: the old stamp must be exactly
  // 1000 ms earlier, and the third stays as it was.
  const int64_t received = a.host.stamps[1];  // clamped to the receive time
  EXPECT_GE(received, before);
  EXPECT_LE(received, before + 50);
  EXPECT_EQ(a.host.stamps[0], received - 1000);
  EXPECT_EQ(a.host.stamps[2], before - 200);
}

TEST(NetClient, CallbackTargetsMayChangeDuringDispatch) {
  SimWorld w;
  Peer a(w, "a", "ua"), b(w, "b", "ub");
  struct Once : ClientCallbacks {
    Client* c = nullptr;
    ClientCallbacks* add = nullptr;
    int calls = 0;
    // Removes itself while the client is going through its targets, and may add another. Both
    // changes must leave the dispatch in progress intact.
    void OnRoomPropertiesChanged(const PropertyList&, int32_t) override {
      ++calls;
      c->RemoveCallbackTarget(this);
      if (add) c->AddCallbackTarget(add);
    }
  };
  Once late, first;
  first.c = &b.client;
  first.add = &late;
  late.c = &b.client;
  b.client.AddCallbackTarget(&first);
  ASSERT_TRUE(IntoRoom(w, {&a, &b}));
  ASSERT_TRUE(a.client.SetRoomProperties({{"x", Value(int32_t(1))}}));
  // Two changes are needed: the first is seen by first, which then makes way for late, and the
  // second by late, so each ends with one call. Both have removed themselves before they go out of
  // scope.
  ASSERT_TRUE(a.client.SetRoomProperties({{"x", Value(int32_t(2))}}));
  WAIT(b.Count("room props") == 2);
  EXPECT_EQ(first.calls, 1);
  EXPECT_EQ(late.calls, 1) << "added during the first, runs from the next dispatch";
}

TEST(NetClient, EventReceivers) {
  SimWorld w;
  Peer a(w, "a", "ua"), b(w, "b", "ub"), c(w, "c", "uc");
  ASSERT_TRUE(IntoRoom(w, {&a, &b, &c}));
  ASSERT_TRUE(b.client.Raise(1, Value("others"), EventReceivers::Others));
  ASSERT_TRUE(b.client.Raise(2, Value("master"), EventReceivers::MasterClient));
  ASSERT_TRUE(b.client.Raise(3, Value("all")));
  // Event 3 is sent last and goes to everyone, so once it has arrived the logs hold what the
  // earlier two brought. The default receivers include the sender, b, while Others leaves it out.
  WAIT(a.Count("event 3") == 1 && b.Count("event 3") == 1 && c.Count("event 3") == 1);
  EXPECT_EQ(Filter(a.log, {"event"}), (std::vector<std::string>{"event 1 from=2 \"others\"", "event 2 from=2 \"master\"",
                                                                 "event 3 from=2 \"all\""}));
  EXPECT_EQ(Filter(b.log, {"event"}), (std::vector<std::string>{"event 3 from=2 \"all\""}));
  EXPECT_EQ(Filter(c.log, {"event"}), (std::vector<std::string>{"event 1 from=2 \"others\"", "event 3 from=2 \"all\""}));
}

TEST(NetClient, AHeldQueuePastItsBoundEndsWithQueueOverflow) {
  SimWorld w;
  Peer a(w, "a", "ua"), b(w, "b", "ub");
  ASSERT_TRUE(IntoRoom(w, {&a, &b}));
  // With dispatch stopped, what arrives for b piles up in its queue.
  b.client.setDispatchRunning(false);
  const std::string blob(60 * 1024, 'q');
  // At most 1200 events of 60 KiB, about 70 MiB, and the loop ends as soon as the overflow is
  // logged. The world runs after every 50 sends so that the events actually reach b.
  for (int i = 0; i < 1200 && !b.Logged("disconnected QueueOverflow"); ++i) {
    a.client.Raise(1, Value(blob));
    if (i % 50 == 49) w.RunFor(0.15);
  }
  WAIT(b.Logged("disconnected QueueOverflow"));
  // The end is reported although dispatch is still stopped, in the usual order: out of the room
  // first, then disconnected. The events that were held back are dropped without a callback.
  EXPECT_EQ(Filter(b.log, {"left room", "disconnected"}),
            (std::vector<std::string>{"left room inRoom=0", "disconnected QueueOverflow"}));
  EXPECT_EQ(b.Count("event"), 0u);
}

}  // namespace
}  // namespace nettest

namespace nettest {
namespace {

TEST(NetClient, PreDestroyHooksMayCallBackIntoTheLibrary) {
  SimWorld w;
  Peer a(w, "a", "ua"), b(w, "b", "ub");
  ASSERT_TRUE(IntoRoom(w, {&a, &b}));
  // The ids are kept rather than the view pointers, because the views are gone after Destroy.
  const ViewId i1 = a.client.Instantiate("Actor", {}, {})->id();
  const ViewId i2 = a.client.Instantiate("Actor", {}, {})->id();
  WAIT(b.client.FindView(i2) != nullptr);
  a.host.onPreDestroy = [&](NetView& v) {
    // The hook runs while its view is being destroyed, and a second Destroy for the same view is
    // refused, so the hook cannot start an endless recursion.
    EXPECT_FALSE(a.client.Destroy(v.id())) << "already on its way out";
    if (v.id() == i1) {
      EXPECT_TRUE(a.client.Destroy(i2));
    }
  };
  ASSERT_TRUE(a.client.Destroy(i1));
  EXPECT_TRUE(a.client.views().empty());
  // The second view is destroyed completely inside the hook of the first, so the calls nest: i1
  // begins, i2 begins and ends, then i1 ends.
  EXPECT_EQ(Filter(a.log, {"predestroy", "destroy"}),
            (std::vector<std::string>{"predestroy " + i1.ToString() + " mine=1", "predestroy " + i2.ToString() + " mine=1",
                                      "destroy " + i2.ToString(), "destroy " + i1.ToString()}));
  WAIT(b.client.views().empty());
}

}  // namespace
}  // namespace nettest
