/*
 * Drives clients through room scenarios in a World and compares the text lines each peer logged
 * with exact expected lines. IntoRoom brings peers into one room in a fixed order, which gives the
 * actor numbers that the expected texts contain. Each scenario then makes calls, waits on the
 * clock until their effects are visible, and checks logs and cached state. Log positions taken
 * before an action keep earlier lines out of a comparison, and Filter and Ordered reduce a log to
 * the kinds of line under test. A failed wait or assertion ends the scenario, since later stages
 * build on earlier ones.
 */
#include "tests/services/net/scenarios.h"

#include <gtest/gtest.h>

namespace nettest {

namespace {

// Expects a World named w in scope and re-evaluates the condition as the clock runs. Failure
// returns from the scenario, so it fits only functions returning void; the condition's own text
// goes into the message.
#define WAIT(cond) ASSERT_TRUE(w.RunUntil([&] { return (cond); }, 15.0)) << "timed out waiting for " #cond

// Matches a room made by MatchRoom("PointMatch", "None", 0, 6). C3 is not tested.
const char* kMatch = "C0 = \"PointMatch\" AND C1 = \"Match\" AND C2 = \"None\" AND C9 = 6";
// Adds a range to the equality tests: a room with C3 = 1 passes, one with C3 = 3 would not.
const char* kParty = "C0 = \"Party\" AND C1 = \"Match\" AND C2 = \"aB3dE5gH\" AND (C3 BETWEEN 0 AND 2) AND C9 = 7";
// Without a C0 term, rooms of different kinds can match.
const char* kLoose = "C1 = \"Match\" AND C2 = \"None\" AND C9 = 6";

// The five properties are also named as listed keys, because the lobby queries filter on them and
// ScenarioTwoClients reads C9 and C0 back from a query result.
RoomOptions MatchRoom(const std::string& kind, const std::string& code, int32_t c3, int32_t c9) {
  RoomOptions o;
  o.maxPlayers = 6;
  o.lobby = "inGameLobby";
  o.listedKeys = {"C0", "C1", "C2", "C3", "C9"};
  o.properties = {{"C0", Value(kind)}, {"C1", Value("Match")}, {"C2", Value(code)}, {"C3", Value(c3)}, {"C9", Value(c9)}};
  return o;
}

std::string Id(const NetView* v) { return v->id().ToString(); }

}  // namespace

// Keeps the lines that start with one of the prefixes, in log order. rfind with position 0 can
// match only at the start of the line, and the break stops a line from being copied twice when two
// prefixes fit. An empty prefix list gives an empty result.
std::vector<std::string> Filter(const std::vector<std::string>& log, const std::vector<std::string>& prefixes) {
  std::vector<std::string> out;
  for (const auto& l : log)
    for (const auto& p : prefixes)
      if (l.rfind(p, 0) == 0) {
        out.push_back(l);
        break;
      }
  return out;
}

// Keeps the kinds of line whose order can be compared between peers. Create lines are left out
// because the creator logs its own inside Instantiate while the others log it on arrival. Calls
// sent with RpcTarget::All have the same problem at the sender, so logs compared in full should
// hold only calls that come back through the server.
std::vector<std::string> Ordered(const std::vector<std::string>& log) {
  return Filter(log, {"room props", "player props", "event", "rpc", "entered", "left ", "master", "controller"});
}

// The first peer creates the room and the others join one at a time, each waiting until it is in
// before the next starts. Passing {a, b, c} therefore gives actors 1, 2 and 3, with a as master.
// The vector must not be empty. The first refused call or timed-out wait returns false and leaves
// the peers as they are.
bool IntoRoom(World& w, const std::vector<Peer*>& peers, const std::string& room) {
  for (Peer* p : peers)
    if (!p->Connect("us")) return false;
  // The connections run side by side, so one wait covers them all.
  if (!w.RunUntil([&] {
        for (Peer* p : peers)
          if (p->client.state() != ClientState::Connected) return false;
        return true;
      }))
    return false;
  RoomOptions o;
  o.maxPlayers = 8;
  if (!peers[0]->client.CreateRoom(room, o)) return false;
  if (!w.RunUntil([&] { return peers[0]->client.inRoom(); })) return false;
  for (size_t i = 1; i < peers.size(); ++i) {
    if (!peers[i]->client.JoinRoom(room)) return false;
    if (!w.RunUntil([&] { return peers[i]->client.inRoom(); })) return false;
  }
  // Everyone has seen everyone.
  return w.RunUntil([&] {
    // inRoom tells only that a peer is in itself. The earlier members learn of a joiner by
    // message, so with three peers each of the three player lists must reach size 3.
    for (Peer* p : peers)
      if (p->client.players().size() != peers.size()) return false;
    return true;
  });
}

// 1. Two clients: both region roads, counts, create, the game's filters, join, every call
// target and the echoes.
void ScenarioTwoClients(World& w) {
  Peer a(w, "a", "userA"), b(w, "b", "userB");
  ASSERT_TRUE(a.Connect("us"));
  WAIT(a.client.state() == ClientState::Connected);
  ASSERT_TRUE(b.Connect(""));  // best region
  WAIT(b.client.state() == ClientState::Connected);
  EXPECT_TRUE(a.Logged("connected region=us"));
  EXPECT_TRUE(b.Logged("connected region=us"));
  // value_or turns a missing stored choice into a plain mismatch instead of reading an empty
  // optional.
  EXPECT_EQ(b.regions.Load().value_or(""), "us|jp,us");
  EXPECT_EQ(a.client.region(), "us");
  // The count includes b itself.
  EXPECT_EQ(b.client.playersOnMaster(), 2);
  EXPECT_EQ(b.client.roomCount(), 0);

  // A second connect reuses the stored choice (no probing: it is in at once).
  ASSERT_TRUE(b.client.Disconnect());
  WAIT(b.Logged("disconnected ClientRequest"));
  ASSERT_TRUE(b.Connect(""));
  // The state is tested instead of the log, which still holds the "connected" line of the first
  // connection.
  WAIT(b.client.state() == ClientState::Connected);
  EXPECT_EQ(b.client.region(), "us");

  ASSERT_TRUE(a.client.JoinLobby());
  WAIT(a.Logged("joined lobby"));
  EXPECT_TRUE(a.client.inLobby());

  ASSERT_TRUE(a.client.CreateRoom("R1", MatchRoom("PointMatch", "None", 0, 6)));
  WAIT(a.client.inRoom());
  EXPECT_FALSE(a.client.inLobby());
  // Comparing from "created room" to the end of the log proves both the order of the two lines and
  // that nothing else followed them.
  EXPECT_EQ(a.LogFrom(a.IndexOf("created room")),
            (std::vector<std::string>{"created room", "joined room R1 actor=1 master=1 players=1:userA"}));

  // Five queries are sent without waiting in between. The log lines are matched by query id, but
  // the checks on b.lists[0] also rely on the first query being answered first.
  const uint32_t q1 = b.client.QueryRooms("inGameLobby", kMatch);
  const uint32_t q2 = b.client.QueryRooms("inGameLobby", kParty);
  const uint32_t q3 = b.client.QueryRooms("inGameLobby", kLoose);
  // A refused filter still gets its answer, with FilterError and no rooms. It must not fall back
  // to listing R1, which the left half alone would match.
  const uint32_t q4 = b.client.QueryRooms("inGameLobby", "C1 = \"Match\" OR 1 = 1");
  const uint32_t q5 = b.client.QueryRooms("otherLobby", "");
  WAIT(b.lists.size() == 5);
  EXPECT_TRUE(b.Logged("list " + std::to_string(q1) + " Ok [R1]"));
  EXPECT_TRUE(b.Logged("list " + std::to_string(q2) + " Ok []"));
  EXPECT_TRUE(b.Logged("list " + std::to_string(q3) + " Ok [R1]"));
  EXPECT_TRUE(b.Logged("list " + std::to_string(q4) + " FilterError []"));
  EXPECT_TRUE(b.Logged("list " + std::to_string(q5) + " Ok []"));
  ASSERT_EQ(b.lists[0].rooms.size(), 1u);
  EXPECT_EQ(b.lists[0].rooms[0].properties.GetInt32("C9"), 6);
  EXPECT_EQ(b.lists[0].rooms[0].properties.GetString("C0"), "PointMatch");
  EXPECT_EQ(b.lists[0].rooms[0].maxPlayers, 6);

  // A party room is found by its code only.
  ASSERT_TRUE(b.client.CreateRoom("P1", MatchRoom("Party", "aB3dE5gH", 1, 7)));
  WAIT(b.client.inRoom());
  const uint32_t q6 = a.client.QueryRooms("inGameLobby", kParty);
  // Both rooms have C1 = "Match", yet only R1 may come back, because this filter does not name the
  // code of P1.
  const uint32_t q7 = a.client.QueryRooms("inGameLobby", "C1 = \"Match\"");
  WAIT(a.lists.size() == 2);
  EXPECT_TRUE(a.Logged("list " + std::to_string(q6) + " Ok [P1]"));
  EXPECT_TRUE(a.Logged("list " + std::to_string(q7) + " Ok [R1]"));
  ASSERT_TRUE(b.client.LeaveRoom());
  // b has to be out of P1 and back in Connected before it can join another room.
  WAIT(b.client.state() == ClientState::Connected);

  ASSERT_TRUE(b.client.JoinRoom("R1"));
  // Both sides are awaited: b being in the room does not yet mean that a has heard of it.
  WAIT(b.client.inRoom() && a.client.players().size() == 2);
  EXPECT_TRUE(b.Logged("joined room R1 actor=2 master=1 players=1:userA,2:userB"));
  EXPECT_TRUE(a.Logged("entered 2 userB {}"));

  NetView* v = a.client.Instantiate("Actor", {1, 2, 3}, {});
  ASSERT_NE(v, nullptr);
  const ViewId vid = v->id();
  const std::string id = Id(v);
  // The creator's line is there without a wait because Instantiate creates the local view within
  // the call; b gets its copy later.
  EXPECT_TRUE(a.Logged("create " + id + " Actor owner=1 mine=1"));
  WAIT(b.client.FindView(vid) != nullptr);
  EXPECT_TRUE(b.Logged("create " + id + " Actor owner=1 mine=0"));

  auto say = [&](const std::string& tag, int32_t from, const std::string& text) {
    return "rpc " + tag + " " + id + " from=" + std::to_string(from) + " \"" + text + "\"";
  };
  // All: the sender's copy runs in the call.
  ASSERT_TRUE(a.client.Rpc(vid, "Say", RpcTarget::All, {Value("all")}));
  EXPECT_TRUE(a.Logged(say("Say", 1, "all")));
  ASSERT_TRUE(a.client.Rpc(vid, "Say", RpcTarget::Others, {Value("others")}));
  ASSERT_TRUE(a.client.Rpc(vid, "Say", RpcTarget::AllCached, {Value("cached")}));
  EXPECT_TRUE(a.Logged(say("Say", 1, "cached")));
  // AllOrdered: the sender's copy only at the echo.
  ASSERT_TRUE(a.client.Rpc(vid, "Say", RpcTarget::AllOrdered, {Value("ordered")}));
  EXPECT_FALSE(a.Logged(say("Say", 1, "ordered")));
  ASSERT_TRUE(a.client.RpcToPlayer(vid, "Say", 2, {Value("to2")}));
  ASSERT_TRUE(a.client.RpcToPlayer(vid, "Say", 1, {Value("to1")}));
  EXPECT_FALSE(a.Logged(say("Say", 1, "to1")));  // through the server even to oneself
  // a owns the view and so controls it, which makes a the receiver of this call.
  ASSERT_TRUE(b.client.Rpc(vid, "Say", RpcTarget::Controller, {Value("ctrl")}));
  ASSERT_TRUE(a.client.Rpc(vid, "Both", RpcTarget::AllOrdered, {Value(int32_t(5))}));
  // One call to Both logs two lines, #0 and #1. It is the last call a sends, so its second line
  // also shows that a's earlier calls have been dispatched.
  WAIT(a.Logged("rpc Both#1 " + id + " from=1 5") && b.Logged("rpc Both#1 " + id + " from=1 5"));
  WAIT(a.Logged(say("Say", 2, "ctrl")));

  // The full list proves that each call ran once and in sending order on b. The call to actor 1
  // and b's own call to the controller must not appear here.
  EXPECT_EQ(Filter(b.log, {"rpc"}), (std::vector<std::string>{say("Say", 1, "all"), say("Say", 1, "others"),
                                                               say("Say", 1, "cached"), say("Say", 1, "ordered"),
                                                               say("Say", 1, "to2"), "rpc Both#0 " + id + " from=1 5",
                                                               "rpc Both#1 " + id + " from=1 5"}));
  // b's call to the controller may pass a's own traffic at the server; the rest is a's order.
  auto aRpcs = Filter(a.log, {"rpc"});
  EXPECT_EQ(std::count(aRpcs.begin(), aRpcs.end(), say("Say", 2, "ctrl")), 1);
  // The line with no fixed place is counted first and then removed, so the remaining lines can be
  // compared exactly. "others" is missing from a's list because that target skips the sender.
  std::erase(aRpcs, say("Say", 2, "ctrl"));
  EXPECT_EQ(aRpcs, (std::vector<std::string>{say("Say", 1, "all"), say("Say", 1, "cached"), say("Say", 1, "ordered"),
                                             say("Say", 1, "to1"), "rpc Both#0 " + id + " from=1 5",
                                             "rpc Both#1 " + id + " from=1 5"}));

  // Echoes: caches change only at dispatch, and the writer gets exactly its keys back.
  const size_t a0 = a.log.size(), b0 = b.log.size();
  ASSERT_TRUE(a.client.SetRoomProperties({{"stageStatus", Value(int32_t(1))}}));
  // Sending must leave the local cache alone; the value appears only when the echo is dispatched.
  EXPECT_FALSE(a.client.room()->properties.Has("stageStatus"));
  ASSERT_TRUE(b.client.SetPlayerProperties(2, {{"reply", Value(int64_t(99))}}));
  // Both writes go to actor 2, one by b itself and one by a. The "by" number in the log tells the
  // writers apart.
  ASSERT_TRUE(a.client.SetPlayerProperties(2, {{"idx", Value(int32_t(0))}}));  // a shared key
  ASSERT_TRUE(a.client.Raise(1, Value(Value::Array{Value(int32_t(3)), Value(true), Value(int64_t(1234))})));
  // One room write, two player writes and one event make four lines on each side.
  WAIT(Ordered(a.LogFrom(a0)).size() == 4 && Ordered(b.LogFrom(b0)).size() == 4);
  const std::vector<std::string> want = {"room props {stageStatus=1} by 1", "player props 2 {reply=99L} by 2",
                                         "player props 2 {idx=0} by 1", "event 1 from=1 [3,true,1234L]"};
  // Properties and events from different writers keep one order on both sides.
  auto ordered = [&](const Peer& p, size_t from) {
    return Filter(p.LogFrom(from), {"room props", "player props", "event"});
  };
  EXPECT_EQ(ordered(a, a0), ordered(b, b0));
  EXPECT_EQ(ordered(b, b0).size(), 4u);
  // Since a and b write at the same time, the test does not fix which line comes first. It only
  // requires b's first line to be one of the four expected texts.
  EXPECT_EQ(std::count(want.begin(), want.end(), ordered(b, b0)[0]), 1);
  EXPECT_EQ(a.client.room()->properties.GetInt32("stageStatus"), 1);
  EXPECT_EQ(a.client.GetPlayer(2)->properties.GetInt64("reply"), 99);
  EXPECT_EQ(b.client.localProperties().GetInt32("idx"), 0);
}

// 2. Three clients writing, raising and calling via the server at once: identical logs.
void ScenarioThreeClientsAtOnce(World& w, int rounds) {
  Peer a(w, "a", "ua"), b(w, "b", "ub"), c(w, "c", "uc");
  ASSERT_TRUE(IntoRoom(w, {&a, &b, &c}));
  NetView* v = a.client.Instantiate("Actor", {}, {});
  ASSERT_NE(v, nullptr);
  const ViewId vid = v->id();
  WAIT(b.client.FindView(vid) && c.client.FindView(vid));
  // The marks are set once the view is known everywhere, so only lines from the rounds are
  // counted.
  const size_t a0 = a.log.size(), b0 = b.log.size(), c0 = c.log.size();
  for (int r = 0; r < rounds; ++r) {
    int k = 0;
    for (Peer* p : {&a, &b, &c}) {
      const std::string tag = p->name + std::to_string(r);
      ASSERT_TRUE(p->client.SetRoomProperties({{"w", Value(tag)}}));
      // k is the peer's place in the round. In round 1, b raises [1, "b1", 1].
      ASSERT_TRUE(p->client.Raise(3, Value(Value::Array{Value(int32_t(r)), Value(tag), Value(int32_t(k++))})));
      // AllOrdered makes the sender wait for the echo too. With All, each sender would log its own
      // call at once and the three logs would differ.
      ASSERT_TRUE(p->client.Rpc(vid, "Say", RpcTarget::AllOrdered, {Value(tag)}));
      ASSERT_TRUE(p->client.SetPlayerProperties(p->client.localActor(), {{"score", Value(int32_t(r))}}));
    }
    // The clock moves only after all three peers have made their calls, so the writes of one round
    // compete with each other.
    w.Step();
  }
  // Three peers make four calls each per round, and each call gives one line in each log: 8 rounds
  // give 96.
  const size_t want = static_cast<size_t>(rounds) * 3 * 4;
  WAIT(Ordered(a.LogFrom(a0)).size() == want && Ordered(b.LogFrom(b0)).size() == want &&
       Ordered(c.LogFrom(c0)).size() == want);
  EXPECT_EQ(Ordered(a.LogFrom(a0)), Ordered(b.LogFrom(b0)));
  EXPECT_EQ(Ordered(a.LogFrom(a0)), Ordered(c.LogFrom(c0)));
  // The last write in server order wins everywhere.
  EXPECT_EQ(a.client.room()->properties.GetString("w"), c.client.room()->properties.GetString("w"));
}

// 3. A late joiner after owned, room, transferred and destroyed views and buffered calls.
void ScenarioLateJoiner(World& w) {
  Peer a(w, "a", "ua"), b(w, "b", "ub"), c(w, "c", "uc");
  // c stays out for now and will become actor 3.
  ASSERT_TRUE(IntoRoom(w, {&a, &b}));
  NetView* v1 = a.client.Instantiate("Actor", {1, 0, 0}, {});
  ASSERT_TRUE(a.client.Rpc(v1->id(), "Say", RpcTarget::AllCached, {Value("init1")}));
  // The last argument makes this a room object, which c later sees as owner=0.
  NetView* v2 = a.client.Instantiate("Actor", {2, 0, 0}, {}, true);
  ASSERT_TRUE(a.client.Rpc(v2->id(), "Num", RpcTarget::AllCached, {Value(int32_t(7))}));
  NetView* v3 = a.client.Instantiate("Actor", {3, 0, 0}, {});
  NetView* v4 = a.client.Instantiate("Actor", {4, 0, 0}, {});
  ASSERT_TRUE(v1 && v2 && v3 && v4);
  // The ids are copied now because v4 is destroyed below and its pointer must not be used after
  // that.
  const ViewId id1 = v1->id(), id2 = v2->id(), id3 = v3->id(), id4 = v4->id();
  // This call is buffered for a view that is destroyed before c joins, so neither the view nor the
  // call may appear in c's replay.
  ASSERT_TRUE(a.client.Rpc(id4, "Say", RpcTarget::AllCached, {Value("gone")}));
  ASSERT_TRUE(a.client.TransferOwnership(id3, 2));
  // Others is not buffered, so "live" must be missing from what c receives.
  ASSERT_TRUE(a.client.Rpc(id1, "Say", RpcTarget::Others, {Value("live")}));
  ASSERT_TRUE(a.client.SetRoomProperties({{"stage", Value("s1")}}));
  // b has to own the view before it makes its buffered call on it.
  WAIT(b.client.FindView(id3) && b.client.FindView(id3)->isMine());
  ASSERT_TRUE(b.client.Rpc(id3, "Say", RpcTarget::AllCached, {Value("fromB")}));
  ASSERT_TRUE(b.client.SetLocalPlayerProperties({{"team", Value(int32_t(2))}}));
  ASSERT_TRUE(a.client.Destroy(id4));
  // The destroy and b's property must have come back from the server before c connects. Otherwise
  // c could receive them as live traffic and the exact list below would not hold.
  WAIT(!b.client.FindView(id4) && b.client.GetPlayer(2)->properties.Has("team") && b.Logged("rpc Say " + id3.ToString() + " from=2 \"fromB\""));

  // Answers to "player entered" reach the joiner after its replay.
  a.onPlayerEntered = [&](const Player& p) {
    // This runs inside a's callback when c enters, with p.actorNumber equal to 3. The call is sent
    // before the property write, and c must see them in that order.
    a.client.RpcToPlayer(id1, "Say", p.actorNumber, {Value("welcome")});
    a.client.SetRoomProperties({{"hello", Value(p.userId)}});
  };
  size_t joinedPropsSeen = 0;
  c.onJoinedRoom = [&] {
    // Everything is in the cache at "joined room", before any replay.
    const RoomInfo* r = c.client.room();
    // Counts only if the room property and b's team are already cached while c has no views yet.
    // The expected count of 1 also proves that the callback ran once.
    if (r && r->properties.GetString("stage") == "s1" && c.client.GetPlayer(2) &&
        c.client.GetPlayer(2)->properties.GetInt32("team") == 2 && c.client.views().empty())
      ++joinedPropsSeen;
  };
  ASSERT_TRUE(c.Connect("us"));
  WAIT(c.client.state() == ClientState::Connected);
  ASSERT_TRUE(c.client.JoinRoom("Room"));
  // This write is the last thing a sends to the joiner, so once it arrives the replay and the
  // welcome call are in the log as well.
  WAIT(c.Logged("room props {hello=\"uc\"} by 1"));
  EXPECT_EQ(joinedPropsSeen, 1u);
  const size_t j = c.IndexOf("joined room Room actor=3 master=1 players=1:ua,2:ub,3:uc");
  ASSERT_NE(j, std::string::npos);
  // Each view is followed at once by its own buffered calls, even though "fromB" was sent after
  // all the views were made. The view handed to b is created with owner=2 directly, and the stage
  // property gives no line because it arrived with the room state.
  EXPECT_EQ(c.LogFrom(j), (std::vector<std::string>{
                              "joined room Room actor=3 master=1 players=1:ua,2:ub,3:uc",
                              "create " + id1.ToString() + " Actor owner=1 mine=0",
                              "rpc Say " + id1.ToString() + " from=1 \"init1\"",
                              "create " + id2.ToString() + " Actor owner=0 mine=0",
                              "rpc Num " + id2.ToString() + " from=1 7",
                              "create " + id3.ToString() + " Actor owner=2 mine=0",
                              "rpc Say " + id3.ToString() + " from=2 \"fromB\"",
                              "rpc Say " + id1.ToString() + " from=1 \"welcome\"",
                              "room props {hello=\"uc\"} by 1",
                          }));
  EXPECT_EQ(c.client.FindView(id1)->position(), (Vec3{1, 0, 0}));
  EXPECT_TRUE(a.Logged("entered 3 uc {}"));
  EXPECT_TRUE(b.Logged("entered 3 uc {}"));
}

// 4. The master leaves (gracefully, after handing over and being kicked, or by going silent):
// one leave applies fully before "master switched", "controller changed" and "player left";
// the new master destroys the departed owner's objects from "player left".
void ScenarioMasterLeaves(World& w, MasterExit how) {
  Peer a(w, "a", "ua"), b(w, "b", "ub"), c(w, "c", "uc");
  ASSERT_TRUE(IntoRoom(w, {&a, &b, &c}));
  NetView* va1 = a.client.Instantiate("Actor", {}, {});
  NetView* va2 = a.client.Instantiate("Actor", {}, {});
  NetView* vr = a.client.Instantiate("Actor", {}, {}, true);
  ASSERT_TRUE(va1 && va2 && vr);
  // b creates its view only after a's three have arrived, which fixes the order in the "views="
  // text below.
  WAIT(c.client.views().size() == 3 && b.client.views().size() == 3);
  NetView* vb = b.client.Instantiate("Actor", {}, {});
  ASSERT_TRUE(vb);
  // Names and ids are copied while the views exist, because a's own copies are destroyed when it
  // leaves.
  const std::string s1 = Id(va1), s2 = Id(va2), sr = Id(vr), sb = Id(vb);
  const ViewId ia1 = va1->id(), ir = vr->id(), ib = vb->id();
  WAIT(c.client.views().size() == 4 && b.client.views().size() == 4 && a.client.views().size() == 4);

  // The new master cleans up after the leaver from inside "player left": the leaver's views
  // are ownerless by now and the new master controls them.
  const ViewId ia2 = va2->id();
  std::vector<std::string> seenInLeft;
  b.onPlayerLeft = [&](const Player&) {
    // to_string turns each bool into 1 or 0, so the check further down can compare one string. The
    // state is read before the loop below destroys anything.
    seenInLeft.push_back("isMaster=" + std::to_string(b.client.isMasterClient()) +
                         " vr.mine=" + std::to_string(b.client.FindView(ir)->isMine()) +
                         " va1.mine=" + std::to_string(b.client.FindView(ia1)->isMine()));
    // Only the two views a owned are destroyed. The room object vr has to survive.
    for (const ViewId& id : {ia1, ia2}) b.client.Destroy(id);
  };

  size_t c0 = c.log.size();
  if (how == MasterExit::Graceful) {
    ASSERT_TRUE(a.client.LeaveRoom());
    WAIT(a.Logged("left room inRoom=0"));
  } else if (how == MasterExit::Kicked) {
    // b must be master before it can close a's connection. At the hand-over a is still in the room
    // and keeps control of va1 and va2, so only the room object changes controller.
    ASSERT_TRUE(a.client.SetMasterClient(2));
    WAIT(b.client.isMasterClient() && c.Logged("master 2 isMaster=0"));
    // An explicit hand-over: "master switched", then "controller changed" per ownerless view.
    EXPECT_EQ(Filter(c.LogFrom(c0), {"master", "controller"}),
              (std::vector<std::string>{"master 2 isMaster=0", "controller " + sr + " 2 1 mine=0"}));
    // Moving the mark keeps the hand-over lines out of the later comparison with wantC.
    c0 = c.log.size();
    b.client.enableCloseConnection(true);
    ASSERT_TRUE(b.client.CloseConnection(1));
  } else {
    // Going silent can only be produced on the simulated network, so another kind of World fails
    // at the assertion. The name "a" is the one given to the first peer.
    auto* sim = dynamic_cast<SimWorld*>(&w);
    ASSERT_NE(sim, nullptr);
    sim->net().SetReachable("a", false);
  }
  // The trailing blank keeps "left 1 " from matching an actor number such as 10. The count must be
  // exactly 1, so a leave reported twice fails.
  WAIT(c.Count("left 1 ") == 1 && b.Count("left 1 ") == 1);
  // b sends the destroys from inside its callback, so they reach c after the leave and need a wait
  // of their own.
  WAIT(!c.client.FindView(ia1) && !b.client.FindView(ia1));

  std::vector<std::string> wantC;
  // In the Kicked case the master switch and the change of sr already happened at the hand-over,
  // so only s1 and s2 change here. In the other two cases one leave brings the master line and all
  // three controller lines.
  if (how != MasterExit::Kicked) wantC.push_back("master 2 isMaster=0");
  wantC.push_back("controller " + s1 + " 2 1 mine=0");
  wantC.push_back("controller " + s2 + " 2 1 mine=0");
  if (how != MasterExit::Kicked) wantC.push_back("controller " + sr + " 2 1 mine=0");
  // All four views are still listed when c hears of the leave, because the destroys come later.
  // Each has "-" because c controls none of them.
  wantC.push_back("left 1 master=2 isMaster=0 views=" + s1 + "-" + s2 + "-" + sr + "-" + sb + "-");
  EXPECT_EQ(Filter(c.LogFrom(c0), {"master", "controller", "left"}), wantC);
  ASSERT_EQ(seenInLeft.size(), 1u);
  EXPECT_EQ(seenInLeft[0], "isMaster=1 vr.mine=1 va1.mine=1");
  // The destruction reached everyone, with the hook.
  EXPECT_TRUE(c.Logged("predestroy " + s1 + " mine=0"));
  EXPECT_TRUE(c.Logged("destroy " + s2));
  // The leaver's views had passed to b, so b's hook still sees them as its own, with mine=1.
  EXPECT_TRUE(b.Logged("predestroy " + s1 + " mine=1"));
  EXPECT_NE(c.client.FindView(ir), nullptr);
  EXPECT_NE(c.client.FindView(ib), nullptr);

  if (how == MasterExit::Kicked) {
    WAIT(a.Logged("disconnected ClosedByMaster"));
    const size_t l = a.IndexOf("left room inRoom=0");
    ASSERT_NE(l, std::string::npos);
    // The kicked client is told that it left the room before it is told why the connection ended.
    EXPECT_LT(l, a.IndexOf("disconnected ClosedByMaster"));
  } else if (how == MasterExit::TimedOut) {
    WAIT(a.Logged("disconnected ClientTimeout"));
    // a notices the silence by itself and ends with ClientTimeout. It still controls its own view
    // when the hook runs, but the room is reported as left before that.
    EXPECT_LT(a.IndexOf("left room inRoom=0"), a.IndexOf("predestroy " + s1 + " mine=1"));
  }
}

}  // namespace nettest
