// Trust and safety: the server's stamps, membership and master-only checks, bounds, and what
// malformed or hostile input does (a log line and a refusal; the room keeps working).
#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "tests/services/net/scenarios.h"

namespace nettest {
namespace {

// Expands to a fatal assertion inside a loop that steps the world, so it needs a world called `w`
// in scope and works only in a function returning void. The condition is evaluated again as the
// world steps, and its source text goes into the failure message. The 15 seconds are world
// seconds, in place of RunUntil's default of 10.
#define WAIT(cond) ASSERT_TRUE(w.RunUntil([&] { return (cond); }, 15.0)) << "timed out waiting for " #cond

// A room with a, b and a raw member r (actor 3); a is master and owns view `va`.
struct RoomFixture : ::testing::Test {
  // Declared before the peers because each of them keeps a reference to it: members are built in
  // this order and destroyed in reverse, so the world outlives every peer.
  SimWorld w;
  Peer a{w, "a", "ua"};
  Peer b{w, "b", "ub"};
  RawPeer r{w, "r"};
  ViewId va;

  // The order of entry matters: the tests write actor numbers as literals, 1 for a, 2 for b and 3
  // for r, so r may join only once a and b are in. A fatal failure here keeps the test body from
  // running.
  void SetUp() override {
    ASSERT_TRUE(IntoRoom(w, {&a, &b}));
    NetView* v = a.client.Instantiate("Actor", {}, {});
    ASSERT_NE(v, nullptr);
    va = v->id();
    ASSERT_TRUE(r.Enter("raw"));
    ASSERT_TRUE(r.Join("Room"));
    // Waits until b has seen both r's arrival and a's view, so no test starts with those two still
    // on their way to b.
    ASSERT_TRUE(w.RunUntil([&] { return b.client.players().size() == 3 && b.client.FindView(va); }));
  }

  // Sends `m` from the raw member and returns the refusal it got, if any.
  std::optional<msg::Refusal> RefusalFor(const ClientMessage& m) {
    // Refusals from earlier in a test stay in r.got, so a new one shows only as a higher count.
    // With links of 10 ms each way, 0.2 s covers the round trip many times over. An empty result
    // means that none came within that time, and if several came the last is returned.
    const size_t before = r.Count<msg::Refusal>();
    r.Send(m);
    w.RunFor(0.2);
    auto all = r.All<msg::Refusal>();
    if (all.size() == before) return std::nullopt;
    return all.back();
  }
};

TEST_F(RoomFixture, MasterOnlyOperationsAreRefusedFromOthers) {
  engine::LogCapture logs;
  NetView* vb = b.client.Instantiate("Actor", {}, {});
  const ViewId ib = vb->id();
  WAIT(a.client.FindView(ib) != nullptr);
  // The marks are taken only after a has seen b's view. Otherwise the line for that creation would
  // land behind the mark and break the later checks that neither log grew.
  const size_t aLog = a.log.size(), bLog = b.log.size();
  msg::SetMaster sm;
  // The targets matter as much as the sender: r (actor 3) names others here, because a member is
  // allowed to destroy its own objects and that request would prove nothing.
  sm.actor = 2;
  msg::Kick k;
  k.actor = 1;
  msg::DestroyPlayer dp;
  dp.actor = 2;
  msg::Instantiate roomObj;
  roomObj.counter = 1;
  roomObj.templateName = "Actor";
  roomObj.roomObject = true;
  msg::SetOptions so;
  so.options.isOpen = false;
  struct Case {
    const char* what;
    ClientMessage m;
  } cases[] = {{"set master", sm}, {"kick", k}, {"destroy all", msg::DestroyAll{}}, {"destroy another's", dp},
               {"room object", roomObj}, {"options", so}};
  for (auto& c : cases) {
    auto refusal = RefusalFor(c.m);
    ASSERT_TRUE(refusal.has_value()) << c.what;
    EXPECT_EQ(refusal->code, ErrorCode::NotAllowed) << c.what;
  }
  // One log line for each of the six cases, so a refusal that is answered but not logged fails
  // here.
  EXPECT_EQ(logs.Count("Net.Server > refused"), 6u);
  // Nothing changed anywhere.
  EXPECT_EQ(a.LogFrom(aLog), std::vector<std::string>{});
  EXPECT_EQ(b.LogFrom(bLog), std::vector<std::string>{});
  EXPECT_TRUE(a.client.isMasterClient());
  EXPECT_TRUE(a.client.room()->isOpen);
  EXPECT_NE(a.client.FindView(ib), nullptr);
  EXPECT_EQ(a.client.players().size(), 3u);
  // The client library refuses them before sending.
  EXPECT_FALSE(b.client.SetMasterClient(2));
  // Enabling the switch on b leaves its lack of mastership as the reason for the false result. The
  // last check of this test turns it round: a is the master, but its switch is off.
  b.client.enableCloseConnection(true);
  EXPECT_FALSE(b.client.CloseConnection(1));
  EXPECT_FALSE(b.client.DestroyAll());
  EXPECT_FALSE(b.client.DestroyPlayerObjects(1));
  EXPECT_EQ(b.client.Instantiate("Actor", {}, {}, true), nullptr);
  EXPECT_FALSE(b.client.ChangeRoomOptions(RoomOptionsChange{}));
  a.client.enableCloseConnection(false);
  EXPECT_FALSE(a.client.CloseConnection(2)) << "kick is sent only while enabled";
}

TEST_F(RoomFixture, ViewRightsAreTheControllersOrTheMasters) {
  // r is neither the controller of `va` nor the master, so it has no right to any of these. The
  // transfer even names r itself as the new controller, and the call asks to be buffered for later
  // joiners.
  msg::Destroy d;
  d.view = va;
  msg::Transfer t;
  t.view = va;
  t.actor = 3;
  msg::Rpc cached;
  cached.view = va;
  cached.method = "Say";
  cached.target = RpcTarget::AllCached;
  cached.args = {Value("smuggled")};
  for (const ClientMessage& m : {ClientMessage(d), ClientMessage(t), ClientMessage(cached)}) {
    auto refusal = RefusalFor(m);
    ASSERT_TRUE(refusal.has_value());
    EXPECT_EQ(refusal->code, ErrorCode::NotAllowed);
  }
  EXPECT_NE(b.client.FindView(va), nullptr);
  EXPECT_EQ(b.client.FindView(va)->ownerActor(), 1);
  EXPECT_FALSE(b.Logged("rpc Say " + va.ToString() + " from=3 \"smuggled\""));
  // Ticks from anyone but the controller go nowhere.
  msg::Tick tick;
  tick.view = va;
  tick.tickNo = 1;
  // The value 666 is a marker: a writes its default tickValue of 0, so a recorded tick containing
  // 666 could only have come from r.
  tick.payload = EncodeStreams({{Value(int32_t(666))}, {}});
  const size_t bt = b.host.ticks.size();
  r.Send(tick);
  w.RunFor(0.2);
  // This searches the new ticks instead of expecting none, since a goes on ticking its own view
  // while the world runs.
  for (size_t i = bt; i < b.host.ticks.size(); ++i) EXPECT_EQ(b.host.ticks[i].find("666"), std::string::npos);
  // A late joiner gets no smuggled buffered call.
  Peer c(w, "c", "uc");
  ASSERT_TRUE(c.Connect());
  WAIT(c.client.state() == ClientState::Connected);
  ASSERT_TRUE(c.client.JoinRoom("Room"));
  // Buffered calls can follow the view they belong to, so the world runs a little longer after the
  // view appears before the log is checked.
  WAIT(c.client.FindView(va) != nullptr);
  w.RunFor(0.2);
  EXPECT_FALSE(c.Logged("rpc Say " + va.ToString() + " from=3 \"smuggled\""));
}

TEST_F(RoomFixture, AFixedViewIsNotTakenOverOnRequest) {
  msg::Instantiate fixed;
  fixed.counter = 1;
  fixed.templateName = "Actor";
  fixed.fixedOwner = true;
  r.Send(fixed);
  // The id is known in advance: r is actor 3 and chose counter 1 in its message, which gives view
  // 3:1.
  const ViewId vr{3, 1};
  WAIT(b.client.FindView(vr) != nullptr && a.client.FindView(vr) != nullptr);
  engine::LogCapture logs;
  // True here means only that the request was sent. The refusal comes from the server, so the test
  // looks for it in the server's log and in the unchanged controller on both clients.
  ASSERT_TRUE(b.client.RequestOwnership(vr));
  w.RunFor(0.5);
  EXPECT_TRUE(logs.Contains("Net.Server > refused RequestOwnership from actor 2: view " + vr.ToString())) << logs.Dump();
  EXPECT_EQ(a.client.FindView(vr)->controllerActor(), 3);
  EXPECT_EQ(b.client.FindView(vr)->controllerActor(), 3);
  // A view made without the option is taken over as before.
  ASSERT_TRUE(b.client.RequestOwnership(va));
  WAIT(a.client.FindView(va)->ownerActor() == 2);
}

TEST_F(RoomFixture, TheServerMeasuresEveryMembersRoundTripItself) {
  // Gives the server time to probe the members and pass the results on. Both a and b are then
  // asked, as each must hold the same kind of figures for all three members.
  w.RunFor(2.5);
  // The links here take 10 ms each way; the raw member never answers a probe.
  for (Peer* p : {&a, &b}) {
    ASSERT_NE(p->client.GetPlayer(1), nullptr);
    // Two trips of 10 ms make 20 the lowest possible result. The upper bound is loose to leave
    // room for stepping and pumping delays, and -1 marks a member that has not been measured.
    EXPECT_GE(p->client.GetPlayer(1)->roundTrip, 20);
    EXPECT_LT(p->client.GetPlayer(1)->roundTrip, 200);
    EXPECT_GE(p->client.GetPlayer(2)->roundTrip, 20);
    EXPECT_EQ(p->client.GetPlayer(3)->roundTrip, -1);
  }
  // An answer to a probe it never got counts for nothing.
  msg::RoundTripAnswer madeUp;
  // r answers with an id it made up. After another 2.5 s its figure must still be -1, so an answer
  // alone is not enough to set a round trip.
  madeUp.probeId = 12345;
  r.Send(madeUp);
  w.RunFor(2.5);
  EXPECT_EQ(a.client.GetPlayer(3)->roundTrip, -1);
}

TEST_F(RoomFixture, PermissiveWhereTheGameNeedsIt) {
  // Any member writes room properties, takes over a view, calls any method, raises events.
  msg::SetRoomProps rp;
  rp.props = {{"stageStatus", Value(int32_t(2))}};
  EXPECT_FALSE(RefusalFor(rp));
  msg::RequestOwnership ro;
  ro.view = va;
  EXPECT_FALSE(RefusalFor(ro));
  WAIT(a.client.FindView(va)->ownerActor() == 3);
  // The line gives the new controller, then the former one: 3 took over from 1, and a no longer
  // holds the view.
  EXPECT_TRUE(a.Logged("controller " + va.ToString() + " 3 1 mine=0"));
  EXPECT_TRUE(b.Logged("room props {stageStatus=2} by 3"));
  // Another player's properties: only shared keys.
  msg::SetPlayerProps shared;
  shared.target = 1;
  shared.props = {{"idx", Value(int32_t(4))}};
  EXPECT_FALSE(RefusalFor(shared));
  msg::SetPlayerProps other;
  other.target = 1;
  // Mixes the key that was just accepted with one that is not shared. The write is refused as a
  // whole: `idx` stays at 4 instead of becoming 5, and `name` is never set.
  other.props = {{"idx", Value(int32_t(5))}, {"name", Value("x")}};
  auto refusal = RefusalFor(other);
  ASSERT_TRUE(refusal);
  EXPECT_EQ(refusal->code, ErrorCode::NotAllowed);
  WAIT(a.client.localPlayer()->properties.GetInt32("idx") == 4);
  EXPECT_FALSE(a.client.localPlayer()->properties.Has("name"));
}

TEST_F(RoomFixture, EveryRelayCarriesTheServersSenderStamp) {
  engine::LogCapture logs;
  // A server message (with a sender field) sent by a client is dropped; the connection stays.
  msg::RpcCall forged;
  forged.sender = 1;
  forged.view = va;
  forged.method = "Say";
  forged.args = {Value("forged")};
  // Sent as raw bytes because Send takes only client messages, and this is a kind that only the
  // server should produce.
  r.SendBytes(Encode(ServerMessage(forged)));
  msg::Rpc real;
  real.view = va;
  real.method = "Say";
  real.target = RpcTarget::AllOrdered;
  real.args = {Value("real")};
  r.Send(real);
  // The genuine call went out after the forged one on the same ordered channel. Once b has it, the
  // forged call has had its turn, so its absence from the log is conclusive.
  WAIT(b.Logged("rpc Say " + va.ToString() + " from=3 \"real\""));
  EXPECT_FALSE(b.Logged("rpc Say " + va.ToString() + " from=1 \"forged\""));
  EXPECT_TRUE(logs.Contains("claiming a sender; dropped"));
  EXPECT_FALSE(r.disconnected);
  for (const auto& call : r.All<msg::RpcCall>()) EXPECT_EQ(call.sender, 3);
}

TEST_F(RoomFixture, BadInputIsRejectedAndTheRoomKeepsWorking) {
  engine::LogCapture logs;
  // Unknown method, wrong count, wrong kind: receivers log and drop.
  ASSERT_TRUE(a.client.Rpc(va, "Nope", RpcTarget::AllOrdered, {}));
  // The client sends these without checking them against the method, so Rpc returns true and the
  // receivers do the rejecting. AllOrdered reaches the sender too, which is why the log counts
  // below expect at least two lines: one from a and one from b.
  ASSERT_TRUE(a.client.Rpc(va, "Num", RpcTarget::AllOrdered, {Value("not a number")}));
  ASSERT_TRUE(a.client.Rpc(va, "Num", RpcTarget::AllOrdered, {Value(int32_t(1)), Value(int32_t(2))}));
  // The valid call goes last and serves as a marker: when b logs it, the three bad ones have
  // already been handled, and it must be b's only call.
  ASSERT_TRUE(a.client.Rpc(va, "Num", RpcTarget::AllOrdered, {Value(int32_t(3))}));
  WAIT(b.Logged("rpc Num " + va.ToString() + " from=1 3"));
  EXPECT_EQ(b.Count("rpc "), 1u);
  EXPECT_GE(logs.Count("Net.Rpc > no method Nope"), 2u);
  EXPECT_GE(logs.Count("Net.Rpc > Num argument 0 is string, expects int32"), 2u);
  EXPECT_GE(logs.Count("Net.Rpc > Num on view " + va.ToString() + " got 2 arguments"), 2u);
  // A call naming a view that is not in the room; a call to a non-member.
  msg::Rpc ghost;
  // Sent without waiting for an answer. It is checked further down through the server's log line
  // about view 9:9.
  ghost.view = ViewId{9, 9};
  ghost.method = "Say";
  ghost.args = {Value("x")};
  r.Send(ghost);
  msg::Rpc toNobody;
  toNobody.view = va;
  toNobody.method = "Say";
  toNobody.target = RpcTarget::Player;
  toNobody.targetActor = 42;
  toNobody.args = {Value("x")};
  auto refusal = RefusalFor(toNobody);
  ASSERT_TRUE(refusal);
  EXPECT_EQ(refusal->code, ErrorCode::InvalidRequest);
  EXPECT_TRUE(logs.Contains("names unknown view 9:9"));
  // Wrong property kinds.
  msg::SetRoomProps badKind;
  badKind.props = {{"pos", Value(Vec3{1, 2, 3})}};
  refusal = RefusalFor(badKind);
  ASSERT_TRUE(refusal);
  EXPECT_EQ(refusal->code, ErrorCode::InvalidRequest);
  // An unparsable filter is answered FilterError.
  msg::QueryRooms q;
  q.requestId = 77;
  q.filter.text = "C0 = 'x'";
  r.Send(q);
  WAIT(r.Count<msg::RoomList>() == 1);
  // A query gets its error inside the room list that answers it, not as a separate refusal, so the
  // code is read from there.
  EXPECT_EQ(r.All<msg::RoomList>()[0].code, ErrorCode::FilterError);
  EXPECT_FALSE(r.disconnected);
  // The room still relays.
  ASSERT_TRUE(a.client.Raise(1, Value(int32_t(1))));
  WAIT(b.Logged("event 1 from=1 1"));
}

TEST_F(RoomFixture, MalformedBytesCloseOnlyTheSender) {
  engine::LogCapture logs;
  // A truncated call: the kind and a view id, then nothing.
  std::vector<uint8_t> bytes = Encode(ClientMessage(msg::Raise{}));
  // Dropping the last byte of a validly encoded message leaves a readable kind with a body that
  // ends too soon.
  bytes.pop_back();
  r.SendBytes(bytes);
  WAIT(r.disconnected);
  // The server tells the sender the cause before the link goes down, so the closing message must
  // already be among those received when the disconnect is seen.
  ASSERT_EQ(r.Count<msg::Closing>(), 1u);
  EXPECT_EQ(r.All<msg::Closing>()[0].cause, DisconnectCause::ProtocolError);
  EXPECT_TRUE(logs.Contains("Net.Server > connection"));
  WAIT(a.Count("left 3") == 1 && b.Count("left 3") == 1);
  ASSERT_TRUE(a.client.Raise(1, Value(int32_t(2))));
  WAIT(b.Logged("event 1 from=1 2"));
}

TEST_F(RoomFixture, NonMembersCannotActOnRooms) {
  // This connection has completed the handshake but joined no room, which separates membership
  // from being connected.
  RawPeer outsider(w, "o");
  ASSERT_TRUE(outsider.Enter("outsider"));
  msg::SetRoomProps rp;
  rp.props = {{"x", Value(int32_t(1))}};
  msg::Raise ev;
  ev.code = 5;
  for (const ClientMessage& m : {ClientMessage(rp), ClientMessage(ev)}) {
    const size_t before = outsider.Count<msg::Refusal>();
    outsider.Send(m);
    w.RunFor(0.2);
    // Exactly one refusal for each message: neither silence nor a second answer would pass.
    ASSERT_EQ(outsider.Count<msg::Refusal>(), before + 1);
    EXPECT_EQ(outsider.All<msg::Refusal>().back().code, ErrorCode::NotAllowed);
  }
  EXPECT_FALSE(a.client.room()->properties.Has("x"));
  EXPECT_EQ(a.Count("event 5"), 0u);
}

TEST_F(RoomFixture, BoundsAnswerLimitExceeded) {
  // 64 KiB per reliable message.
  msg::Raise big;
  // 70 KiB is over the 64 KiB limit on the content alone, whatever the encoding adds. The sender
  // is refused but stays connected, as the rest of the test depends on r.
  big.content = Value(std::string(70 * 1024, 'x'));
  auto refusal = RefusalFor(big);
  ASSERT_TRUE(refusal);
  EXPECT_EQ(refusal->code, ErrorCode::LimitExceeded);
  // 256 KiB of room properties: four 60 KiB values fit, a fifth does not.
  for (int i = 0; i < 4; ++i) {
    msg::SetRoomProps p;
    // Each value fits in one message, and the keys differ so that the sizes add up instead of
    // replacing each other. Four make 240 KiB, under the 256 KiB limit, while the fifth would
    // bring the total to 300 KiB.
    p.props = {{"blob" + std::to_string(i), Value(std::string(60 * 1024, 'y'))}};
    EXPECT_FALSE(RefusalFor(p)) << i;
  }
  msg::SetRoomProps last;
  last.props = {{"blob9", Value(std::string(60 * 1024, 'z'))}};
  refusal = RefusalFor(last);
  ASSERT_TRUE(refusal);
  EXPECT_EQ(refusal->code, ErrorCode::LimitExceeded);
  EXPECT_FALSE(a.client.room()->properties.Has("blob9"));
  // 400 messages a second, bursts of 800.
  const size_t before = r.Count<msg::Refusal>();
  // The loop does not step the world, so simulated time stands still and no allowance is regained
  // between sends. Of the 900 messages the burst lets 800 through, which is why b's count is
  // exact.
  for (int i = 0; i < 900; ++i) {
    msg::Raise e;
    e.code = 7;
    e.content = Value(int32_t(i));
    r.Send(e);
  }
  w.RunFor(0.5);
  EXPECT_GE(r.Count<msg::Refusal>(), before + 1);
  EXPECT_EQ(r.All<msg::Refusal>().back().code, ErrorCode::LimitExceeded);
  EXPECT_EQ(b.Count("event 7"), 800u);
}

// Every message the rate refuses is answered: a query with its list (LimitExceeded), anything
// else with a refusal, so no reliable message goes unanswered.
TEST_F(RoomFixture, EveryMessageOverTheRateIsAnswered) {
  w.RunFor(2.0);  // a full burst
  const size_t refusalsBefore = r.Count<msg::Refusal>();
  for (uint32_t i = 0; i < 900; ++i) {
    msg::QueryRooms q;
    // The ids run from 1000 to 1899, so each answer can be matched to its query by position.
    q.requestId = 1000 + i;
    r.Send(q);
  }
  WAIT(r.Count<msg::RoomList>() == 900);
  const auto lists = r.All<msg::RoomList>();
  size_t limited = 0;
  for (uint32_t i = 0; i < 900; ++i) {
    EXPECT_EQ(lists[i].requestId, 1000 + i) << "answers in request order";
    limited += lists[i].code == ErrorCode::LimitExceeded;
  }
  // 900 queries against a full burst of 800 leave 100 over the rate.
  EXPECT_EQ(limited, 100u);
  EXPECT_EQ(r.Count<msg::Refusal>(), refusalsBefore) << "queries are answered by their list";
  // Two seconds at 400 messages a second restore the 800 that the queries used up, so the events
  // below meet a full burst again.
  w.RunFor(2.0);
  for (int i = 0; i < 900; ++i) {
    msg::Raise e;
    e.code = 8;
    r.Send(e);
  }
  WAIT(b.Count("event 8") == 800);
  w.RunFor(0.5);
  EXPECT_EQ(r.Count<msg::Refusal>(), refusalsBefore + 100);
  EXPECT_FALSE(r.disconnected);
}

// A filter past the grammar's bounds is a bad filter, not a malformed message.
TEST_F(RoomFixture, FiltersPastTheGrammarsBoundsAreAnsweredFilterError) {
  // Each filter breaks one bound only: the length of a string value, the number of terms or the
  // length of a key. A bound that is not enforced therefore shows up as one answer with the wrong
  // code.
  LobbyFilter longCode;
  longCode.Equals("C2", std::string(65, 'a'));
  LobbyFilter manyTerms;
  for (int i = 0; i < 17; ++i) manyTerms.Equals("C9", i);
  LobbyFilter longKey;
  longKey.Equals(std::string(33, 'k'), 1);
  uint32_t id = 50;
  for (const LobbyFilter* f : {&longCode, &manyTerms, &longKey}) {
    msg::QueryRooms q;
    q.requestId = ++id;
    // Makes the server take the filter from its terms. The last query below leaves this alone and
    // sends its filter as text.
    q.filter.isText = false;
    q.filter.terms = *f;
    r.Send(q);
  }
  msg::QueryRooms longText;
  longText.requestId = ++id;
  longText.filter.text = std::string(600, ' ');
  r.Send(longText);
  WAIT(r.Count<msg::RoomList>() == 4);
  for (const auto& l : r.All<msg::RoomList>()) EXPECT_EQ(l.code, ErrorCode::FilterError) << l.requestId;
  EXPECT_FALSE(r.disconnected);
  // Bad filters must not be counted as malformed input, which would close the connection.
  EXPECT_EQ(w.server().stats().protocolErrors, 0u);
}

// Forty views ticking at 20 Hz are 800 messages a second, twice the rate: one pump's ticks count
// as one message, so every property write of their owner still passes, echoed to it and applied
// everywhere.
TEST(NetBounds, ManyTickingViewsLoseNoPropertyWrite) {
  SimWorld w;
  Peer a(w, "a", "ua"), b(w, "b", "ub");
  ASSERT_TRUE(IntoRoom(w, {&a, &b}));
  for (int i = 0; i < 40; ++i) ASSERT_NE(a.client.Instantiate("Actor", {}, {}), nullptr);
  WAIT(b.client.views().size() == 40);
  // If every tick counted, 800 a second against a rate of 400 would eat up 400 of the burst each
  // second, and all 800 would be gone after two seconds. Three seconds therefore leave no reserve
  // to hide lost writes.
  w.RunFor(3.0);  // past the burst
  const size_t aFrom = a.log.size(), bFrom = b.log.size();
  const size_t ticksFrom = b.host.ticks.size();
  constexpr int kWrites = 300;
  // Two writes per step of 0.01 s make 200 messages a second for three seconds, under the rate of
  // 400 as long as the ticks are not counted one by one.
  for (int i = 0; i < kWrites; ++i) {
    ASSERT_TRUE(a.client.SetRoomProperties({{"n", Value(int32_t(i))}}));
    ASSERT_TRUE(a.client.SetPlayerProperties(a.client.localActor(), {{"p", Value(int32_t(i))}}));
    w.Step();
  }
  w.RunFor(1.0);
  std::vector<std::string> expected;
  for (int i = 0; i < kWrites; ++i) {
    expected.push_back("room props {n=" + std::to_string(i) + "} by 1");
    expected.push_back("player props 1 {p=" + std::to_string(i) + "} by 1");
  }
  // Comparing the full sequence catches a lost, repeated or reordered write, on the writer as well
  // as on the other member.
  EXPECT_EQ(Filter(a.LogFrom(aFrom), {"room props", "player props"}), expected);
  EXPECT_EQ(Filter(b.LogFrom(bFrom), {"room props", "player props"}), expected);
  EXPECT_EQ(b.client.room()->properties.GetInt32("n"), kWrites - 1);
  // Forty views at 20 Hz over the three seconds of writing give 2400 ticks. The further second run
  // after the loop is slack.
  EXPECT_GE(b.host.ticks.size() - ticksFrom, 40u * 20 * 3) << "the ticks flowed all along";
}

TEST(NetSafety, HandshakeRefusals) {
  SimWorld w;
  RoomServerConfig cfg = TestConfig();
  Peer app(w, "app", "u1"), region(w, "region", "u2");
  ConnectSettings s;
  s.appId = "someone-else";
  s.userId = "u1";
  s.region = "us";
  ASSERT_TRUE(app.client.Connect(s));
  ASSERT_TRUE(region.Connect("mars"));
  WAIT(app.Count("disconnected") == 1 && region.Count("disconnected") == 1);
  // The whole log is compared, so a connection reported as made before the refusal would fail too.
  EXPECT_EQ(app.log, std::vector<std::string>{"disconnected InvalidApplication"});
  EXPECT_EQ(region.log, std::vector<std::string>{"disconnected InvalidRegion"});
}

TEST(NetSafety, VerifierRefusesWithAuthRejected) {
  RoomServerConfig cfg = TestConfig();
  // The server's own check decides on the token alone, so the two clients below differ in what
  // matters only by theirs.
  cfg.verifyAuth = [](const AuthRequest& r) { return r.token == "good"; };
  SimWorld w(7, cfg);
  Peer bad(w, "bad", "u1"), good(w, "good", "u2");
  ConnectSettings s;
  s.userId = "u1";
  s.region = "us";
  s.token = "forged";
  ASSERT_TRUE(bad.client.Connect(s));
  s.userId = "u2";
  s.token = "good";
  ASSERT_TRUE(good.client.Connect(s));
  WAIT(bad.Count("disconnected") == 1 && good.Count("connected") == 1);
  EXPECT_TRUE(bad.Logged("disconnected AuthRejected"));
}

TEST(NetSafety, KickDuplicateUserIdsAndTakeover) {
  SimWorld w;
  Peer a(w, "a", "same"), b(w, "b", "same"), c(w, "c", "other");
  ASSERT_TRUE(IntoRoom(w, {&a, &b, &c}));
  // Duplicate user ids are allowed; FindPlayer gives the lowest actor number.
  ASSERT_NE(c.client.FindPlayer("same"), nullptr);
  EXPECT_EQ(c.client.FindPlayer("same")->actorNumber, 1);
  NetView* v = a.client.Instantiate("Actor", {}, {});
  const ViewId id = v->id();
  WAIT(c.client.FindView(id) != nullptr);
  // Takeover: any member, granted at once, applied at dispatch everywhere.
  ASSERT_TRUE(c.client.RequestOwnership(id));
  // The request has been sent but nothing has been dispatched yet, so c must not treat the view as
  // its own. Control changes on c in the same way as on the others, when the server's message is
  // dispatched.
  EXPECT_FALSE(c.client.FindView(id)->isMine());
  WAIT(c.client.FindView(id)->isMine() && a.client.FindView(id)->ownerActor() == 3);
  // The prefix stops before the `mine` flag, which is 1 on c and 0 on a and b, so one pattern fits
  // all three. Each must report the change exactly once.
  for (Peer* p : {&a, &b, &c}) EXPECT_EQ(p->Count("controller " + id.ToString() + " 3 1"), 1u) << p->name;
  // Kick: the kicked gets "left room" then ClosedByMaster; the others "player left".
  a.client.enableCloseConnection(true);
  ASSERT_TRUE(a.client.CloseConnection(2));
  WAIT(b.Logged("disconnected ClosedByMaster") && c.Count("left 2") == 1);
  // Order is part of the check: b learns that it has left the room, and is already outside it in
  // that callback, before it learns why it was disconnected.
  EXPECT_EQ(Filter(b.log, {"left room", "disconnected"}),
            (std::vector<std::string>{"left room inRoom=0", "disconnected ClosedByMaster"}));
  EXPECT_EQ(c.client.FindPlayer("same")->actorNumber, 1);
}

TEST(NetSafety, RefusedRoomObjectFromJustDemotedMasterIsDestroyed) {
  SimWorld w;
  Peer a(w, "a", "ua"), b(w, "b", "ub");
  ASSERT_TRUE(IntoRoom(w, {&a, &b}));
  // No step may come between this call and the next. The server handles the handover first, while
  // a has not yet heard of it and still lets itself create a room object.
  ASSERT_TRUE(a.client.SetMasterClient(2));
  NetView* v = a.client.Instantiate("Actor", {}, {}, true);  // a still believes it is master
  ASSERT_NE(v, nullptr);
  // The id is copied out now because the refusal destroys the view and leaves `v` dangling.
  const std::string id = v->id().ToString();
  WAIT(a.Logged("destroy " + id));
  EXPECT_TRUE(a.Logged("predestroy " + id + " mine=0"));
  w.RunFor(0.3);
  // This is the line b would have written as the new master, had the refused object reached it.
  EXPECT_FALSE(b.Logged("create " + id + " Actor owner=0 mine=1"));
  EXPECT_TRUE(b.client.views().empty());
}

TEST(NetSafety, ReceiverWithoutTheTemplateIgnoresTheView) {
  engine::LogCapture logs;
  SimWorld w;
  Peer a(w, "a", "ua"), b(w, "b", "ub");
  // Must be set before the view is made, as the lookup happens when b receives it. "Missing" is on
  // every host's list from the start.
  b.host.lacks.insert("Rare");
  ASSERT_TRUE(IntoRoom(w, {&a, &b}));
  EXPECT_EQ(a.client.Instantiate("Missing", {}, {}), nullptr) << "a caller lacking it gets nothing";
  NetView* rare = a.client.Instantiate("Rare", {}, {});
  ASSERT_NE(rare, nullptr);
  const ViewId ir = rare->id();
  NetView* v = a.client.Instantiate("Actor", {}, {});
  const ViewId known = v->id();
  ASSERT_TRUE(a.client.Rpc(ir, "Say", RpcTarget::AllOrdered, {Value("to rare")}));
  ASSERT_TRUE(a.client.Rpc(known, "Say", RpcTarget::AllOrdered, {Value("to known")}));
  // The call on the known view was sent after the one on the ignored view, so seeing it shows that
  // b got past the latter and carried on.
  WAIT(b.Logged("rpc Say " + known.ToString() + " from=1 \"to known\""));
  EXPECT_TRUE(b.Logged("missing " + ir.ToString()));
  EXPECT_EQ(b.client.FindView(ir), nullptr);
  EXPECT_TRUE(logs.Contains("Net.View > no template Rare"));
  EXPECT_TRUE(a.Logged("rpc Say " + ir.ToString() + " from=1 \"to rare\""));
  // Destroying the ignored view is harmless there.
  ASSERT_TRUE(a.client.Destroy(ir));
  // Another marker: b can log this event only after it has dealt with the destroy sent before it.
  ASSERT_TRUE(a.client.Raise(1, Value(int32_t(0))));
  WAIT(b.Logged("event 1 from=1 0"));
}

}  // namespace
}  // namespace nettest

namespace nettest {
namespace {

TEST(NetViews, DestroyAllListsItsIdsSoLaterViewsSurvive) {
  SimWorld w;
  Peer a(w, "a", "ua"), b(w, "b", "ub");
  ASSERT_TRUE(IntoRoom(w, {&a, &b}));
  const ViewId x = a.client.Instantiate("Actor", {}, {})->id();
  const ViewId y = b.client.Instantiate("Actor", {}, {})->id();
  WAIT(a.client.FindView(y) && b.client.FindView(x));
  // b is paused (a scene change) and makes a view the master has not seen when it destroys all.
  b.client.setDispatchRunning(false);
  ASSERT_TRUE(a.client.DestroyAll());
  const ViewId z = b.client.Instantiate("Actor", {}, {})->id();
  w.RunFor(0.5);
  b.client.setDispatchRunning(true);
  WAIT(a.client.FindView(z) != nullptr);
  w.RunFor(0.2);
  for (Peer* p : {&a, &b}) {
    EXPECT_EQ(p->client.FindView(x), nullptr) << p->name;
    EXPECT_EQ(p->client.FindView(y), nullptr) << p->name;
    EXPECT_NE(p->client.FindView(z), nullptr) << p->name;
  }
  // A member may destroy its own objects; the master anyone's.
  ASSERT_TRUE(b.client.DestroyPlayerObjects(2));
  WAIT(a.client.FindView(z) == nullptr && b.client.FindView(z) == nullptr);
  EXPECT_TRUE(a.Logged("predestroy " + z.ToString() + " mine=0"));
}

TEST(NetViews, AnEngineDestroyIsForgottenLocallyOnly) {
  SimWorld w;
  Peer a(w, "a", "ua"), b(w, "b", "ub");
  ASSERT_TRUE(IntoRoom(w, {&a, &b}));
  const ViewId x = a.client.Instantiate("Actor", {}, {})->id();
  WAIT(b.client.FindView(x) != nullptr);
  b.client.ForgetView(x);
  EXPECT_EQ(b.client.FindView(x), nullptr);
  EXPECT_FALSE(b.Logged("predestroy " + x.ToString() + " mine=0")) << "no hook for the engine's own destroy";
  // Gives a message from b, if it sent one, time to reach a, where the view must still exist.
  w.RunFor(0.3);
  EXPECT_NE(a.client.FindView(x), nullptr);
}

TEST(NetBounds, TheRoomCacheIsBounded) {
  RoomServerConfig cfg = TestConfig();
  // The first view and the three cached calls carrying 0, 1 and 2 fill the four places exactly.
  // The call carrying 99 and the second view are then both over the limit.
  cfg.limits.maxCacheItems = 4;
  SimWorld w(7, cfg);
  Peer a(w, "a", "ua"), b(w, "b", "ub");
  ASSERT_TRUE(IntoRoom(w, {&a, &b}));
  engine::LogCapture logs;
  const ViewId x = a.client.Instantiate("Actor", {}, {})->id();
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(a.client.Rpc(x, "Num", RpcTarget::AllCached, {Value(int32_t(i))}));
  ASSERT_TRUE(a.client.Rpc(x, "Num", RpcTarget::AllCached, {Value(int32_t(99))}));
  NetView* over = a.client.Instantiate("Actor", {}, {});
  // The caller gets its copy at once, before the server has judged the request, so a full cache
  // shows only later, when that copy is removed.
  ASSERT_NE(over, nullptr);
  const ViewId o = over->id();
  WAIT(a.client.FindView(o) == nullptr);  // refused: the caller's copy goes
  EXPECT_TRUE(logs.Contains("room cache full"));
  WAIT(b.Logged("rpc Num " + x.ToString() + " from=1 2"));
  w.RunFor(0.2);
  // A cached call that finds no room is not relayed either, so even a member already present never
  // sees it.
  EXPECT_FALSE(b.Logged("rpc Num " + x.ToString() + " from=1 99"));
  EXPECT_EQ(b.client.FindView(o), nullptr);
}

TEST(NetBounds, ASlowReceiverPastFourMebibytesQueuedIsClosed) {
  SimWorld w;
  Peer a(w, "a", "ua"), b(w, "b", "ub");
  ASSERT_TRUE(IntoRoom(w, {&a, &b}));
  LinkParams slow;
  slow.latency = 3.0;  // b's link now holds a lot in flight
  slow.name = "b";
  // The world's `link` settings apply only to links made later, so b's existing link has to be
  // changed by name.
  w.net().SetParams("b", slow);
  const std::string blob(60 * 1024, 'q');
  // 90 blobs of 60 KiB make 5400 KiB, past the limit of 4096 KiB, which the 69th blob crosses.
  // Each blob stays under the message size limit and 90 is far below the burst of 800, so a itself
  // is not refused.
  for (int i = 0; i < 90; ++i) ASSERT_TRUE(a.client.Raise(1, Value(blob)));
  WAIT(b.Logged("disconnected QueueOverflow"));
  WAIT(a.Count("left 2") == 1);
  // Only the receiver that fell behind is closed; the sender that filled its queue stays in the
  // room.
  EXPECT_EQ(a.client.state(), ClientState::InRoom);
}

}  // namespace
}  // namespace nettest
