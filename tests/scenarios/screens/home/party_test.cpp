// The home hub's party, driven through UiDriver: the player invites friends from their cards,
// or joins a friend's party from the invitation notice; everybody declares ready and the host
// starts. The friends are other game clients of this process (a room hub each, in a client
// context of its own, on the same in-process room server) with their own backend sessions.
#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>

#include "tests/game/screens/title_home_test_support.h"
#include "engine/core/scene_manager.h"
#include "engine/text/format.h"
#include "game/actor/actor_controller.h"
#include "game/backend/services/gs_friend.h"
#include "game/backend/services/gs_inbox.h"
#include "engine/platform/application.h"
#include "engine/platform/clock.h"
#include "engine/time/time.h"
#include "game/network/embedded_room_service.h"
#include "game/room_hub/match_timer.h"
#include "game/network/photon_manager.h"
#include "game/room_hub/room_checker.h"
#include "game/room_hub/team_making.h"
#include "game/screens/home/game_mode_select.h"
#include "services/backend/crypto.h"
#include "services/backend/room_ticket.h"
#include "services/net/client.h"
#include "tests/game/room_hub/plain_client.h"

namespace sctest {
namespace {

using Project::Networking::LobbyMainConnect;
using Project::Networking::PhotonManager;
using Project::Networking::TeamMaking;
using State = LobbyMainConnect::PlayerState;

// A friend's game client, with what the party's tests read of his room.
struct FriendClient : nettest::PlainClient {
  using PlainClient::PlainClient;
  int joined() { return As([this] { return hub ? hub->joinedHumanEntryCount() : 0; }); }
  // The state another client published for this user in the shared room.
  State StateOf(const std::string& userId) {
    return As([&] {
      const LobbyMainConnect::EntryPlayer* e = hub ? hub->FindEntry(userId) : nullptr;
      return e ? e->state : State::None;
    });
  }
};

// A client of the room service of its own, beside the game's clients: it speaks the wire
// protocol through the service's client library directly, claiming whatever it likes.
struct HostileClient : svc::net::ClientCallbacks {
  svc::net::Client client{[] { return engine::Time::unscaledTimeAsDouble(); }};
  bool connected = false;
  std::optional<svc::net::DisconnectCause> ended;
  std::optional<svc::net::ErrorCode> joinFailed;
  bool joined = false;
  HostileClient() {
    client.SetTransportFactory([] { return Project::Networking::EmbeddedRoomService::Get()->Dial("hostile"); });
    client.AddCallbackTarget(this);
  }
  bool Connect(const std::string& userId, const std::string& ticket) {
    svc::net::ConnectSettings s;
    s.appVersion = engine::Application::version();
    s.userId = userId;
    s.token = ticket;
    s.region = Project::Networking::PhotonManager::region();
    return client.Connect(s);
  }
  void OnConnected() override { connected = true; }
  void OnDisconnected(svc::net::DisconnectCause cause) override { ended = cause; }
  void OnJoinedRoom() override { joined = true; }
  void OnJoinRoomFailed(svc::net::ErrorCode code, const std::string&) override { joinFailed = code; }
};

class PartyTest : public ScreensTest {
 protected:
  void TearDown() override {
    if (HasFailure()) for (const auto& l : log_) std::cerr << "LOG " << l << "\n";
    friends_.clear();
    ScreensTest::TearDown();
  }

  OtherPlayer NamedPlayer(const std::string& name) {
    OtherPlayer p = MakeOtherPlayer();
    GsFriend::PublicProfile card;
    card.playerName = name;
    card.lastDate = DateString::NowServerTime();
    EXPECT_TRUE(p.Call("friend", "updateProfile",
                       {{"namespaceName", "master"}, {"publicProfile", GsFriend::PublicProfileToJson(card)}})
                    .ok());
    return p;
  }
  FriendClient& ClientOf(const OtherPlayer& p) {
    friends_.push_back(std::make_unique<FriendClient>(p.userId, p.RoomTicket()));
    return *friends_.back();
  }
  // The invitations and withdrawals in his matching inbox.
  std::vector<GsInbox::InvaiteMailData> Invitations(const OtherPlayer& p) {
    auto listed = p.Call("inbox", "describeMessages", {{"namespaceName", "master_match"}, {"isRead", false}, {"limit", 10}});
    std::vector<GsInbox::InvaiteMailData> out;
    for (const auto& item : listed.body["Items"])
      if (auto invitation = GsInbox::InvaiteMailData::FromJsonText(item["Metadata"].get<std::string>()))
        out.push_back(*invitation);
    return out;
  }
  // The join code of an invitation in his matching inbox; empty when none.
  std::string InvitationCode(const OtherPlayer& p) {
    for (const auto& invitation : Invitations(p))
      if (invitation.invited) return invitation.password;
    return "";
  }
  bool JoinByCode(FriendClient& c, const std::string& code) {
    c.As([&] { c.hub->StartRoutine(c.hub->JoinParty({}, code)); });
    return Until([&] { return c.inRoom(); }, 30.0);
  }
  void SetState(FriendClient& c, State state) {
    c.As([&] { c.hub->SetPlayerState(state); });
  }
  TeamMaking* party() const { return TeamMaking::instance(); }
  LobbyMainConnect* hub() const { return LobbyMainConnect::instance(); }
  std::string FriendRow(const std::string& userId) const { return "FriendMenu/page1/content/" + userId; }
  void OpenFriendCard(const std::string& userId) {
    if (!ui.Exists("FriendMenu")) {
      Tap("HomeScreen/interface/friend");
      ASSERT_TRUE(Until([&] { return Active("FriendMenu/back"); }));
      runtime_->RunFrames(3);
    }
    Tap("FriendMenu/toggles/friend");
    ASSERT_TRUE(Until([&] { return Active(FriendRow(userId)); })) << "no row for " << userId;
    Tap(FriendRow(userId));
    ASSERT_TRUE(Until([&] { return Active("FriendMenu/playerInfo"); }));
  }
  void CloseCard() {
    Tap("FriendMenu/playerInfo/Panel/Buttons/back");
    ASSERT_TRUE(Until([&] { return !Active("FriendMenu/playerInfo"); }));
  }
  std::string PlayButton() const {
    for (const char* b : {"play", "ready", "cancel"})
      if (ui.IsActive(std::string("HomeScreen/") + b)) return b;
    return "<none>";
  }

  std::vector<std::unique_ptr<FriendClient>> friends_;
};

TEST_F(PartyTest, TheHostInvitesTwoFriendsFromTheirCardsAndStartsOnceEverybodyIsReady) {
  FirstStartToHome("Mika");
  ASSERT_NE(party(), nullptr) << "the private room holds the party";
  OtherPlayer rin = NamedPlayer("Rin");
  OtherPlayer ken = NamedPlayer("Ken");
  Befriend(rin);
  Befriend(ken);
  FriendClient& rinClient = ClientOf(rin);
  FriendClient& kenClient = ClientOf(ken);

  OpenFriendCard(rin.userId);
  runtime_->RunFrames(1);
  EXPECT_TRUE(ui.IsInteractable("FriendMenu/playerInfo/Panel/Buttons/invite"));
  EXPECT_EQ(Plain("FriendMenu/playerInfo/Panel/Buttons/invite"), UI("inviteParty"));
  EXPECT_FALSE(Active(FriendRow(rin.userId) + "/party"));
  Tap("FriendMenu/playerInfo/Panel/Buttons/invite");
  ASSERT_TRUE(Until([&] { return Active("FriendMenu/MessageDlg"); }));
  EXPECT_EQ(Plain("FriendMenu/MessageDlg/Panel/Message"), UI("invitePartyMsg"));
  Tap("FriendMenu/MessageDlg/Panel/Buttons/yes");
  ASSERT_TRUE(Until([&] { return party()->InRoom() && party()->IsInvited(rin.userId); })) << "no party room";
  ASSERT_TRUE(Until([&] { return Active(FriendRow(rin.userId) + "/party"); })) << "the row's party mark";
  const std::string code = InvitationCode(rin);
  ASSERT_TRUE(LobbyMainConnect::IsJoinCode(code));

  OpenFriendCard(ken.userId);
  Tap("FriendMenu/playerInfo/Panel/Buttons/invite");
  Tap("FriendMenu/MessageDlg/Panel/Buttons/yes");
  ASSERT_TRUE(Until([&] { return party()->IsInvited(ken.userId); }));
  EXPECT_EQ(InvitationCode(ken), code) << "one party room, one code";
  Tap("FriendMenu/back");
  ASSERT_TRUE(Until([&] { return !ui.Exists("FriendMenu"); }));

  // The hub in a party room: the party's mode menu, the leave button, the countdown.
  EXPECT_TRUE(Active("HomeScreen/leaveParty"));
  EXPECT_TRUE(Active("HomeScreen/selects/GameModeSelect"));
  EXPECT_FALSE(Active("HomeScreen/selects/GameModeSelect/modeMenu/Content/single"));
  ASSERT_TRUE(Until([&] { return Active("HomeScreen/inviteTime"); }));
  EXPECT_NE(Plain("HomeScreen/inviteTime").find("29"), std::string::npos) << Plain("HomeScreen/inviteTime");
  // Alone in the room the host declares ready like anybody else.
  EXPECT_EQ(PlayButton(), "ready");

  ASSERT_TRUE(JoinByCode(rinClient, code));
  ASSERT_TRUE(JoinByCode(kenClient, code));
  ASSERT_TRUE(Until([&] { return hub()->joinedHumanEntryCount() == 3; }));
  // The host's own seat holds the hub's figure of the player, seated.
  auto seat = std::find_if(party()->teamUsers.begin(), party()->teamUsers.end(), [&](const TeamMaking::UserInfo& s) {
    return s.entry && s.entry->userId == gs2()->userId();
  });
  ASSERT_NE(seat, party()->teamUsers.end());
  ASSERT_NE(ActorController::instance(), nullptr);
  EXPECT_EQ(seat->ct.get(), ActorController::instance());
  EXPECT_TRUE(ActorController::instance()->sitMode);
  SetState(rinClient, State::Standby);
  ASSERT_TRUE(Until([&] { return hub()->FindEntry(rin.userId) && hub()->FindEntry(rin.userId)->state == State::Standby; }));
  Tap("HomeScreen/ready");
  ASSERT_TRUE(Until([&] { return rinClient.StateOf(gs2()->userId()) == State::Standby; })) << "the host's ready state";
  // Ken is not ready yet: no start for the host; the sub-screens are locked while ready.
  EXPECT_EQ(PlayButton(), "cancel");
  EXPECT_FALSE(ui.IsInteractable("HomeScreen/interface/skin"));
  EXPECT_FALSE(ui.IsInteractable("HomeScreen/interface/park"));
  SetState(kenClient, State::Standby);
  ASSERT_TRUE(Until([&] { return PlayButton() == "play"; })) << "everybody ready: the host may start";

  Tap("HomeScreen/play");
  ASSERT_TRUE(Until([&] { return rinClient.As([&] { return rinClient.hub->isPartyStart; }); }));
  EXPECT_TRUE(kenClient.As([&] { return kenClient.hub->isPartyStart; }));
  ASSERT_TRUE(Until([&] { return HomeMenu::instance() == nullptr || HomeMenu::instance()->isStart; }));
  EXPECT_EQ(IngameConfig::gameMode, IngameMode::PointMatch);
}

TEST_F(PartyTest, AFriendsInvitationIsJoinedFromTheNoticeAndTheHostsStartTakesThePlayerAlong) {
  FirstStartToHome("Mika");
  const std::string me = gs2()->userId();
  OtherPlayer bob = NamedPlayer("<b>Bob</b>");
  Befriend(bob);
  FriendClient& bobClient = ClientOf(bob);
  bobClient.As([&] { bobClient.hub->StartRoutine(bobClient.hub->CreateParty({}, false)); });
  ASSERT_TRUE(Until([&] { return bobClient.inRoom(); }));
  const std::string code = bobClient.As([&] { return bobClient.hub->partyRoomOption().password; });
  IngameConfig::gameMode = IngameMode::BattleMatch;
  bobClient.As([&] { bobClient.hub->SetGameMode(); });
  IngameConfig::gameMode = IngameMode::Single;

  const std::int64_t expires = DateString::NowServerTime() + GsInbox::inviteTimeLimitSecond * 1000;
  GsJson invitation = {{"Name", ""},      {"userId", bob.userId}, {"playerName", "<b>Bob</b>"}, {"password", code},
                       {"invited", true}, {"ap", 0},              {"expiresAt", expires}};
  ASSERT_TRUE(bob.Call("inbox", "sendMessageByUserId",
                       {{"namespaceName", "master_match"}, {"userId", me}, {"metadata", invitation.dump()},
                        {"readAcquireActions", GsJson::array()}, {"expiresAt", expires}})
                  .ok());
  ASSERT_TRUE(bob.Notify(me, "GsInbox:Invite", invitation).ok());
  ASSERT_TRUE(WaitForPush([&] { return Active("HomeScreen/party"); })) << "the invitation notice";
  // The inviter's name is shown as typed, without its tags.
  EXPECT_EQ(Plain("HomeScreen/party/entryName"), engine::text::Format(UI("entryParty"), "Bob"));

  Tap("HomeScreen/party/entryParty");
  ASSERT_TRUE(Until([&] { return party() && party()->InRoom(); })) << "the party was not joined";
  ASSERT_TRUE(Until([&] { return bobClient.joined() == 2; }));
  EXPECT_FALSE(Active("HomeScreen/party"));
  EXPECT_TRUE(Active("HomeScreen/leaveParty"));
  // The member takes the room's mode.
  ASSERT_TRUE(Until([&] { return IngameConfig::gameMode == IngameMode::BattleMatch; }));
  ASSERT_TRUE(Until([&] { return GsInbox::instance()->recvInviteMail() == nullptr; })) << "the used mail stays";

  EXPECT_EQ(PlayButton(), "ready");
  Tap("HomeScreen/ready");
  ASSERT_TRUE(Until([&] { return bobClient.StateOf(me) == State::Standby; }));
  EXPECT_EQ(PlayButton(), "cancel");
  EXPECT_FALSE(ui.IsInteractable("HomeScreen/interface/friend"));
  Tap("HomeScreen/cancel");
  ASSERT_TRUE(Until([&] { return bobClient.StateOf(me) == State::None; }));
  EXPECT_TRUE(ui.IsInteractable("HomeScreen/interface/friend"));
  Tap("HomeScreen/ready");
  ASSERT_TRUE(Until([&] { return bobClient.StateOf(me) == State::Standby; }));

  bobClient.As([&] { bobClient.hub->SetPartyStart(); });
  ASSERT_TRUE(Until([&] { return HomeMenu::instance() == nullptr || HomeMenu::instance()->isStart; }))
      << "the host's start reaches the member";
}

// A second connection claiming the host's id once made the master close the real host, and the
// party ended for everyone; a guessed room name let anyone in without the join code. Now each
// connection proves its id with its own backend ticket, every join by name shows the code, and
// each refusal is logged with who tried.
TEST_F(PartyTest, NeitherAForgedIdentityNorAGuessedRoomNameGetsIntoTheParty) {
  FirstStartToHome("Mika");
  const std::string me = gs2()->userId();
  OtherPlayer rin = NamedPlayer("Rin");
  Befriend(rin);
  FriendClient& rinClient = ClientOf(rin);
  OpenFriendCard(rin.userId);
  Tap("FriendMenu/playerInfo/Panel/Buttons/invite");
  Tap("FriendMenu/MessageDlg/Panel/Buttons/yes");
  ASSERT_TRUE(Until([&] { return party()->InRoom() && party()->IsInvited(rin.userId); }));
  ASSERT_TRUE(JoinByCode(rinClient, InvitationCode(rin)));
  ASSERT_TRUE(Until([&] { return hub()->joinedHumanEntryCount() == 2; }));
  const std::string room = PhotonManager::currentRoom()->name;
  // The party room's name is not the host's id and a clock reading.
  ASSERT_EQ(room.rfind(me + "_", 0), 0u) << room;
  const double suffix = std::stod(room.substr(me.size() + 1));
  const double ticks = static_cast<double>(engine::Clock::NowLocalMillis()) * 1e4 + 621355968000000000.0;
  EXPECT_GT(std::abs(suffix - ticks), 3600e7) << "within an hour of the clock's ticks: " << room;

  OtherPlayer eve = NamedPlayer("Eve");
  const std::string eveTicket = eve.RoomTicket();
  const auto stranger = svc::backend::crypto::Ed25519Generate();
  struct Claim {
    const char* what;
    std::string ticket;
  } claims[] = {
      {"no ticket", ""},
      {"a forged ticket", svc::backend::SignRoomTicket(stranger.privateKey, me, engine::Clock::NowUnixMillis() + 60000)},
      {"her own ticket", eveTicket},
      {"a party member's ticket", rin.RoomTicket()},
  };
  for (const Claim& c : claims) {
    HostileClient hostile;
    ASSERT_TRUE(hostile.Connect(me, c.ticket)) << c.what;
    ASSERT_TRUE(Until([&] { hostile.client.Service(); return hostile.ended.has_value() || hostile.connected; }, 10.0)) << c.what;
    EXPECT_FALSE(hostile.connected) << c.what;
    EXPECT_EQ(hostile.ended, svc::net::DisconnectCause::AuthRejected) << c.what;
  }
  EXPECT_TRUE(Logged("Net.Auth > connection claiming " + me + " refused: no ticket"));
  EXPECT_TRUE(Logged("Net.Auth > connection claiming " + me + " refused: signature does not verify"));
  EXPECT_TRUE(Logged("Net.Auth > connection claiming " + me + " refused: ticket of another user"));

  // Eve as herself, with the room's name but not its code.
  for (const std::string code : {"", "aB3dE5gH"}) {
    HostileClient hostile;
    ASSERT_TRUE(hostile.Connect(eve.userId, eveTicket));
    ASSERT_TRUE(Until([&] { hostile.client.Service(); return hostile.connected || hostile.ended.has_value(); }, 10.0));
    ASSERT_TRUE(hostile.connected) << "her own id, her own ticket";
    ASSERT_TRUE(hostile.client.JoinRoom(room, code));
    ASSERT_TRUE(Until([&] { hostile.client.Service(); return hostile.joined || hostile.joinFailed.has_value(); }, 10.0));
    EXPECT_FALSE(hostile.joined) << "code '" << code << "'";
    EXPECT_EQ(hostile.joinFailed, svc::net::ErrorCode::RoomNotFound);
  }
  EXPECT_TRUE(Logged("Net.Server > join of room " + room));
  EXPECT_TRUE(Logged("(" + eve.userId + ") refused: wrong join code"));

  // The party is as it was: the host in its room and its master, the friend beside it.
  runtime_->RunFrames(30);
  EXPECT_TRUE(party()->InRoom());
  EXPECT_TRUE(party()->isMaster());
  EXPECT_EQ(hub()->joinedHumanEntryCount(), 2);
  EXPECT_EQ(hub()->FindEntry(eve.userId), nullptr);
  EXPECT_TRUE(rinClient.inRoom());
  EXPECT_FALSE(GsManager::IsError());
}

TEST_F(PartyTest, LeavingThePartyBringsTheHubBackToPlayingAlone) {
  FirstStartToHome("Mika");
  OtherPlayer rin = NamedPlayer("Rin");
  Befriend(rin);
  OpenFriendCard(rin.userId);
  Tap("FriendMenu/playerInfo/Panel/Buttons/invite");
  Tap("FriendMenu/MessageDlg/Panel/Buttons/yes");
  ASSERT_TRUE(Until([&] { return party()->InRoom() && party()->IsInvited(rin.userId); }));
  // Invited already: the card offers to withdraw it, at once and without a question.
  runtime_->RunFrames(2);
  Tap(FriendRow(rin.userId));
  ASSERT_TRUE(Until([&] { return Active("FriendMenu/playerInfo"); }));
  runtime_->RunFrames(1);
  EXPECT_EQ(Plain("FriendMenu/playerInfo/Panel/Buttons/invite"), UI("cancel"));
  CloseCard();
  Tap("FriendMenu/back");
  ASSERT_TRUE(Until([&] { return !ui.Exists("FriendMenu"); }));

  ASSERT_NE(ActorController::instance(), nullptr);
  EXPECT_TRUE(ActorController::instance()->sitMode);  // seated in the party's own seat
  Tap("HomeScreen/leaveParty");
  ASSERT_TRUE(Until([&] { return !party()->InRoom(); }));
  ASSERT_TRUE(Until([&] { return !Active("HomeScreen/leaveParty"); }));
  EXPECT_FALSE(Active("HomeScreen/selects/GameModeSelect"));
  EXPECT_EQ(PlayButton(), "play");
  ASSERT_TRUE(Until([&] { return Project::Networking::RoomChecker::instance()->checkEnabled(); }))
      << "the recruiting-room checks run again";
  // The hub's figure stays, out of the room's link, and stands up again.
  ActorController* figure = ActorController::instance();
  ASSERT_NE(figure, nullptr);
  EXPECT_FALSE(figure->sitMode);
  EXPECT_FALSE(figure->isSync());
  // The friend's invitation was withdrawn by mail.
  bool withdrawn = false;
  for (const auto& mail : Invitations(rin)) withdrawn = withdrawn || !mail.invited;
  EXPECT_TRUE(withdrawn);
}

// A room error while the start waits to leave for the stage: the room's dialog takes over and
// the hub stays usable, with the network's message queue running again.
TEST_F(PartyTest, ARoomErrorDuringTheStartLeavesTheHubUsable) {
  FirstStartToHome("Mika");
  OtherPlayer rin = NamedPlayer("Rin");
  Befriend(rin);
  OpenFriendCard(rin.userId);
  Tap("FriendMenu/playerInfo/Panel/Buttons/invite");
  Tap("FriendMenu/MessageDlg/Panel/Buttons/yes");
  ASSERT_TRUE(Until([&] { return party()->InRoom() && party()->IsInvited(rin.userId); }));
  Tap("FriendMenu/back");
  ASSERT_TRUE(Until([&] { return !ui.Exists("FriendMenu"); }));

  hub()->SetPartyStart();  // the host's start, as the play button sends it
  ASSERT_TRUE(Until([&] { return HomeMenu::instance()->isStart; }));
  runtime_->RunFrames(2);
  hub()->OnError("networkError");
  ASSERT_TRUE(Until([&] { return !HomeMenu::instance()->isStart; })) << "the start never gave up";
  EXPECT_TRUE(Project::Networking::PhotonManager::isMessageQueueRunning());
  EXPECT_EQ(m()->busyCount(), 0);
  for (const char* b : {"interface/skin", "interface/park", "play"})
    EXPECT_TRUE(ui.IsInteractable(std::string("HomeScreen/") + b)) << b;
  EXPECT_TRUE(engine::SceneManager::GetSceneByName("_home").isLoaded()) << "no stage was loaded";
}

}  // namespace
}  // namespace sctest
