// The home screen's party against the real backend (in-process) and the in-process room server:
// invitations open the party room and go out as mail, cancelling withdraws them, an invitation
// is accepted by joining with its code, and the edge cases of a mail or a party.
#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "engine/core/object_api.h"
#include "engine/core/resources.h"
#include "game/room_hub/match_making.h"
#include "game/room_hub/team_making.h"
#include "tests/game/backend/services/services_test_support.h"
#include "tests/game/room_hub/plain_client.h"

namespace bctest {
namespace {

using Project::Networking::LobbyMainConnect;
using Project::Networking::PhotonManager;
using Project::Networking::TeamMaking;

using nettest::PlainClient;

class TeamMakingTest : public ServicesTest {
 protected:
  // The friends' clients go first, then the party screen and the hub, and the base fixture last,
  // since all of them were created on top of what it set up.
  void TearDown() override {
    friends.clear();
    if (TeamMaking* t = team.get()) engine::DestroyImmediate(t->gameObject());
    if (LobbyMainConnect* hub = LobbyMainConnect::instance()) engine::DestroyImmediate(hub->gameObject());
    ServicesTest::TearDown();
  }
  void StartParty() {
    ASSERT_TRUE(StartPlayer());
    team = engine::SceneObject::Create("HomeParty")->AddComponent<TeamMaking>();
    runtime_->RunFrames(1);
  }
  // True means the routine ran to its end within the limit, not that it achieved anything: a
  // refused or failed invitation also finishes. The tests therefore check the room, the mail or
  // the callback's result separately.
  bool RunTeam(engine::Routine r, double seconds = 60.0) { return Finish(team->StartRoutine(std::move(r)), seconds); }
  // Counts the unread mails as the recipient's own account sees them, so it proves delivery and
  // not just local bookkeeping. The request's limit caps the answer at 10.
  int InvitationsTo(const OtherPlayer& p) {
    auto listed = p.Call("inbox", "describeMessages", {{"namespaceName", "master_match"}, {"isRead", false}, {"limit", 10}});
    return static_cast<int>(listed.body["Items"].size());
  }
  // The join code is the party room's password. It is read through the lobby, so a party must be
  // open when this is called.
  std::string Code() { return team->lobby()->partyRoomOption().password; }
  // Each client sits behind its own pointer, so a returned reference stays valid when a later
  // friend makes the vector grow.
  PlainClient& NewFriend(const OtherPlayer& p) {
    friends.push_back(std::make_unique<PlainClient>(p.userId, p.RoomTicket()));
    return *friends.back();
  }

  engine::Ref<TeamMaking> team;
  std::vector<std::unique_ptr<PlainClient>> friends;
};

TEST_F(TeamMakingTest, TheFirstInvitationOpensThePartyRoomAndTheNextOnlySendMail) {
  StartParty();
  OtherPlayer ann = MakeOtherPlayer();
  OtherPlayer bob = MakeOtherPlayer();
  Befriend(ann);
  Befriend(bob);
  const int busy = m()->busyCount();
  // Five minutes ahead, in milliseconds. It is computed once so that the value read back from the
  // mail can be compared exactly.
  const std::int64_t expires = DateString::NowServerTime() + 300000;
  ASSERT_TRUE(RunTeam(team->InviteParty(ann.userId, expires)));
  ASSERT_FALSE(GsManager::IsError());
  ASSERT_TRUE(team->InRoom());
  EXPECT_EQ(m()->busyCount(), busy);
  // Kept as a copy to show later that the second invitation reuses this room instead of opening
  // another.
  const std::string room = PhotonManager::currentRoom()->name;
  EXPECT_TRUE(LobbyMainConnect::IsJoinCode(Code()));
  EXPECT_TRUE(team->IsInvited(ann.userId));
  EXPECT_FALSE(team->IsInvited(bob.userId));
  ASSERT_EQ(InvitationsTo(ann), 1);
  auto listed = ann.Call("inbox", "describeMessages", {{"namespaceName", "master_match"}, {"isRead", false}});
  auto record = GsInbox::InvaiteMailData::FromJsonText(listed.body["Items"][0]["Metadata"]);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->password, Code());
  EXPECT_TRUE(record->invited);
  EXPECT_EQ(record->expiresAt, expires);

  ASSERT_TRUE(RunTeam(team->InviteParty(bob.userId, expires)));
  EXPECT_EQ(PhotonManager::currentRoom()->name, room) << "the same party room";
  EXPECT_EQ(InvitationsTo(bob), 1);
  EXPECT_EQ(team->lobby()->inviteUsers.size(), 2u);
  EXPECT_FALSE(team->IsMaxInvite());
  // These two go straight into the lobby's list, without mail or a real account behind them: 2
  // sent + 2 added = 4.
  team->lobby()->AddInvite("c");
  team->lobby()->AddInvite("d");
  EXPECT_TRUE(team->IsMaxInvite()) << "four invited and the player make five";
}

// An invitation that cannot even open its room (the screen's room template is missing) says so
// and leaves the access indicator as it found it.
TEST_F(TeamMakingTest, AnInvitationWithoutARoomLowersTheBusyCountItRaised) {
  StartParty();
  OtherPlayer ann = MakeOtherPlayer();
  team->lobbyTemplateName = "noSuchRoomTemplate";
  const int busy = m()->busyCount();
  // The capture has to exist before the invitation runs, or the refusal would be logged unseen.
  engine::LogCapture log;
  ASSERT_TRUE(RunTeam(team->InviteParty(ann.userId, DateString::NowServerTime() + 300000)));
  EXPECT_TRUE(log.Contains("TeamMaking.CreateLobby > no template")) << log.Dump();
  EXPECT_FALSE(team->InRoom());
  // The early exit must undo its own raise: a count left one higher would keep the screen busy
  // after the routine has ended.
  EXPECT_EQ(m()->busyCount(), busy);
  EXPECT_FALSE(GsManager::IsBusy());
}

TEST_F(TeamMakingTest, CancellingTheLastInvitationLeavesThePartyOnlyWhenNobodyCame) {
  StartParty();
  OtherPlayer ann = MakeOtherPlayer();
  OtherPlayer bob = MakeOtherPlayer();
  Befriend(ann);
  Befriend(bob);
  const std::int64_t expires = DateString::NowServerTime() + 300000;
  ASSERT_TRUE(RunTeam(team->InviteParty(ann.userId, expires)));
  ASSERT_TRUE(RunTeam(team->InviteParty(bob.userId, expires)));
  // A friend came in by the code (the invited ones have not answered yet).
  OtherPlayer carlPlayer = MakeOtherPlayer();
  PlainClient& carl = NewFriend(carlPlayer);
  const std::string code = Code();
  carl.As([&] { carl.hub->StartRoutine(carl.hub->JoinParty({}, code)); });
  // Joining takes several frames. The cancellations below depend on who is in the party, so the
  // test waits until the player's own lobby lists carl, not merely until carl's side has started
  // to join.
  ASSERT_TRUE(runtime_->RunUntil([&] { return team->lobby()->IsEntry(carlPlayer.userId); }, 10.0));

  ASSERT_TRUE(RunTeam(team->CancelInvite(ann.userId)));
  EXPECT_TRUE(team->InRoom()) << "bob is still invited";
  // This empties the list of invited players, so from here carl's presence alone holds the room
  // open.
  ASSERT_TRUE(RunTeam(team->CancelInvite(bob.userId)));
  EXPECT_TRUE(team->InRoom()) << "carl is in the party: it stays";
  EXPECT_TRUE(carl.inRoom());
  auto listed = bob.Call("inbox", "describeMessages", {{"namespaceName", "master_match"}, {"isRead", false}});
  // Cancelling does not delete the mail: bob still has one unread message, but its data now says
  // he is no longer invited.
  ASSERT_EQ(listed.body["Items"].size(), 1u);
  EXPECT_FALSE(GsInbox::InvaiteMailData::FromJsonText(listed.body["Items"][0]["Metadata"])->invited);

  // Alone again, the last cancellation takes the party room down.
  carl.As([&] { carl.hub->DisconnectAndDestroy(false, {}); });
  // The player's lobby must have noticed the departure first; while carl is still listed, the next
  // cancellation would keep the room.
  ASSERT_TRUE(runtime_->RunUntil([&] { return !team->lobby()->IsEntry(carlPlayer.userId); }, 10.0));
  // Both earlier invitations are withdrawn, so a new one is needed to have a last one to cancel.
  ASSERT_TRUE(RunTeam(team->InviteParty(ann.userId, expires)));
  ASSERT_TRUE(RunTeam(team->CancelInvite(ann.userId)));
  EXPECT_EQ(team->lobby(), nullptr);
  EXPECT_FALSE(team->InRoom());
}

TEST_F(TeamMakingTest, CancelInviteAllWithdrawsTheLiveInvitationsAndKeepsTheRoom) {
  StartParty();
  OtherPlayer ann = MakeOtherPlayer();
  Befriend(ann);
  ASSERT_TRUE(RunTeam(team->InviteParty(ann.userId, DateString::NowServerTime() + 300000)));
  ASSERT_TRUE(RunTeam(team->CancelInviteAll()));
  auto listed = ann.Call("inbox", "describeMessages", {{"namespaceName", "master_match"}, {"isRead", false}});
  ASSERT_EQ(listed.body["Items"].size(), 1u);
  EXPECT_FALSE(GsInbox::InvaiteMailData::FromJsonText(listed.body["Items"][0]["Metadata"])->invited) << "withdrawn";
  EXPECT_TRUE(team->lobby()->inviteUsers.empty());
  // Unlike cancelling the last invitation singly, withdrawing all of them leaves the room open
  // even though nobody else is in it.
  EXPECT_TRUE(team->InRoom());
}

// Accepting: without a mail nothing is joined; a mail's code outside the id alphabet is refused;
// a real party's code joins it.
TEST_F(TeamMakingTest, AcceptingAnInvitationJoinsThePartyByItsCode) {
  StartParty();
  // Starts as the opposite of the expected answer, so a callback that is not called fails the test
  // too. The later steps set it the same way.
  bool result = true;
  auto onResult = [&result](bool joined) { result = joined; };
  ASSERT_TRUE(RunTeam(team->EntryInviteParty(onResult)));
  EXPECT_FALSE(result);
  EXPECT_EQ(team->lobby(), nullptr) << "nothing made for it";

  // Builds the mail in memory; the test puts it directly into the inbox's current list, so no
  // sender has to deliver it and the code can be chosen freely.
  auto invitation = [](const std::string& from, const std::string& code) {
    GsInbox::InvaiteMailData mail;
    mail.userId = from;
    mail.playerName = "Host";
    mail.password = code;
    mail.invited = true;
    mail.expiresAt = DateString::NowServerTime() + 300000;
    return mail;
  };
  inbox().currentInviteList = {invitation("host", "aB\" OR 1")};
  result = true;
  ASSERT_TRUE(RunTeam(team->EntryInviteParty(onResult)));
  EXPECT_FALSE(result);
  // Still no lobby: the code is checked before anything is created for the join.
  EXPECT_EQ(team->lobby(), nullptr);
  EXPECT_TRUE(std::any_of(log_.begin(), log_.end(), [](const std::string& l) {
    return l.find("TeamMaking.EntryInviteParty > refused join code") != std::string::npos;
  }));

  OtherPlayer hostPlayer = MakeOtherPlayer();
  PlainClient& host = NewFriend(hostPlayer);
  // Shared with the callback, which the running routine holds on to across frames.
  auto partyRoom = std::make_shared<std::string>();
  auto onRoom = [partyRoom](const std::string& name) { *partyRoom = name; };
  host.As([&] { host.hub->StartRoutine(host.hub->CreateParty(onRoom, false)); });
  // The room's name arrives when the party is really open, and the mail made below must carry the
  // code of that open room.
  ASSERT_TRUE(runtime_->RunUntil([&] { return !partyRoom->empty(); }, 10.0));
  const std::string code = host.As([&] { return host.hub->partyRoomOption().password; });
  inbox().currentInviteList = {invitation(hostPlayer.userId, code)};
  const int busy = m()->busyCount();
  result = false;
  ASSERT_TRUE(RunTeam(team->EntryInviteParty(onResult)));
  EXPECT_TRUE(result);
  EXPECT_EQ(m()->busyCount(), busy);
  // Matching names show that the player entered the host's room and did not open a party of their
  // own.
  EXPECT_EQ(PhotonManager::currentRoom()->name, *partyRoom);
  EXPECT_TRUE(team->isOther());
  EXPECT_FALSE(team->isMaster());
  EXPECT_FLOAT_EQ(team->currentMatchingTimer(), 300.0f) << "no match timer: the invitation's time";
}

// Computer players from the season ranking: one per ranked player at most, in random order, with
// the player's card but an id of their own (an entry is matched by its id everywhere).
TEST_F(TeamMakingTest, ComputerPlayersFromTheRankingNeverCarryAPlayersId) {
  ASSERT_TRUE(StartPlayer());
  // The name has to be set before the metadata is made from the player's data; it is the mark by
  // which the card is recognised among the computer players.
  UserInfo::instance()->playerName = "Rider";
  GsRanking::RankingScoreMetadata meta = GsRanking::CreateMyMetadata();
  ASSERT_TRUE(Run(GsRanking::instance().PutSelfScore(m()->setting().currentSeasonPointRankingName(), 4000, meta)));
  GsRanking::RankingData* top = nullptr;
  std::function<void(GsRanking::RankingData*)> onTop = [&](GsRanking::RankingData* d) { top = d; };
  ASSERT_TRUE(Run(GsRanking::instance().GetRanking(onTop, m()->setting().currentSeasonPointRankingName(), 100)));
  ASSERT_NE(top, nullptr);
  // At least two ranked players are needed, otherwise asking for one at the end would not show
  // that the requested number limits the result.
  ASSERT_GT(top->rankList.size(), 1u);
  // A copy, because the pointer leads to data held by the ranking service, which the screen uses
  // again below.
  const std::vector<GsRanking::Ranking> ranked = top->rankList;

  auto screen = engine::SceneObject::Create("Matching")->AddComponent<Project::Networking::MatchMaking>();
  std::optional<LobbyMainConnect::NpcProfileList> made;
  auto onMade = [&made](const LobbyMainConnect::NpcProfileList& list) { made = list; };
  ASSERT_TRUE(Finish(screen->StartRoutine(screen->CreateNpcProfilesFormRanking(onMade, 1000))));
  ASSERT_TRUE(made);
  EXPECT_EQ(made->profiles.size(), ranked.size()) << "more asked than ranked: one each";
  bool riderSeen = false;
  for (const auto& npc : made->profiles) {
    // Compared with the whole ranking and not just the player whose card was taken, since an id
    // shared with anyone ranked would mix up two entries.
    for (const auto& r : ranked) EXPECT_NE(npc.userId, r.UserId);
    EXPECT_EQ(npc.userId.find('-'), std::string::npos) << "never the dashed form of a backend user id: " << npc.userId;
    EXPECT_GE(npc.cpuLevel, 1);
    EXPECT_LE(npc.cpuLevel, 10);
    // The order is random, so the name is looked for across the whole list instead of at a fixed
    // place.
    riderSeen = riderSeen || npc.profile.playerName == "Rider";
  }
  EXPECT_TRUE(riderSeen) << "the ranked player's card is kept";

  // Cleared so that the check after the second run cannot pass on the first run's list.
  made.reset();
  ASSERT_TRUE(Finish(screen->StartRoutine(screen->CreateNpcProfilesFormRanking(onMade, 1))));
  ASSERT_TRUE(made);
  EXPECT_EQ(made->profiles.size(), 1u);
  // The fixture's teardown knows the party screen and the hub but not this screen, so the test
  // removes it itself.
  engine::DestroyImmediate(screen->gameObject());
}

}  // namespace
}  // namespace bctest
