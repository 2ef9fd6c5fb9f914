// The home screen's room checker and the match screens' matchmaking on the in-process server:
// the checker finds a room to come back to through a connection of its own and takes it down;
// matchmaking makes the hub, forwards its events and answers the size questions.
#include <gtest/gtest.h>

#include "engine/platform/reachability.h"
#include "game/network/ingame_mode.h"
#include "game/room_hub/match_making.h"
#include "game/room_hub/room_checker.h"
#include "tests/game/room_hub/room_flow_support.h"

namespace netgame {
namespace {

// A client of its own that has a screen manager T and no hub yet.
template <class T>
struct ScreenClient {
  // Created before the constructor body runs, since the scope there needs it to make the manager
  // in this client's context.
  std::shared_ptr<NetworkClientContext> context = NetworkClientContext::Create();
  engine::Ref<T> manager;
  explicit ScreenClient(const std::string& userId) {
    NetworkClientContext::Scope scope(context);
    context->currentUserId = userId;
    manager = engine::SceneObject::Create("screen." + userId)->AddComponent<T>();
  }
  ~ScreenClient() {
    // Without the scope, instance() would look in whichever context is current, and this client's
    // own hub would be left behind.
    NetworkClientContext::Scope scope(context);
    // The hub is not made by this struct but by the manager at work, so it may or may not exist by
    // now.
    if (LobbyMainConnect* hub = LobbyMainConnect::instance()) engine::DestroyImmediate(hub->gameObject());
    if (T* m = manager.get()) engine::DestroyImmediate(m->gameObject());
  }
  template <class F>
  decltype(auto) As(F&& f) {
    NetworkClientContext::Scope scope(context);
    return f();
  }
  T* operator->() const { return manager.get(); }
  LobbyMainConnect* hub() { return As([] { return LobbyMainConnect::instance(); }); }
};

// Collects what the checker reports, one vector for each event, in the order heard. The handlers
// write into the fixture, so the checker must not outlive it.
class RoomCheckerTest : public FlowTest {
 protected:
  void TearDown() override {
    // Takes down the screen's hub and manager in their own context before the base fixture's
    // teardown runs.
    checker.reset();
    FlowTest::TearDown();
  }
  // Called by each test rather than from SetUp, so that a test can first put a host's room on the
  // server.
  void MakeChecker() {
    checker = std::make_unique<ScreenClient<RoomChecker>>("home");
    (*checker)->onRecruitingRoomList.Add([this](const PhotonManager::RoomList& rooms) { lists.push_back(rooms); });
    (*checker)->onBusy.Add([this](bool b) { busy.push_back(b); });
    (*checker)->onCheck.Add([this](bool c) { checks.push_back(c); });
  }
  std::unique_ptr<ScreenClient<RoomChecker>> checker;
  std::vector<PhotonManager::RoomList> lists;
  std::vector<bool> busy, checks;
};

TEST_F(RoomCheckerTest, FindsARoomToComeBackToAndTakesItsConnectionDown) {
  IngameConfig::gameMode = IngameMode::PointMatch;
  FlowHub& host = NewHub("host");
  host.Start(host->CreateOrJoinMatchRoom(false));
  ASSERT_TRUE(RunUntil([&] { return host.inRoom(); }));
  MakeChecker();
  (*checker)->StartChecking();
  // The start is reported inside the call itself, before any step has run.
  EXPECT_EQ(checks, std::vector<bool>{true});
  ASSERT_TRUE(RunUntil([&] { return !lists.empty(); }));
  ASSERT_EQ(lists[0].size(), 1u);
  EXPECT_EQ(lists[0][0].name, host.roomName());
  // The room's property C0 carries the game mode by name.
  EXPECT_EQ(lists[0][0].properties.GetString("C0"), std::optional<std::string>("PointMatch"));
  // The list is reported while the checker is still busy, so the test waits for the end of the
  // check before it looks for the hub.
  ASSERT_TRUE(RunUntil([&] { return !(*checker)->busy(); }));
  EXPECT_EQ(checker->hub(), nullptr) << "its own hub is gone with its connection";
  EXPECT_EQ(busy, (std::vector<bool>{true, false}));
  EXPECT_FALSE((*checker)->instanced);

  // The next check comes checkInterval later.
  RunFor(8.0);
  // After 8 s there is still only the first list; the second must follow within the next 4 s.
  EXPECT_EQ(lists.size(), 1u);
  ASSERT_TRUE(RunUntil([&] { return lists.size() == 2; }, 4.0));

  // A room that closes its entry is no longer reported.
  host.As([&] { host->StopRoomEntry(); });
  ASSERT_TRUE(RunUntil([&] { return lists.size() == 3; }, 12.0));
  // A check that finds no room still reports, with an empty list, which is why a third list
  // arrives at all.
  EXPECT_TRUE(lists[2].empty());
}

TEST_F(RoomCheckerTest, StoppingWaitsForARunningCheckAndStoppingWhenOffCallsBackAtOnce) {
  MakeChecker();
  int done = 0;
  // With no check under way the callback runs inside the call, and no onCheck is raised for a
  // checker that was already off.
  auto idle = (*checker)->StopChecking([&] { ++done; });
  EXPECT_EQ(done, 1) << "not checking: at once";
  EXPECT_TRUE(checks.empty());

  (*checker)->StartChecking();
  (*checker)->StartChecking();
  EXPECT_EQ(checks, (std::vector<bool>{true, true})) << "each start is heard";
  // One step gets the started check under way, so that the stop below meets a busy checker.
  rt->Step();
  ASSERT_TRUE((*checker)->busy());
  auto stop = (*checker)->StopChecking([&] { ++done; });
  // Still 1 from the idle stop above: the second callback is held back until the running check has
  // ended.
  EXPECT_EQ(done, 1) << "waits for the check";
  ASSERT_TRUE(RunUntil([&] { return done == 2; }));
  EXPECT_FALSE((*checker)->busy());
  EXPECT_EQ(checks.back(), false);
  EXPECT_EQ(checker->hub(), nullptr);
}

TEST_F(RoomCheckerTest, ACheckWithoutAConnectionEndsSilentlyAndTheNextComesOnTime) {
  MakeChecker();
  // Set before the start, so that the check finds no network from its first attempt.
  engine::Reachability::Set(engine::NetworkReachability::NotReachable);
  (*checker)->StartChecking();
  rt->Step();
  ASSERT_TRUE((*checker)->busy());
  // The long limit leaves the check time to give up on its connection by itself.
  ASSERT_TRUE(RunUntil([&] { return !(*checker)->busy(); }, 40.0));
  // A failed check reports no list at all, unlike a check that finds no room and reports an empty
  // one.
  EXPECT_TRUE(lists.empty());
  EXPECT_FALSE((*checker)->isError) << "cleared with its own hub";
  EXPECT_EQ(checker->hub(), nullptr);
}

// ---- matchmaking ----

class MatchMakingTest : public FlowTest {};

TEST_F(MatchMakingTest, MakesTheHubForwardsItsEventsAndCountsTheRoom) {
  IngameConfig::gameMode = IngameMode::PointMatch;
  ScreenClient<MatchMaking> screen("player");
  std::vector<bool> joins;
  std::vector<int> entries;
  screen->onJoinRoom.Add([&](bool j) { joins.push_back(j); });
  screen->onEntryPlayer.Add([&](LobbyMainConnect::EntryPlayer&, int change) { entries.push_back(change); });
  // Before the search there is no hub to ask, and the answers are a plain false and 0.
  EXPECT_FALSE(screen->inRoom());
  EXPECT_EQ(screen->InRoomPlayerCount(), 0);
  auto r = screen.As([&] { return screen->StartRoutine(screen->CreateOrJoinRoom(false)); });
  // Checked straight after the routine is started and before any step: the forwarding has to be in
  // place before the hub joins, or the join and the first entry would go unheard.
  EXPECT_TRUE(screen->callbackEnabled()) << "attached before the search";
  ASSERT_TRUE(RunUntil([&] { return !r.running(); }));
  EXPECT_TRUE(screen->inRoom());
  EXPECT_TRUE(screen->isMaster());
  EXPECT_EQ(joins, std::vector<bool>{true});
  // The one entry is the player's own, reported with a change of +1.
  EXPECT_EQ(entries, std::vector<int>{1});
  EXPECT_EQ(screen->InRoomPlayerCount(), 1);
  EXPECT_EQ(screen->matchingMinCount(), 3);
  EXPECT_EQ(screen->matchingMaxCount(), 15);
  // One player is in the room and the mode needs three.
  EXPECT_FALSE(screen->IsPlayedPlayerMinCount());

  // An error of the hub reaches the screen as onError, with isError set first.
  bool sawError = false;
  // The flag is read inside the handler, so the test proves it is already set when the event
  // arrives and not merely afterwards.
  screen->onError.Add([&] { sawError = screen->isError(); });
  screen.As([&] { screen.hub()->OnError("networkError"); });
  EXPECT_TRUE(sawError);
}

TEST_F(MatchMakingTest, AModeWhoseMinimumIsItsMaximumReachesBothAtOnce) {
  IngameConfig::gameMode = IngameMode::Training;
  ScreenClient<MatchMaking> screen("player");
  auto r = screen.As([&] { return screen->StartRoutine(screen->CreateOrJoinRoom(true)); });
  ASSERT_TRUE(RunUntil([&] { return !r.running(); }));
  // A single client is enough for both answers here, whereas PointMatch above asks for 3 to 15
  // players.
  EXPECT_TRUE(screen->IsPlayedPlayerMinCount());
  EXPECT_TRUE(screen->IsPlayedPlayerMaxCount());
  // The mode is static and would otherwise carry over into later tests.
  IngameConfig::gameMode = IngameMode::PointMatch;
}

}  // namespace
}  // namespace netgame
