// The access layer: connection roads, relayed callbacks and log lines, rooms and searches,
// properties, the master's operations, disconnecting, and the remote-call gate.
#include <gtest/gtest.h>

#include "engine/core/object_api.h"
#include "engine/core/scene_manager.h"
#include "engine/platform/reachability.h"
#include "engine/platform/clock.h"
#include "engine/platform/preferences.h"
#include "engine/platform/time_zone.h"
#include "game/network/embedded_room_service.h"
#include "tests/game/network/net_test_support.h"

namespace netgame {
namespace {

class PhotonManagerTest : public NetTest {};

TEST_F(PhotonManagerTest, OnlineRoadRelaysEachStepWithItsLogLine) {
  GameClient& a = NewClient("ua");
  // The rates are set before Connect, which hands them to the client; the offline test shows the
  // case where they are not handed over.
  a->sendRate = 30;
  a->sendRateOnSerialize = 15;
  // Capturing starts before Connect because its line is written inside the call.
  engine::LogCapture logs;
  a->Connect("");
  EXPECT_TRUE(logs.Contains("PhotonManager.Connect > Auto"));
  EXPECT_EQ(a->client()->sendRate(), 30);
  EXPECT_EQ(a->client()->serializationRate(), 15);
  WAIT_FOR(a.Saw(Status::ConnectedToMaster));
  // The set-up gives "jp" a latency of 0.040 and "us" 0.0, so the automatic choice is "us".
  EXPECT_EQ(PhotonManager::region(), "us") << "the faster region";
  a->JoinLoby();
  WAIT_FOR(a.Saw(Status::JoinedLobby));
  EXPECT_TRUE(PhotonManager::inLobby());
  // A zero offset makes local time equal UTC, so the room name does not depend on the machine's
  // time zone.
  engine::Clock::SetUtcOffsetMinutes(0);
  // The room name is the user id plus the time in 100 ns ticks. 946684800000 ms are
  // 9466848000000000 ticks; with the 621355968000000000 ticks up to 1970 that makes
  // 630822816000000000.
  engine::Clock::SetFixed(946684800000LL);  // 2000-01-01 00:00 UTC
  a->CreateRoom(MatchOption(), {"ub"});
  WAIT_FOR(a.Saw(Status::JoinedRoom));
  // Compares the whole history, so a repeated status or a join reported before the creation fails
  // too.
  EXPECT_EQ(a.statuses, (std::vector<Status>{Status::ConnectedToMaster, Status::JoinedLobby, Status::CreatedRoom,
                                              Status::JoinedRoom}));
  // Ticks since 0001-01-01: 630822816000000000 at 2000-01-01.
  EXPECT_EQ(PhotonManager::currentRoom()->name, "ua_630822816000000000");
  // MatchOption sets no password, and the empty code is stored as "None" in C2.
  EXPECT_TRUE(logs.Contains(
      "CreateRoom > roomName:ua_630822816000000000, teamUsers:ub, "
      "properties:{C0=\"PointMatch\",C1=\"Match\",C2=\"None\",C3=0,C9=6}"));
  EXPECT_EQ(PhotonManager::currentRoom()->maxPlayers, 6);
  EXPECT_EQ(PhotonManager::currentRoom()->lobby, "inGameLobby");
  EXPECT_TRUE(PhotonManager::isMaster());
  EXPECT_EQ(a->currentRoomOption.roomId, "PointMatch");
  // Every relayed line also reaches onDisplayLog; the connect line goes to the debug log only.
  const std::vector<std::string> shown{"PhotonManager.OnConnectedToMaster", "PhotonManager.OnJoinedLobby",
                                       a.displayLog[2], "PhotonManager.OnCreatedRoom", "PhotonManager.OnJoinedRoom"};
  // The third entry was copied from the log itself, so this line checks the number and order of
  // entries; the next one checks how that third entry begins.
  EXPECT_EQ(a.displayLog, shown);
  EXPECT_EQ(a.displayLog[2].rfind("CreateRoom > roomName:", 0), 0u);
}

TEST_F(PhotonManagerTest, FixedRegionAndRegionSuffix) {
  svc::net::RoomServerConfig config;
  config.regions = {{"jp/*", 0.0}, {"us", 0.0}};
  EmbeddedRoomService::Configure(config);
  // The engine allows one runtime at a time, so the old one goes before the new one is made. This
  // happens after the new regions are configured and before any client exists.
  rt.reset();
  rt = std::make_unique<engine::Runtime>();
  GameClient& a = NewClient("ua");
  engine::LogCapture logs;
  a->Connect("jp/*");
  EXPECT_TRUE(logs.Contains("PhotonManager.Connect > jp/*"));
  WAIT_FOR(a.Saw(Status::ConnectedToMaster));
  EXPECT_EQ(PhotonManager::region(), "jp");
  // With false the manager survives the disconnect, so the same client can connect again below.
  a->DisconnectAndDestroy(false, nullptr);
  WAIT_FOR(a.Saw(Status::Disconnected));
  EXPECT_EQ(PhotonManager::region(), "");
  // An unknown region ends as a failed connection.
  a->Connect("eu");
  WAIT_FOR(a.Saw(Status::ConnectionFailed));
}

TEST_F(PhotonManagerTest, OfflineConnectSetsNoRatesAndClearsTheStopFlag) {
  GameClient& a = NewClient("ua");
  a->isOfflineMode = true;
  a->sendRate = 30;
  PhotonManager::isStopRpcMessages(true);
  a->Connect("");
  EXPECT_FALSE(PhotonManager::isStopRpcMessages());
  // 20 is the client's own rate: an offline connect does not pass on the 30 set above.
  EXPECT_EQ(a->client()->sendRate(), 20);
  // No frame has run yet, so the status must have been recorded inside Connect itself.
  EXPECT_TRUE(a.Saw(Status::ConnectedToMaster)) << "offline connects at once";
  EXPECT_TRUE(PhotonManager::offlineMode());
  EXPECT_FALSE(PhotonManager::onlineMode());
  // Offline counts as being in the lobby without a JoinLoby call, so a room can be created right
  // away.
  EXPECT_TRUE(PhotonManager::inLobby());
  EXPECT_TRUE(PhotonManager::isConnected());
  a->CreateRoom(MatchOption());
  EXPECT_TRUE(a.Saw(Status::JoinedRoom));
  EXPECT_EQ(PhotonManager::localUserId(), "ua");
  EXPECT_EQ(PhotonManager::masterUserId(), "ua");
  EXPECT_TRUE(PhotonManager::isMaster());
  a->DisconnectAndDestroy(false, nullptr);
  RunFor(0.1);
  EXPECT_EQ(a.statuses.back(), Status::Disconnected);
}

TEST_F(PhotonManagerTest, ASecondManagerDestroysItsOwnObject) {
  GameClient& a = NewClient("ua");
  engine::SceneObject* dup = engine::SceneObject::Create("lobbyMainConnection(2)");
  // The raw pointer dangles once the duplicate is destroyed; the reference turns false instead and
  // can still be tested.
  engine::Ref<engine::SceneObject> dupRef(dup);
  // Made in the main context, where the first client's manager is already the instance. The
  // newcomer never replaces it, and its object is gone after the next frame.
  dup->AddComponent<PhotonManager>();
  EXPECT_EQ(PhotonManager::instance(), a.get());
  rt->Step();
  EXPECT_FALSE(dupRef);
  EXPECT_EQ(PhotonManager::instance(), a.get());
  // The one instance survives scene changes.
  EXPECT_EQ(a.object->scene(), engine::SceneManager::keepAcrossLoadsScene());
}

TEST_F(PhotonManagerTest, SearchesUseTheJoinCodeAsOneValue) {
  GameClient& host = NewClient("ua");
  GameClient& guest = NewClient("ub");
  ASSERT_TRUE(IntoNewRoom(host, PartyOption("aB3dE5gH")));
  guest->Connect("us");
  WAIT_FOR(guest.Saw(Status::ConnectedToMaster));

  struct Case {
    std::string code;
    size_t rooms;
  };
  // The last two codes contain quotes and filter terms. Each is compared as one piece of text, so
  // it matches no room instead of adding a condition to the search.
  const Case cases[] = {
      {"aB3dE5gH", 1},
      {"wrong", 0},
      {"", 0},  // "None": a coded room is never listed to an open search
      {"aB3dE5gH\" AND C2 = \"aB3dE5gH", 0},
      {"None\" AND C0 = \"Party", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    // Empty until the callback runs, which tells "no answer yet" apart from an answer with zero
    // rooms.
    std::optional<size_t> found;
    guest->FindRoomList(PartyOption(c.code), [&](const PhotonManager::RoomList& list) { found = list.size(); });
    WAIT_FOR(found.has_value());
    EXPECT_EQ(*found, c.rooms);
  }
  // The all-rooms count has no C0 term, and still needs the code.
  std::optional<size_t> all;
  guest->FindAllRoomList(PartyOption("aB3dE5gH"), [&](const PhotonManager::RoomList& l) { all = l.size(); });
  WAIT_FOR(all.has_value());
  EXPECT_EQ(*all, 1u);
  // Counted once because the all-rooms search logs a filter without C0. PartyOption asks for 5
  // players while C9 reads 6, so that term is not the player limit.
  EXPECT_TRUE(std::count(guest.displayLog.begin(), guest.displayLog.end(),
                         "FindRoomList > C0 = \"Party\" AND C1 = \"Match\" AND C2 = \"aB3dE5gH\" AND C9 = 6") == 1);
  // Two answers found one room: the first case and the all-rooms search. The other four cases
  // found none.
  EXPECT_TRUE(std::count(guest.displayLog.begin(), guest.displayLog.end(),
                         "PhotonManager.OnRoomListUpdate > RoomCount:1") == 2);
}

TEST_F(PhotonManagerTest, OneSearchAtATimeAndACancelledAnswerNeverReachesTheNextOne) {
  GameClient& host = NewClient("ua");
  GameClient& guest = NewClient("ub");
  ASSERT_TRUE(IntoNewRoom(host, MatchOption()));
  guest->Connect("us");
  WAIT_FOR(guest.Saw(Status::ConnectedToMaster));

  int first = 0, second = 0;
  guest->FindRoomList(MatchOption(), [&](const PhotonManager::RoomList&) { ++first; });
  // Asked while the first search is still pending, so it is dropped and its callback never runs,
  // not even with an empty list.
  guest->FindRoomList(MatchOption(), [&](const PhotonManager::RoomList&) { ++second; });
  RunFor(0.5);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 0) << "the second search was ignored";

  // Cancel a search that would find the room, then ask for one that finds nothing.
  std::vector<size_t> answers;
  guest->FindRoomList(MatchOption(), [&](const PhotonManager::RoomList& l) { answers.push_back(l.size()); });
  // The cancelled search would have answered 1 and the next one answers 0, so a late answer given
  // to the wrong callback would show up as a 1 in the list.
  guest->CancelFind();
  guest->FindRoomList(PartyOption("nothing"), [&](const PhotonManager::RoomList& l) { answers.push_back(l.size()); });
  RunFor(0.5);
  EXPECT_EQ(answers, (std::vector<size_t>{0})) << "only the pending search's own answer";

  // A disconnect drops a pending callback uncalled.
  bool called = false;
  guest->FindRoomList(MatchOption(), [&](const PhotonManager::RoomList&) { called = true; });
  // The search is still pending here, since no frame has run after the request.
  guest->DisconnectAndDestroy(false, nullptr);
  RunFor(0.5);
  EXPECT_FALSE(called);
}

TEST_F(PhotonManagerTest, FriendLookupAnswersOnceAtTheNextPump) {
  GameClient& a = NewClient("ua");
  engine::LogCapture logs;
  int answers = 0;
  // The client is not connected, yet the lookup still answers, with an empty list and not inside
  // the call.
  a->FindFriend({"ub", "uc"}, [&](const std::vector<PhotonManager::FriendInfo>& l) {
    ++answers;
    EXPECT_TRUE(l.empty());
  });
  // Adds 10 rather than 1, so the total shows which callback ran: 1 is the first alone, 11 would
  // be both.
  a->FindFriend({"ud"}, [&](const std::vector<PhotonManager::FriendInfo>&) { answers += 10; });
  EXPECT_EQ(answers, 0);
  // The ignored lookup is logged as well; the spelling is the one the manager writes.
  EXPECT_EQ(logs.Count("FindFrienes > "), 2u);
  EXPECT_TRUE(logs.Contains("FindFrienes > ub,uc"));
  RunFor(0.1);
  EXPECT_EQ(answers, 1);
  EXPECT_TRUE(logs.Contains("PhotonManager.OnFriendListUpdate"));
}

TEST_F(PhotonManagerTest, PropertiesTravelWithExactlyTheirKeysAndAreReadByKind) {
  GameClient& a = NewClient("ua");
  GameClient& b = NewClient("ub");
  // Outside a room: room writes are dropped, player writes are kept locally.
  PropertyTable early;
  early["status"] = Value("ready");
  // This client has not connected yet, so both writes happen outside a room.
  b.As([&] {
    PhotonManager::SetRoomProperties(early);
    PhotonManager::SetPlayerProperties(early);
  });
  EXPECT_EQ(b->client()->localProperties().GetString("status"), "ready");
  ASSERT_TRUE(IntoNewRoom(a, MatchOption()));
  ASSERT_TRUE(IntoRoomOf(b, a));
  // The room write made before joining was dropped, not held back and sent on entry.
  EXPECT_EQ(a.Count("room props"), 0u);

  PropertyTable write;
  write["gameMode"] = Value(int32_t(2));
  write["stageStatus"] = Value("{}");
  // Two keys set in one write arrive as one update that lists just those keys, on the writer's
  // side as well as the other client's.
  b.As([&] { PhotonManager::SetRoomProperties(write); });
  WAIT_FOR(a.Logged("room props {gameMode=2,stageStatus=\"{}\"}") && b.Logged("room props {gameMode=2,stageStatus=\"{}\"}"));

  int mode = 0;
  // Read outside As(), so this is the first client's copy of a value the second one wrote.
  EXPECT_TRUE(PhotonManager::TryGetRoomPropertie("gameMode", mode));
  EXPECT_EQ(mode, 2);
  engine::LogCapture logs;
  std::string asText;
  EXPECT_FALSE(PhotonManager::TryGetRoomPropertie("gameMode", asText)) << "an int is never read as text";
  EXPECT_TRUE(logs.Contains("PhotonManager.TryGetRoomPropertie > gameMode holds int32; ignored"));
  EXPECT_FALSE(PhotonManager::TryGetRoomPropertie("missing", mode));
  EXPECT_TRUE(PhotonManager::HasRoomPropertie("stageStatus"));

  // Player properties: the local set became b's initial properties.
  const Player* pb = PhotonManager::FindPlayer("ub");
  ASSERT_NE(pb, nullptr);
  std::string status;
  EXPECT_TRUE(PhotonManager::TryGetPlayerPropertie(pb, "status", status));
  EXPECT_EQ(status, "ready");
  // A null player reads as having no property.
  EXPECT_FALSE(PhotonManager::TryGetPlayerPropertie<std::string>(nullptr, "status", status));

  enum class PlayerState : int { None = 0, Standby = 1 };
  PropertyTable state;
  state["state"] = Value(int32_t(1));
  a.As([&] { PhotonManager::SetPlayerProperties(state); });
  WAIT_FOR(a.Logged("player props ua {state=1}") && b.Logged("player props ua {state=1}"));
  const auto& players = PhotonManager::inRoomPlayerList();
  // a already has state 1, but the check needs the value on every player in the list, and b has
  // none.
  EXPECT_FALSE(PhotonManager::IsMatchPlayersPropertyKey(players, "state", 1)) << "b has no state yet";
  b.As([&] { PhotonManager::SetPlayerProperties(state); });
  WAIT_FOR(a.Logged("player props ub {state=1}"));
  EXPECT_TRUE(PhotonManager::IsMatchPlayersPropertyKey(PhotonManager::inRoomPlayerList(), "state", 1));
  // An enum is compared by its underlying int, so Standby matches the stored int32 1.
  EXPECT_TRUE(PhotonManager::IsMatchPlayersPropertyKey(PhotonManager::inRoomPlayerList(), "state", PlayerState::Standby));
  EXPECT_FALSE(PhotonManager::IsMatchPlayersPropertyKey(PhotonManager::inRoomPlayerList(), "state", 0));
  EXPECT_FALSE(PhotonManager::IsMatchPlayersPropertyKey(PhotonManager::inRoomPlayerList(), "state", int64_t(1)))
      << "another kind never matches";
  // An empty list gives false, although no player in it contradicts the value.
  EXPECT_FALSE(PhotonManager::IsMatchPlayersPropertyKey(std::vector<Player>{}, "state", 1));
}

TEST_F(PhotonManagerTest, ListedRoomsReadTheirListedKeys) {
  GameClient& a = NewClient("ua");
  GameClient& b = NewClient("ub");
  PhotonManager::RoomOption o = MatchOption();
  PropertyTable custom;
  custom["gameMode"] = Value(int32_t(3));
  custom["secret"] = Value("x");
  o.customProperties = custom;
  // Both keys become room properties, but only the keys named here can be seen from the room list.
  o.customPropertiesForLobby = std::vector<std::string>{"gameMode"};
  ASSERT_TRUE(IntoNewRoom(a, o));
  b->Connect("us");
  WAIT_FOR(b.Saw(Status::ConnectedToMaster));
  PhotonManager::RoomList list;
  bool done = false;
  b->FindRoomList(MatchOption(), [&](const PhotonManager::RoomList& l) {
    // Copied out, because the rooms are read after the callback has returned.
    list = l;
    done = true;
  });
  WAIT_FOR(done);
  ASSERT_EQ(list.size(), 1u);
  int mode = 0;
  EXPECT_TRUE(PhotonManager::TryGetRoomPropertie(&list[0], "gameMode", mode));
  EXPECT_EQ(mode, 3);
  std::string secret;
  EXPECT_FALSE(PhotonManager::TryGetRoomPropertie(&list[0], "secret", secret)) << "unlisted keys are invisible";
  EXPECT_FALSE(PhotonManager::TryGetRoomPropertie(static_cast<const RoomInfo*>(nullptr), "gameMode", mode));
}

TEST_F(PhotonManagerTest, PlayersAndTheMastersOperations) {
  GameClient& a = NewClient("ua");
  GameClient& b = NewClient("ub");
  ASSERT_TRUE(IntoNewRoom(a, MatchOption()));
  // Alone there is no list at all, which is a different result from an empty list.
  EXPECT_FALSE(PhotonManager::GetOthersUserIdsWithCurrentRoom()) << "alone";
  ASSERT_TRUE(IntoRoomOf(b, a));
  EXPECT_EQ(PhotonManager::GetOthersUserIdsWithCurrentRoom(), (std::vector<std::string>{"ub"}));
  EXPECT_EQ(PhotonManager::actorNumber(), 1);
  // Actor numbers follow the order of joining: the room's creator is 1 and the second client 2.
  EXPECT_EQ(PhotonManager::FindPlayerByActorNumber(2)->userId, "ub");
  EXPECT_EQ(PhotonManager::FindPlayerByActorNumber(9), nullptr);
  // Two of six places are taken.
  EXPECT_FALSE(PhotonManager::isRoomMaxPlayer());
  Player anonymous;
  anonymous.userId = "";
  EXPECT_EQ(PhotonManager::GetUserId(&anonymous), "ua") << "an empty id reads as the local one";

  // Three refusals follow: no player, the player who is master already, and a caller who is not
  // the master.
  EXPECT_FALSE(PhotonManager::SetMasterClient(nullptr));
  EXPECT_FALSE(PhotonManager::SetMasterClient(PhotonManager::masterPlayer())) << "already master";
  EXPECT_FALSE(b.As([] { return PhotonManager::SetMasterClient(PhotonManager::FindPlayer("ua")); }))
      << "a non-master hands nothing over";
  engine::LogCapture logs;
  // True means the request was sent; the role changes only when the update comes back, hence the
  // wait below.
  EXPECT_TRUE(PhotonManager::SetMasterClient(PhotonManager::FindPlayer("ub")));
  EXPECT_TRUE(logs.Contains("PhotonManager:SetMasterClient > ub"));
  // This line goes to the debug log only, unlike the relayed callback lines.
  EXPECT_EQ(std::count(a.displayLog.begin(), a.displayLog.end(), "PhotonManager:SetMasterClient > ub"), 0);
  WAIT_FOR(a.Logged("master ub") && b.Logged("master ub"));
  EXPECT_FALSE(PhotonManager::isMaster());
  EXPECT_TRUE(b.As([] { return PhotonManager::isMaster(); }));
  EXPECT_EQ(PhotonManager::masterUserId(), "ub");

  // Kicks: only the master, only while closing connections is enabled.
  PhotonManager::KickPlayer("ub");
  // b is the master by now, so the kick above fails for lack of the role, and this one because
  // closing connections is still off.
  b.As([] { PhotonManager::KickPlayer("ua"); });  // not enabled yet
  RunFor(0.5);
  EXPECT_FALSE(a.Saw(Status::LeftRoom));
  b.As([] {
    PhotonManager::EnableCloseConnection(true);
    EXPECT_TRUE(PhotonManager::EnableCloseConnection());
    PhotonManager::KickPlayer("ua");
  });
  // The kicked client did not ask to leave, so the end is reported as ConnectionFailed and not as
  // Disconnected.
  WAIT_FOR(a.Saw(Status::ConnectionFailed));
  EXPECT_EQ(a.statuses.back(), Status::ConnectionFailed) << "a kick is not a requested disconnect";
  EXPECT_TRUE(a.Saw(Status::LeftRoom));
  EXPECT_NE(std::find(a.displayLog.begin(), a.displayLog.end(), "PhotonManager.OnDisconnected > ClosedByMaster"),
            a.displayLog.end());
  WAIT_FOR(b.Logged("left ua"));
}

TEST_F(PhotonManagerTest, DisconnectWhileNotConnectedFinishesInTheCall) {
  GameClient& a = NewClient("ua");
  bool done = false;
  a->DisconnectAndDestroy(true, [&] { done = true; });
  // With no connection there is no answer to wait for, so the callback runs before the call
  // returns.
  EXPECT_TRUE(done);
  EXPECT_TRUE(a->isDisconnectDestroy());
  // The instance is given up at once, while the object itself goes only with the next frame.
  EXPECT_FALSE(PhotonManager::hasInstance());
  rt->Step();
  EXPECT_FALSE(a.pm);

  // Half-way through connecting: the attempt is dropped, so no late "connected" follows.
  GameClient& b = NewClient("ub");
  b->Connect("us");
  bool bDone = false;
  b->DisconnectAndDestroy(false, [&] { bDone = true; });
  EXPECT_TRUE(bDone);
  // Gives a late answer from the dropped attempt time to arrive, so its absence means something.
  RunFor(1.0);
  EXPECT_FALSE(b.Saw(Status::ConnectedToMaster));
  // Asked inside b's context; outside it the static would answer for the first client.
  EXPECT_FALSE(b.As([] { return PhotonManager::isConnected(); }));
}

TEST_F(PhotonManagerTest, DisconnectAndDestroyTakesOwnObjectsAlong) {
  GameClient& a = NewClient("ua");
  GameClient& b = NewClient("ub");
  ASSERT_TRUE(IntoNewRoom(a, MatchOption()));
  ASSERT_TRUE(IntoRoomOf(b, a));
  // Runs in the main context, so the object belongs to a.
  engine::Ref<engine::SceneObject> mine = PhotonManager::Instantiate("Connector", {}, {});
  ASSERT_TRUE(mine);
  WAIT_FOR(b.factory.made == 1);
  // The view id is the same in both clients, so b can turn the id of a's object into its own copy.
  auto bCopy = b.As([&] { return PhotonManager::ViewIdToObject(PhotonManager::ObjectToViewId(mine.get())); });
  engine::Ref<engine::SceneObject> bCopyRef(bCopy);
  ASSERT_TRUE(bCopyRef);

  int called = 0;
  a->DisconnectAndDestroy(true, [&] { ++called; });
  // Unlike the unconnected case, a live connection has to be closed first, so the callback comes
  // some frames later.
  EXPECT_EQ(called, 0) << "finishes when the service says so";
  EXPECT_TRUE(a->isDisconnecting());
  WAIT_FOR(called == 1);
  EXPECT_EQ(a.statuses.back(), Status::Disconnected);
  EXPECT_FALSE(PhotonManager::hasInstance());
  WAIT_FOR(!bCopyRef);  // destroyed with its owner, not left behind as a room object
  rt->Step();
  EXPECT_FALSE(a.pm);
  EXPECT_FALSE(mine);
  // Checked again after the manager is destroyed: destruction must not run the callback a second
  // time.
  EXPECT_EQ(called, 1);
}

TEST_F(PhotonManagerTest, ABadServerAddressEndsAsAFailedConnection) {
  PhotonManager::serverSettings().server = "no-port-here";
  GameClient& a = NewClient("ua");
  a->Connect("");
  EXPECT_TRUE(a.statuses.empty()) << "said at the next pump, not inside the call";
  rt->Step();
  EXPECT_EQ(a.statuses, (std::vector<Status>{Status::ConnectionFailed}));
  EXPECT_EQ(PhotonManager::ParseServerAddress("127.0.0.1:5055"), std::make_pair(std::string("127.0.0.1"), uint16_t(5055)));
  // The refused forms are port 0, a port above 65535, an empty host and a port with a letter in
  // it.
  EXPECT_FALSE(PhotonManager::ParseServerAddress("127.0.0.1:0"));
  EXPECT_FALSE(PhotonManager::ParseServerAddress("127.0.0.1:70000"));
  EXPECT_FALSE(PhotonManager::ParseServerAddress(":5055"));
  EXPECT_FALSE(PhotonManager::ParseServerAddress("host:50x"));
}

TEST_F(PhotonManagerTest, TheGateFollowsTheStopFlagAndTheDispatchSwitch) {
  struct Case {
    bool stop, running, canUse;
  };
  // Calls may run only when dispatch is on and the stop flag is off, which is one of the four
  // combinations.
  const Case cases[] = {{false, true, true}, {true, true, false}, {false, false, false}, {true, false, false}};
  // Before any manager exists, and with one.
  for (int withManager = 0; withManager < 2; ++withManager) {
    GameClient* a = nullptr;
    if (withManager) a = &NewClient("ua");
    for (const Case& c : cases) {
      // Dispatch has to be set before the stop flag, because setting it clears the flag. In the
      // other order the case {true, true, false} would test a cleared flag.
      PhotonManager::isMessageQueueRunning(c.running);
      PhotonManager::isStopRpcMessages(c.stop);
      EXPECT_EQ(PhotonManager::CanUseRpc(), c.canUse);
    }
    PhotonManager::isStopRpcMessages(true);
    PhotonManager::isMessageQueueRunning(true);
    EXPECT_FALSE(PhotonManager::isStopRpcMessages()) << "setting the dispatch clears the stop flag";
    PhotonManager::isStopRpcMessages(true);
    // Switching dispatch off clears the flag too, so the clearing does not depend on the value
    // set.
    PhotonManager::isMessageQueueRunning(false);
    EXPECT_FALSE(PhotonManager::isStopRpcMessages());
    PhotonManager::isMessageQueueRunning(true);
    if (a) {
      (*a)->Connect("us");
      PhotonManager::isStopRpcMessages(true);
      (*a)->Connect("us");  // already connecting: still clears the flag
      EXPECT_FALSE(PhotonManager::isStopRpcMessages());
    }
  }
}

TEST_F(PhotonManagerTest, ResetBestRegionCodeForgetsTheStoredChoice) {
  GameClient& a = NewClient("ua");
  // An empty region asks for the automatic choice, which is what stores the key checked below.
  a->Connect("");
  WAIT_FOR(a.Saw(Status::ConnectedToMaster));
  EXPECT_TRUE(engine::Preferences::HasKey("net.bestRegion"));
  PhotonManager::ResetBestRegionCode();
  EXPECT_FALSE(engine::Preferences::HasKey("net.bestRegion"));
}

TEST_F(PhotonManagerTest, StateQueriesWithoutAnInstance) {
  EXPECT_FALSE(PhotonManager::hasInstance());
  // With no manager the state reads as offline, so code that asks before connecting takes the
  // offline way.
  EXPECT_TRUE(PhotonManager::offlineMode());
  EXPECT_FALSE(PhotonManager::onlineMode());
  EXPECT_FALSE(PhotonManager::isConnected());
  EXPECT_FALSE(PhotonManager::inRoom());
  EXPECT_FALSE(PhotonManager::inLobby());
  EXPECT_EQ(PhotonManager::region(), "");
  EXPECT_EQ(PhotonManager::localPlayer(), nullptr);
  EXPECT_TRUE(PhotonManager::inRoomPlayerList().empty());
  // These three calls have no expectation of their own; they only have to return when there is no
  // manager.
  PhotonManager::DestroyAllObjects();
  PhotonManager::SetRoomProperties(PropertyTable());
  PhotonManager::Destroy();
  engine::Reachability::Set(engine::NetworkReachability::NotReachable);
  EXPECT_FALSE(PhotonManager::online());
}

TEST_F(PhotonManagerTest, NoReachabilityMeansNotConnectedAndNoTraffic) {
  GameClient& a = NewClient("ua");
  a->Connect("us");
  WAIT_FOR(a.Saw(Status::ConnectedToMaster));
  engine::Reachability::Set(engine::NetworkReachability::NotReachable);
  // Reachability counts at once, before the connection itself has noticed anything; the failed
  // status follows only after further frames.
  EXPECT_FALSE(PhotonManager::isConnected());
  WAIT_FOR(a.Saw(Status::ConnectionFailed));  // the link went silent
}

}  // namespace
}  // namespace netgame
