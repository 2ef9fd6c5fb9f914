// The room hub's entry list on one client, fed by hand as the access layer would feed it: joins
// and re-joins, duplicates, the full list, indexes, the counters and the cached self entry.
#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "game/core/date_string.h"
#include "tests/game/room_hub/hub_test_support.h"

namespace netgame {
namespace {

using RoomEntries = HubTest;

// Covers what a leave and a join do on either side of the match start: after it, entries are
// retired and revived in place; before it, they are removed.
TEST_F(RoomEntries, JoinsLeavesAndReJoinsAfterTheMatchStart) {
  Hub& hub = BareHub();
  HubEvents ev;
  ev.Watch(hub);
  hub.AddPlayer(Human(1, "me"));
  hub.AddPlayer(Human(2, "ann"));
  ASSERT_EQ(Ids(hub), (std::vector<std::string>{"me", "ann"}));
  Entry* ann = hub.FindEntry("ann");
  // The score marks this entry, so that the checks after the re-join can tell a kept entry from a
  // fresh one.
  ann->scoreStatus.AddRoundScore(1, 30, 1);

  // The cases run in order on one hub, each starting from the state the previous one left; the
  // re-join works only because ann was retired just before.
  struct Step {
    const char* what;
    bool matchStarted;
    bool leave;  // else join
    Player player;
    std::vector<std::string> ids;
    std::string event;
    PlayerState annState;
  };
  const Step steps[] = {
      {"after the start a leaver stays, retired", true, true, Human(2, "ann"), {"me", "ann"}, "=ann", PlayerState::Retired},
      {"and comes back to the same entry", true, false, Human(7, "ann"), {"me", "ann"}, "=ann", PlayerState::Ready},
      {"a stranger after the start is ignored", true, false, Human(8, "bob"), {"me", "ann"}, "", PlayerState::Ready},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    ev.entries.clear();
    hub.isMatchStart = s.matchStarted;
    if (s.leave) hub.RemovePlayer(s.player);
    else hub.AddPlayer(s.player);
    EXPECT_EQ(Ids(hub), s.ids);
    // An empty event string means that nothing at all may be reported.
    EXPECT_EQ(ev.entries, s.event.empty() ? std::vector<std::string>{} : std::vector<std::string>{s.event});
    EXPECT_EQ(hub.FindEntry("ann")->state, s.annState);
  }
  EXPECT_EQ(hub.FindEntry("ann"), ann) << "the re-join keeps the entry and its scores";
  EXPECT_EQ(ann->scoreStatus.score(), 30);
  // The kept entry takes over the new connection: actor 2 left and actor 7 came back under the
  // same user id.
  EXPECT_EQ(ann->photonPlayer->actorNumber, 7);

  // Before the start a leaver's entry goes.
  hub.isMatchStart = false;
  ev.entries.clear();
  // The leave names actor 7, the connection the entry now holds.
  hub.RemovePlayer(Human(7, "ann"));
  EXPECT_EQ(Ids(hub), (std::vector<std::string>{"me"}));
  EXPECT_EQ(ev.entries, (std::vector<std::string>{"-ann"}));
}

TEST_F(RoomEntries, ADuplicateUserIdLeavesOneEntryForTheNewcomer) {
  Hub& hub = BareHub();
  HubEvents ev;
  ev.Watch(hub);
  hub.AddPlayer(Human(1, "me"));
  hub.AddPlayer(Human(2, "ann"));
  ev.entries.clear();
  hub.AddPlayer(Human(5, "ann"));
  // The old entry goes before the new one is added, so a listener never sees two entries for one
  // user id.
  EXPECT_EQ(ev.entries, (std::vector<std::string>{"-ann", "+ann"}));
  ASSERT_EQ(Ids(hub), (std::vector<std::string>{"me", "ann"}));
  EXPECT_EQ(hub.FindEntry("ann")->photonPlayer->actorNumber, 5);
  // The earlier connection's leave (the master closes it) must not take the newcomer's entry.
  ev.entries.clear();
  // Actor 2 no longer matches the entry, which belongs to actor 5. A removal by user id alone
  // would throw out the player who has just joined.
  hub.RemovePlayer(Human(2, "ann"));
  EXPECT_EQ(Ids(hub), (std::vector<std::string>{"me", "ann"}));
  EXPECT_TRUE(ev.entries.empty());
  // The newcomer's own leave does.
  hub.RemovePlayer(Human(5, "ann"));
  EXPECT_EQ(Ids(hub), (std::vector<std::string>{"me"}));
}

TEST_F(RoomEntries, AFullListPushesOutTheLastComputerPlayer) {
  Hub& hub = BareHub();
  IngameConfig::gameMode = IngameMode::Park;  // 10 places
  hub.AddPlayer(Human(1, "me"));
  // One human and nine computer players fill the ten places exactly, so the next human needs a
  // place freed.
  AddNpcs(hub, {"n1", "n2", "n3", "n4", "n5", "n6", "n7", "n8", "n9"});
  ASSERT_EQ(hub.entryPlayers.size(), 10u);
  HubEvents ev;
  ev.Watch(hub);
  hub.AddPlayer(Human(2, "ann"));
  // The computer player added last gives way, and its leave is reported before the join.
  EXPECT_EQ(ev.entries, (std::vector<std::string>{"-n9", "+ann"}));
  EXPECT_EQ(hub.entryPlayers.size(), 10u);
  EXPECT_EQ(hub.joinedNpcEntryCount(), 8);
  EXPECT_EQ(hub.joinedHumanEntryCount(), 2);
}

TEST_F(RoomEntries, IndexesAreUniqueAndFillGaps) {
  Hub& hub = BareHub();
  AddNpcs(hub, {"a", "b", "c"});
  EXPECT_EQ(hub.FindEntry("c")->index, 2);
  // Moves b away from index 1, leaving 0, 5 and 2 in use and a gap for the next entry.
  hub.FindEntry("b")->index = 5;
  AddNpcs(hub, {"d"});
  EXPECT_EQ(hub.FindEntry("d")->index, 1) << "after 0 and 2 comes 1";
  AddNpcs(hub, {"e", "a"});
  // With 0, 1, 2 and 5 taken, the lowest free index is 3.
  EXPECT_EQ(hub.FindEntry("e")->index, 3);
  EXPECT_EQ(hub.entryPlayers.size(), 5u) << "an id already present is not added twice";
  // Takes out one computer player per call, the last in the list, here e.
  hub.RemoveNpcPlayer();
  EXPECT_EQ(Ids(hub), (std::vector<std::string>{"a", "b", "c", "d"}));
}

TEST_F(RoomEntries, SelfEntryKeepsOnlyAHitThatIsStillListed) {
  Hub& hub = BareHub("me");
  // Asked on purpose before the entry exists: if this miss were cached, the lookup after the join
  // would fail.
  EXPECT_EQ(hub.SelfEntry(), nullptr);
  hub.AddPlayer(Human(1, "me"));
  Entry* first = hub.SelfEntry();
  ASSERT_NE(first, nullptr) << "a miss asked before the entry existed is not kept";
  EXPECT_TRUE(first->IsSelf());
  // Removes the very entry the hub has just handed out, so a cached pointer must not be returned
  // again.
  hub.RemovePlayer(Human(1, "me"));
  EXPECT_EQ(hub.SelfEntry(), nullptr) << "a removed entry is not handed out";
  hub.AddPlayer(Human(3, "me"));
  ASSERT_NE(hub.SelfEntry(), nullptr);
  EXPECT_EQ(hub.SelfEntry()->photonPlayer->actorNumber, 3);
}

TEST_F(RoomEntries, CountersAndOrders) {
  Hub& hub = BareHub("me");
  hub.AddPlayer(Human(1, "ann"));
  hub.AddPlayer(Human(2, "me"));
  AddNpcs(hub, {"n1", "n2"});
  hub.isMatchStart = true;
  hub.FindEntry("ann")->scoreStatus.IsRoundClear = true;
  hub.FindEntry("ann")->scoreStatus.roundRank = 1;
  // The match has started, so ann stays listed as retired and can still count as cleared, though
  // no longer as joined.
  hub.RemovePlayer(Human(1, "ann"));  // retired, round cleared
  hub.FindEntry("n1")->IsAlive = false;
  hub.FindEntry("n2")->scoreStatus.roundRank = 2;
  EXPECT_EQ(hub.joinedEntryCount(), 3);
  EXPECT_EQ(hub.joinedHumanEntryCount(), 1);
  EXPECT_EQ(hub.joinedNpcEntryCount(), 2);
  EXPECT_EQ(hub.clearEntryCount(), 1) << "a retired entry that cleared counts";
  // These are me and n2; n1 has been set to not alive, and the retired ann is left out.
  EXPECT_EQ(hub.aliveEntryCount(), 2);
  EXPECT_EQ(hub.activeEntryCount(), 1) << "only me: n1 is out and n2 finished";
  // The position in the list, counted from 0: me was added after ann.
  EXPECT_EQ(hub.NbSelfIdx(), 1);
  hub.FindEntry("me")->scoreStatus.rank = 2;
  hub.FindEntry("n1")->scoreStatus.rank = 1;
  hub.FindEntry("n2")->scoreStatus.rank = 2;
  hub.FindEntry("ann")->scoreStatus.rank = 3;
  std::vector<std::string> order;
  for (Entry* e : hub.sortEntryPlayersByRankList()) order.push_back(e->userId);
  // Both me and n2 have rank 2, and me comes first because it was added first.
  EXPECT_EQ(order, (std::vector<std::string>{"n1", "me", "n2", "ann"})) << "equal ranks keep entry order";
}

TEST_F(RoomEntries, InvitationsAndTheCountDown) {
  Hub& hub = BareHub();
  hub.AddInvite("ann");
  hub.AddInvite("ann");
  hub.AddInvite("bob");
  // Pushed directly to give it a time of its own. Times are in milliseconds, so this one lies 301
  // s back, just past the limit.
  hub.inviteUsers.push_back({"old", DateString::NowServerTime() - 301 * 1000});
  EXPECT_TRUE(hub.IsInvited("ann"));
  EXPECT_FALSE(hub.IsInvited("old")) << "expired after 300 s";
  // Ann's repeated invitation counts too: ann twice, bob and old make four.
  EXPECT_TRUE(hub.IsMaxInvite()) << "four invitations, expired ones included, fill a party of five";
  hub.RemoveInvite("ann");
  // Holds only if the removal takes both of ann's invitations.
  EXPECT_FALSE(hub.IsInvited("ann"));
  EXPECT_FALSE(hub.IsMaxInvite());
  hub.AddPlayer(Human(4, "bob"));
  EXPECT_FALSE(hub.IsInvited("bob")) << "entering takes the invitation";

  int calls = 0;
  hub.SetTimelift(1.0f);
  // The time runs 1.0, 0.7, 0.4, 0.1 and then below zero, so the fourth update makes the call and
  // the fifth must not repeat it.
  for (int i = 0; i < 5; ++i) hub.UpdateTimeleft([&] { ++calls; }, 0.3f);
  EXPECT_EQ(calls, 1);
  hub.SetTimelift(0.5f);
  hub.isError = true;
  // A step of 1.0 would use up the 0.5 that is left, so only the error flag holds the call back.
  hub.UpdateTimeleft([&] { ++calls; }, 1.0f);
  EXPECT_EQ(calls, 1) << "nothing after an error";
}

}  // namespace
}  // namespace netgame
