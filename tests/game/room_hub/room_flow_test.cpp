// The room flow on the in-process room server: the room filter, join codes, party rooms joined
// by code, the party turned into a match room together, flows whose answer never comes, the
// heartbeat, the state waits, the master hand-over and the error path.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/core/log.h"
#include "engine/platform/reachability.h"
#include "game/core/localization_string.h"
#include "game/network/ingame_mode.h"
#include "game/playerdata/record_fields.h"
#include "game/playerdata/user_gs2.h"
#include "game/presentation/message_dialog.h"
#include "game/room_hub/room_properties.h"
#include "tests/game/room_hub/room_flow_support.h"

namespace netgame {
namespace {

using PlayerState = LobbyMainConnect::PlayerState;
using MatchType = LobbyMainConnect::MatchType;

// The room's user lists travel as text: a UsersList with only its idsHash filled, written by
// RecordJson. The filter cases and the blocking-room test both make their lists here, so they feed
// the filter the same form.
std::string Hashes(std::vector<int> ids) {
  LobbyMainConnect::UsersList list;
  list.idsHash = std::move(ids);
  return RecordJson::ToText(list);
}

// ---- the room filter ----

TEST(RoomFilter, OpenVisibleRoomsWithRoomAndNoBlocksPass) {
  // Three different ids keep the two directions of blocking apart. A room fails when its entrys
  // hold 22, which the searcher blocks, or when its blacks hold 11, the searcher itself. 22 in
  // blacks passes, as a room blocking somebody else is no concern of this searcher.
  constexpr int32_t self = 11, blocked = 22, other = 33;
  struct Case {
    const char* name;
    bool open, visible;
    int players, maxPlayers;
    std::optional<Value> entrys, blacks;
    bool passes;
    bool refusedAsBadInput = false;
  };
  // The seat limit is exact: 15 of 15 refuses and 14 of 15 passes. A missing list refuses nobody,
  // but a list that is present and unreadable refuses the room, and only those last two cases
  // expect the "refused" log line as well.
  const std::vector<Case> cases{
      {"open, visible, room left", true, true, 2, 15, Value(Hashes({other})), Value(Hashes({other})), true},
      {"no lists at all", true, true, 0, 5, std::nullopt, std::nullopt, true},
      {"closed", false, true, 2, 15, std::nullopt, std::nullopt, false},
      {"invisible", true, false, 2, 15, std::nullopt, std::nullopt, false},
      {"full", true, true, 15, 15, std::nullopt, std::nullopt, false},
      {"one seat left", true, true, 14, 15, std::nullopt, std::nullopt, true},
      {"a blocked user is in it", true, true, 2, 15, Value(Hashes({other, blocked})), std::nullopt, false},
      {"it blocks me", true, true, 2, 15, std::nullopt, Value(Hashes({self})), false},
      {"it blocks someone else", true, true, 2, 15, std::nullopt, Value(Hashes({blocked})), true},
      {"entrys of the wrong kind", true, true, 2, 15, Value(int32_t(5)), std::nullopt, false, true},
      {"blacks that are no list", true, true, 2, 15, std::nullopt, Value("{not json"), false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RoomInfo room;
    room.name = c.name;
    room.isOpen = c.open;
    room.isVisible = c.visible;
    room.playerCount = c.players;
    room.maxPlayers = c.maxPlayers;
    // An empty optional leaves the property out of the table altogether, so those cases test a
    // missing key and not an empty list.
    if (c.entrys) room.properties.Set(RoomPropertyKey::entrys, *c.entrys);
    if (c.blacks) room.properties.Set(RoomPropertyKey::blacks, *c.blacks);
    // Made anew for each case, so a refusal logged for one room can't satisfy or spoil the check
    // of the next.
    engine::LogCapture log;
    EXPECT_EQ(LobbyMainConnect::IsRecruitingRoom(room, {blocked}, self), c.passes);
    EXPECT_EQ(log.Contains("LobbyMainConnect.RoomFilter > refused"), c.refusedAsBadInput) << log.Dump();
  }
}

TEST(JoinCode, OnlyCodesOfTheIdAlphabetAndLength) {
  // Eight characters is the shortest code accepted here: seven fail, nine pass. "None0000" passes
  // although it starts with the word that stands in C2 when a room has no code. The last text is
  // nine bytes long, so its length is fine and the two bytes above ASCII refuse it; its literal is
  // split because "def" would otherwise be read as more hex digits of \xa9.
  const std::vector<std::pair<std::string, bool>> cases{
      {"aB3dE5gH", true},   {"aB3dE5gH9", true}, {"aB3dE5g", false},     {"", false},
      {"aB3dE5g!", false},  {"aB3 dE5g", false}, {"aB3dE5g\"", false},  {"aB3dE5g_", false},
      {"None0000", true},   {"ab\xc3\xa9" "defgh", false},
  };
  for (const auto& [code, ok] : cases) EXPECT_EQ(LobbyMainConnect::IsJoinCode(code), ok) << code;
}

// ---- party and match rooms ----

class RoomFlowTest : public FlowTest {};

TEST_F(RoomFlowTest, AHostCreatesAPartyAndTwoFriendsJoinByCode) {
  // The references stay good while more hubs are added: the vector holds unique_ptrs, so growing
  // it moves the pointers and not the FlowHubs. The hub's event callbacks rely on the same thing.
  FlowHub& host = NewHub("host");
  FlowHub& f1 = NewHub("friend1");
  FlowHub& f2 = NewHub("friend2");
  const std::string code = HostParty(host);
  EXPECT_TRUE(LobbyMainConnect::IsJoinCode(code)) << code;
  EXPECT_EQ(host->matchType, MatchType::InviteParty);
  EXPECT_EQ(host.RoomText("C0"), "Party");
  ASSERT_TRUE(JoinByCode(f1, code));
  ASSERT_TRUE(JoinByCode(f2, code));
  EXPECT_EQ(f1.roomName(), host.roomName());
  EXPECT_EQ(f2.roomName(), host.roomName());
  // JoinByCode returns once the joiner has its room name, which says nothing about the entry
  // lists. Those fill on each client by themselves, so they are waited for separately.
  ASSERT_TRUE(RunUntil([&] { return host->entryPlayers.size() == 3 && f1->entryPlayers.size() == 3; }));
  for (FlowHub* c : {&host, &f1, &f2}) {
    EXPECT_EQ(c->joins, std::vector<bool>{true}) << c->userId;
    EXPECT_TRUE(c->errors.empty()) << c->userId;
  }
}

TEST_F(RoomFlowTest, AWrongCodeFindsNoPartyAndSaysSo) {
  FlowHub& host = NewHub("host");
  FlowHub& f1 = NewHub("friend1");
  HostParty(host);
  // Eight plain letters make a well-formed code, so this gets past the IsJoinCode rule and fails
  // only because no party carries it. The empty callback is fine here, as the outcome is read from
  // errors.
  f1.Start(f1->JoinParty({}, "zzzzzzzz"));
  ASSERT_TRUE(RunUntil([&] { return !f1.errors.empty(); }));
  EXPECT_EQ(f1.errors[0], LocalizationString::GetUIText("joinPartyError"));
  EXPECT_TRUE(f1->isError);
  EXPECT_FALSE(f1.inRoom());
}

TEST_F(RoomFlowTest, APartyGoesToMatchmakingTogetherIntoAPointMatchRoom) {
  IngameConfig::gameMode = IngameMode::PointMatch;
  FlowHub& host = NewHub("host");
  FlowHub& f1 = NewHub("friend1");
  FlowHub& f2 = NewHub("friend2");
  FlowHub& stranger = NewHub("stranger");
  Party(host, {&f1, &f2});
  const std::string party = host.roomName();
  // Every member starts the flow on its own client; the host's call doesn't carry the friends
  // along. With c a pointer, c->Start is FlowHub's own method, while (*c)-> goes through FlowHub's
  // operator-> to the hub.
  for (FlowHub* c : {&host, &f1, &f2}) c->Start((*c)->CreateOrJoinMatchRoom(false));
  // Each client already has one onJoinRoom from the party, so the second entry in joins marks the
  // arrival in the match room. Waiting for inRoom() wouldn't do, since it is true from the start.
  ASSERT_TRUE(RunUntil([&] {
    return host.joins.size() == 2 && f1.joins.size() == 2 && f2.joins.size() == 2;
  }));
  for (FlowHub* c : {&host, &f1, &f2}) {
    EXPECT_EQ((*c)->matchType, MatchType::Match) << c->userId;
    EXPECT_EQ(c->roomName(), party) << "the party stays together";
  }
  // The room's new mode may show later than the joins, so it gets its own wait. C0 goes from
  // "Party" to "PointMatch" while the room keeps its name.
  ASSERT_TRUE(RunUntil([&] { return host.RoomText("C0") == "PointMatch"; }));
  EXPECT_EQ(host.RoomText("C2"), "None") << "no join code: public search finds it";

  // A player searching for a point match comes into the same room.
  stranger.Start(stranger->CreateOrJoinMatchRoom(false));
  ASSERT_TRUE(RunUntil([&] { return stranger.inRoom(); }));
  EXPECT_EQ(stranger.roomName(), party);
  ASSERT_TRUE(RunUntil([&] { return host->entryPlayers.size() == 4; }));
}

TEST_F(RoomFlowTest, WithNobodyOnlineAMatchRoomIsCreatedWithoutASearch) {
  FlowHub& a = NewHub("alone");
  // Capturing starts before the flow, because the proof is in the log: the room count was read as
  // 0 and no "FindRoomList >" line followed it.
  engine::LogCapture log;
  a.Start(a->CreateOrJoinMatchRoom(false));
  ASSERT_TRUE(RunUntil([&] { return a.inRoom(); }));
  EXPECT_TRUE(log.Contains("CountOfRooms : 0"));
  EXPECT_FALSE(log.Contains("FindRoomList >"));
  EXPECT_EQ(a.joins, std::vector<bool>{true});
}

TEST_F(RoomFlowTest, AMatchSearchWhoseOnlyRoomBlocksMeMakesANewRoom) {
  FlowHub& host = NewHub("host");
  FlowHub& seeker = NewHub("seeker");
  host.Start(host->CreateOrJoinMatchRoom(false));
  ASSERT_TRUE(RunUntil([&] { return host.inRoom(); }));
  // The room lists the seeker's hash among the users its players block.
  host.As([&] {
    PropertyTable t;
    t[RoomPropertyKey::blacks] = Value(Hashes({UserGs2::GetTextHash("seeker")}));
    PhotonManager::SetRoomProperties(t);
  });
  // Gives the property time to reach the server. If the seeker searched sooner, it could still see
  // a room without the blacks list and join it.
  RunFor(0.5);
  seeker.Start(seeker->CreateOrJoinMatchRoom(false));
  ASSERT_TRUE(RunUntil([&] { return seeker.inRoom(); }));
  // The host's room is open and has seats, so without the blacks list the seeker would end up
  // there. A different name shows that it was refused and a room of its own made.
  EXPECT_NE(seeker.roomName(), host.roomName());
}

// ---- answers that never come ----

TEST_F(RoomFlowTest, AJoinWhoseSearchIsNeverAnsweredEndsByItsTimeOut) {
  FlowHub& host = NewHub("host");
  FlowHub& f1 = NewHub("friend1");
  const std::string code = HostParty(host);
  // A short limit that the waits below close in on: at 4 s the flow must still run, and at most 3
  // s more, 7 s in all, it must have ended by the 5 s limit.
  f1->roomAnswerLimit = 5.0f;
  // The lobby is reached before the flow starts, so that the limit is spent on the unanswered
  // search and not on connecting.
  f1.As([&] { f1->ConnectLobby(false); });
  ASSERT_TRUE(RunUntil([&] { return f1.inLobby(); }));
  // A listing still pending whose answer is lost: the party search is dropped behind it.
  f1.As([&] { f1->net->onFindRoom = [](const PhotonManager::RoomList&) {}; });
  engine::LogCapture log;
  auto done = f1.Start(f1->JoinParty({}, code));
  RunFor(4.0);
  EXPECT_TRUE(done.running()) << "still waiting inside its limit";
  EXPECT_TRUE(f1.errors.empty());
  ASSERT_TRUE(RunUntil([&] { return !done.running(); }, 3.0));
  ASSERT_EQ(f1.errors.size(), 1u);
  EXPECT_EQ(f1.errors[0], LocalizationString::GetUIText("joinPartyError"));
  EXPECT_TRUE(log.Contains("LobbyMainConnect.JoinParty > no answer in 5 s")) << log.Dump();
  EXPECT_FALSE(f1.inRoom());
}

TEST_F(RoomFlowTest, AFlowThatNeverReachesTheLobbyEndsByItsTimeOut) {
  FlowHub& a = NewHub("ua");
  a->roomAnswerLimit = 3.0f;
  // Connected to nothing that ever answers: the server is unreachable but the link not yet
  // given up by the client (its silence limit is longer than the flow's).
  engine::Reachability::Set(engine::NetworkReachability::NotReachable);
  engine::LogCapture log;
  auto done = a.Start(a->CreateOrJoinMatchRoom(false));
  ASSERT_TRUE(RunUntil([&] { return !done.running(); }, 5.0));
  ASSERT_EQ(a.errors.size(), 1u);
  // The same kind of time-out gives a different message in each flow: a match flow reports
  // "networkError", while JoinParty reports "joinPartyError".
  EXPECT_EQ(a.errors[0], LocalizationString::GetUIText("networkError"));
  EXPECT_TRUE(log.Contains("LobbyMainConnect.CreateOrJoinMatchRoom > no answer in 3 s")) << log.Dump();
}

// ---- bad input ----

TEST_F(RoomFlowTest, AJoinCodeOutsideTheAlphabetIsRefusedWithoutASearch) {
  FlowHub& host = NewHub("host");
  FlowHub& f1 = NewHub("friend1");
  HostParty(host);
  engine::LogCapture log;
  // Quotes, spaces and "=" are all outside the code alphabet. The refusal comes before any
  // connection is made, which is why the checks below look for neither a search nor a lobby.
  f1.Start(f1->JoinParty({}, "ab\" OR C2=\"x"));
  ASSERT_TRUE(RunUntil([&] { return !f1.errors.empty(); }));
  EXPECT_TRUE(log.Contains("LobbyMainConnect.JoinParty > refused join code")) << log.Dump();
  EXPECT_FALSE(log.Contains("FindRoomList >"));
  EXPECT_FALSE(f1.inLobby() || f1.inRoom()) << "nothing was connected for it";
}

// ---- opening and closing entry ----

TEST_F(RoomFlowTest, StopRoomEntryClosesTheRoomAndRecruitingOpensItToSearches) {
  FlowHub& host = NewHub("host");
  FlowHub& late = NewHub("late");
  const std::string code = HostParty(host);
  host.As([&] { host->RecruitOtherPlayers(); });
  RunFor(0.5);
  EXPECT_EQ(host.RoomText("C2"), "None");
  host.As([&] { host->StopRoomEntry(); });
  RunFor(0.5);
  EXPECT_FALSE(host.As([] { return PhotonManager::currentRoom()->isOpen; }));
  // The code handed out earlier leads nowhere by now: C2 reads "None" and the room is closed. The
  // flow has to end in an error and not keep waiting.
  late.Start(late->JoinParty({}, code));
  ASSERT_TRUE(RunUntil([&] { return !late.errors.empty(); }));
  EXPECT_FALSE(late.inRoom());
}

// ---- heartbeat, states and hand-over ----

TEST_F(RoomFlowTest, APlayerWhoseRepliesStopIsDroppedEverywhereAfterTwentySeconds) {
  FlowHub& host = NewHub("host");
  FlowHub& f1 = NewHub("friend1");
  FlowHub& quiet = NewHub("quiet");
  Party(host, {&f1, &quiet});
  // Party waits only for the host's list. Without this wait friend1 might not have "quiet" listed
  // yet, and the later check that it is gone from friend1 would hold for the wrong reason.
  ASSERT_TRUE(RunUntil([&] { return host->entryPlayers.size() == 3 && f1->entryPlayers.size() == 3; }));
  engine::LogCapture log;
  // Its dispatch stops (a long scene change): it writes no "reply" and reads nothing.
  quiet.As([] { PhotonManager::isMessageQueueRunning(false); });
  // Brackets the 20 s limit: the entry must still be there after 19 s and be gone from both other
  // clients within 3 s more, so by 22 s.
  RunFor(19.0);
  EXPECT_NE(host->FindEntry("quiet"), nullptr) << "not before 20 s";
  ASSERT_TRUE(RunUntil([&] { return !host->FindEntry("quiet") && !f1->FindEntry("quiet"); }, 3.0));
  EXPECT_TRUE(log.Contains("NoReply Player > quiet"));
  EXPECT_NE(host->FindEntry("friend1"), nullptr) << "the others keep answering";
}

TEST_F(RoomFlowTest, WaitingForAStateEndsWhenAllReachItOrCallsTheLimitOnce) {
  FlowHub& host = NewHub("host");
  FlowHub& f1 = NewHub("friend1");
  Party(host, {&f1});
  ASSERT_TRUE(RunUntil([&] { return host->entryPlayers.size() == 2; }));
  // One counter serves all three waits below. It reaches 1 in the first and must stay there, so a
  // limit call from the second or third wait would show.
  int limits = 0;
  auto onLimit = [&limits] { ++limits; };
  auto wait = host.Start(host->WaitPlayerState(PlayerState::Ready, onLimit, 15.0f));
  RunFor(14.0);
  EXPECT_TRUE(wait.running());
  ASSERT_TRUE(RunUntil([&] { return !wait.running(); }, 2.0));
  EXPECT_EQ(limits, 1) << "friend1 never became Ready";

  auto both = host.Start(host->WaitPlayerState(PlayerState::Busy, onLimit, 15.0f));
  f1.As([&] { f1->SetPlayerState(PlayerState::Busy); });
  ASSERT_TRUE(RunUntil([&] { return !both.running(); }, 5.0));
  EXPECT_EQ(limits, 1);
  EXPECT_TRUE(host->IsAllPlayersState(PlayerState::Busy));

  // An error ends a wait without its limit call.
  auto cut = host.Start(host->WaitPlayerState(PlayerState::ingameWait, onLimit, 15.0f));
  host.As([&] { host->OnError("networkError"); });
  ASSERT_TRUE(RunUntil([&] { return !cut.running(); }, 1.0));
  // Runs past the 15 s that the cut wait was given, so a limit call that was still pending after
  // the error would have come by now.
  RunFor(16.0);
  EXPECT_EQ(limits, 1);
}

TEST_F(RoomFlowTest, AStateOfTheWrongKindFromAPeerCountsForNothing) {
  FlowHub& host = NewHub("host");
  FlowHub& f1 = NewHub("friend1");
  Party(host, {&f1});
  ASSERT_TRUE(RunUntil([&] { return host->entryPlayers.size() == 2; }));
  // With the host itself Ready, friend1's state alone decides the answer below.
  host.As([&] { host->SetPlayerState(PlayerState::Ready); });
  f1.As([] {
    PropertyTable t;
    t[PlayerPropertyKey::state] = Value("3");
    PhotonManager::SetPlayerProperties(t);
  });
  RunFor(0.5);
  // Capturing starts after the bad property has arrived, so the line it finds comes from
  // IsAllPlayersState reading the state and not from the delivery.
  engine::LogCapture log;
  EXPECT_FALSE(host->IsAllPlayersState(PlayerState::Ready));
  EXPECT_TRUE(log.Contains("state")) << log.Dump();
}

TEST_F(RoomFlowTest, TheMasterHandsOverToTheLaterOfTheLowestPings) {
  FlowHub& host = NewHub("host");
  FlowHub& f1 = NewHub("friend1");
  FlowHub& f2 = NewHub("friend2");
  Party(host, {&f1, &f2});
  // Two clients share the lowest ping, 30, and the current master has 40. The tie goes to the
  // later entry, so friend2 is expected and not friend1.
  const std::vector<std::pair<FlowHub*, int>> pings{{&host, 40}, {&f1, 30}, {&f2, 30}};
  for (auto [c, ping] : pings)
    c->As([ping = ping] {
      PropertyTable t;
      t[PlayerPropertyKey::ping] = Value(static_cast<int32_t>(ping));
      PhotonManager::SetPlayerProperties(t);
    });
  // The host chooses from the pings in its own entries. Starting the hand-over before all three
  // have arrived could make it choose by old values.
  ASSERT_TRUE(RunUntil([&] {
    auto* e = host->FindEntry("friend2");
    return e && e->ping == 30 && host->FindEntry("friend1")->ping == 30 && host->FindEntry("host")->ping == 40;
  }));
  engine::LogCapture log;
  auto handOver = host.Start(host->UpdateMasterOptimization(10.0f));
  ASSERT_TRUE(RunUntil([&] { return !handOver.running(); }));
  EXPECT_TRUE(f2.As([] { return PhotonManager::isMaster(); }));
  EXPECT_TRUE(log.Contains("Next Master Player > "));

  // Already the master: nothing is sent.
  log.Clear();
  auto again = f2.Start(f2->UpdateMasterOptimization(10.0f));
  ASSERT_TRUE(RunUntil([&] { return !again.running(); }));
  EXPECT_FALSE(log.Contains("OnMasterClientSwitched"));
}

TEST_F(RoomFlowTest, OfflinePlayCarriesTheStartedMatchsEntriesOver) {
  FlowHub& host = NewHub("host");
  FlowHub& f1 = NewHub("friend1");
  Party(host, {&f1});
  // Must be set before the friend leaves: once the match has started, a leaver's entry is kept as
  // not joined, and that is what the offline switch has to carry over. The wait below also needs
  // the entry to stay, as it uses FindEntry's result unchecked.
  host.As([&] { host->isMatchStart = true; });
  f1.As([&] { f1->DisconnectAndDestroy(false, {}); });
  ASSERT_TRUE(RunUntil([&] { return !host->FindEntry("friend1")->IsJoined(); }));
  auto offline = host.Start(host->SwitchToOfflineMode());
  ASSERT_TRUE(RunUntil([&] { return !offline.running(); }));
  EXPECT_TRUE(host.As([] { return PhotonManager::offlineMode() && PhotonManager::inRoom(); }));
  ASSERT_EQ(host->entryPlayers.size(), 2u) << "the retired friend stays in the results";
  EXPECT_TRUE(host->FindEntry("host")->IsJoined()) << "joined again to the offline player";
  EXPECT_TRUE(host.errors.empty());
}

// ---- the error path ----

TEST_F(RoomFlowTest, AnErrorDisconnectsAndShowsOneDialogWhoseOkCompletesIt) {
  FlowHub& a = NewHub("ua");
  a.Start(a->CreateOrJoinMatchRoom(false));
  ASSERT_TRUE(RunUntil([&] { return a.inRoom(); }));
  // The error flag and the onError message are set within this call, so they are checked without
  // running a frame. The dialog opens later and needs the wait.
  a.As([&] { a->OnError("networkRoomError"); });
  EXPECT_TRUE(a->isError);
  ASSERT_EQ(a.errors.size(), 1u);
  EXPECT_EQ(a.errors[0], LocalizationString::GetUIText("networkRoomError"));
  MessageDialog* dialog = a->messageDlg.get();
  ASSERT_NE(dialog, nullptr);
  ASSERT_TRUE(RunUntil([&] { return dialog->IsOpen(); }));
  EXPECT_FALSE(a.inRoom()) << "disconnected before the dialog";
  EXPECT_EQ(dialog->message(), LocalizationString::GetUIText("networkRoomError"));
  // Completion is a separate step from the error: with the dialog open it waits for "ok", and
  // onErrorCompleted fires only after that.
  EXPECT_EQ(a.errorsCompleted, 0);
  a.As([&] { dialog->SetButtonDown("ok"); });
  RunFor(0.1);
  EXPECT_EQ(a.errorsCompleted, 1);
}

TEST_F(RoomFlowTest, ASilentHubCompletesItsErrorWithoutADialog) {
  FlowHub& a = NewHub("ua");
  // With this flag the completion comes by itself, with no button pressed. The dialog object still
  // exists but must not open.
  a->isErrorNoMessage = true;
  a.Start(a->CreateOrJoinMatchRoom(false));
  ASSERT_TRUE(RunUntil([&] { return a.inRoom(); }));
  a.As([&] { a->OnError("networkError"); });
  ASSERT_TRUE(RunUntil([&] { return a.errorsCompleted == 1; }));
  EXPECT_FALSE(a->messageDlg->IsOpen());
}

TEST_F(RoomFlowTest, LeavingTheRoomUnaskedIsANetworkError) {
  FlowHub& a = NewHub("ua");
  a.Start(a->CreateOrJoinMatchRoom(false));
  ASSERT_TRUE(RunUntil([&] { return a.inRoom(); }));
  a.As([&] { a->LeaveRoom(); });
  ASSERT_TRUE(RunUntil([&] { return !a.errors.empty(); }));
  EXPECT_EQ(a.errors[0], LocalizationString::GetUIText("networkError"));
  // The false is the hub's notice of having left, after the true of the join. The extra
  // parentheses keep the comma inside the braces from splitting the macro's arguments.
  EXPECT_EQ(a.joins, (std::vector<bool>{true, false}));
  EXPECT_EQ(a->matchType, MatchType::None);
}

// ---- over ENet ----

TEST_F(RoomFlowTest, OverEnetOnLoopbackAFriendJoinsThePartyByCode) {
  auto server = StartEnetServer();
  if (!server) GTEST_SKIP() << "cannot bind a loopback UDP port here";
  // Real packets take real time: frames go on until it holds, for at most 10 s of wall time,
  // and no faster than real time, so that the heartbeat's 20 s are 20 s of the server's too.
  auto until = [&](const std::function<bool()>& pred) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    auto next = std::chrono::steady_clock::now();
    while (!pred()) {
      const auto now = std::chrono::steady_clock::now();
      if (now > end) return false;
      if (now < next) {
        std::this_thread::yield();
        continue;
      }
      // Counted from the present moment and not from the last due time, so after a slow frame the
      // loop doesn't rush through several to catch up. 16667 microseconds is one frame at 60 per
      // second.
      next = now + std::chrono::microseconds(16667);
      rt->Step();
    }
    return true;
  };
  FlowHub& host = NewHub("host");
  FlowHub& f1 = NewHub("friend1");
  // The text is owned jointly with the callback, because a failed ASSERT returns from the test
  // while the routine may still hold the callback. The steps of HostParty and JoinByCode are
  // written out here since those wait by RunUntil and not by the paced loop above.
  auto room = std::make_shared<std::string>();
  auto onRoom = [room](const std::string& name) { *room = name; };
  host.Start(host->CreateParty(onRoom, false));
  ASSERT_TRUE(until([&] { return !room->empty(); }));
  const std::string code = host.As([&] { return host->partyRoomOption().password; });
  auto joined = std::make_shared<std::string>();
  auto onJoined = [joined](const std::string& name) { *joined = name; };
  f1.Start(f1->JoinParty(onJoined, code));
  ASSERT_TRUE(until([&] { return !joined->empty(); }));
  EXPECT_EQ(*joined, *room);
  ASSERT_TRUE(until([&] { return host->entryPlayers.size() == 2 && f1->entryPlayers.size() == 2; }));
  EXPECT_TRUE(host.errors.empty());
  EXPECT_TRUE(f1.errors.empty());
  for (FlowHub* c : {&host, &f1}) {
    auto done = std::make_shared<bool>(false);
    // The callback tells when the disconnect is done, and each client is seen out before the next
    // one starts. Frames must go on meanwhile, so this waits by the paced loop too.
    c->As([&] { (*c)->DisconnectAndDestroy(true, [done] { *done = true; }); });
    ASSERT_TRUE(until([&] { return *done; }));
  }
  // The server's own count shows that the party room goes away once both players have left.
  ASSERT_TRUE(until([&] { return server->stats().rooms == 0; }));
}

}  // namespace
}  // namespace netgame
