// The home screen's room notices, season panel and notice badges on the home scene.
#include <gtest/gtest.h>

#include "tests/game/screens/title_home_test_support.h"
#include "engine/text/format.h"
#include "game/backend/services/gs_inbox.h"
#include "game/screens/home/notice_displays.h"
#include "game/network/photon_manager.h"
#include "game/room_hub/room_checker.h"
#include "game/screens/home/room_notice_display.h"
#include "tests/game/room_hub/plain_client.h"
#include "game/screens/progress/season_display.h"

namespace sctest {
namespace {

constexpr const char* kRows = "HomeScreen/RoomNotices/roomList";

// A listed room as the room service lists it: "C0" holds the mode's name, as rooms write it
// (an empty name leaves the property out).
svc::net::RoomListEntry Room(const std::string& name, const std::string& mode, int players = 1, int max = 5) {
  svc::net::RoomListEntry r;
  r.name = name;
  r.playerCount = players;
  r.maxPlayers = max;
  if (!mode.empty()) r.properties.Set("C0", svc::net::Value(mode));
  return r;
}

class DisplaysTest : public ScreensTest {
 protected:
  RoomNoticeDisplay* notices() { return RoomNoticeDisplay::instance(); }
  // The rows shown, by room name.
  std::vector<std::string> Rows() {
    std::vector<std::string> out;
    runtime_->RunFrames(1);  // destroyed rows go at the end of the frame
    for (const auto& row : notices()->cashedList)
      if (row) out.push_back(row->gameObject()->name());
    return out;
  }
  std::string Count(const std::string& room) { return Plain(std::string(kRows) + "/" + room + "/nb"); }
};

TEST_F(DisplaysTest, RoomNoticesShowAtMostTenValidRoomsAllCurrent) {
  FirstStartToHome("Mika");
  ASSERT_NE(notices(), nullptr);
  std::vector<svc::net::RoomListEntry> rooms;
  rooms.push_back(Room("noMode", ""));
  rooms.push_back(Room("badMode", "42"));
  // A party room names no mode.
  rooms.push_back(Room("party", "Party"));
  for (int i = 0; i < 12; ++i) rooms.push_back(Room("r" + std::to_string(i), "PointMatch", 1));
  notices()->UpdateRoomList(rooms);
  std::vector<std::string> first;
  for (int i = 0; i < 10; ++i) first.push_back("r" + std::to_string(i));
  // Rooms without a valid mode are skipped and use up none of the ten places.
  EXPECT_EQ(Rows(), first);
  EXPECT_EQ(Count("r0"), "1/5");
  EXPECT_EQ(Plain(std::string(kRows) + "/r0/name"), UI("mode_point_name"));

  // r0 leaves; two new rooms come first: r8 and r9 fall beyond the ten places and go, every
  // count shown is the new one.
  std::vector<svc::net::RoomListEntry> next{Room("n0", "BattleMatch", 2), Room("n1", "BattleMatch", 2)};
  for (int i = 1; i < 12; ++i) next.push_back(Room("r" + std::to_string(i), "PointMatch", 4));
  notices()->UpdateRoomList(next);
  std::vector<std::string> shown = Rows();
  EXPECT_EQ(shown.size(), 10u);
  for (const char* gone : {"r0", "r9", "r10", "r11"})
    EXPECT_EQ(std::count(shown.begin(), shown.end(), gone), 0) << gone;
  for (const auto& room : shown) EXPECT_EQ(Count(room), room[0] == 'n' ? "2/5" : "4/5") << room;
  runtime_->RunFrames(1);
  int children = 0;
  engine::SceneObject* list = ui.Find(kRows);
  for (int i = 0; i < list->transform()->childCount(); ++i)
    if (list->transform()->GetChild(i)->gameObject()->activeSelf()) ++children;
  EXPECT_EQ(children, 10);
}

TEST_F(DisplaysTest, ARoomAnotherPlayerOpensIsListedUnderItsMode) {
  // The room as the game makes it: another player's client opens a battle match room, and the
  // hub's own room checks list it from the room service.
  FirstStartToHome("Mika");
  const auto player = MakeOtherPlayer();
  nettest::PlainClient other(player.userId, player.RoomTicket());
  const IngameMode mine = IngameConfig::gameMode;
  IngameConfig::gameMode = IngameMode::BattleMatch;
  other.As([&] { other.hub->StartRoutine(other.hub->CreateOrJoinMatchRoom(false)); });
  ASSERT_TRUE(Until([&] { return other.inRoom(); }, 30.0)) << LastLog();
  const std::string room = other.As([] { const auto* r = Project::Networking::PhotonManager::currentRoom();
    return r ? r->name : std::string(); });
  IngameConfig::gameMode = mine;
  ASSERT_TRUE(Until([&] { return ui.IsActive(std::string(kRows) + "/" + room); }, 60.0))
      << "the room checks never listed " << room << "\n" << LastLog();
  runtime_->RunFrames(2);  // the row's mode name is localised on its next frame
  EXPECT_EQ(Plain(std::string(kRows) + "/" + room + "/name"), UI("mode_battle_name"));
  EXPECT_EQ(Count(room), "1/" + std::to_string(IngameConfig::MaxConnectPlayer(IngameMode::BattleMatch)));
}

TEST_F(DisplaysTest, ATappedRoomStaysPressedAndStartsItsMode) {
  FirstStartToHome("Mika");
  notices()->UpdateRoomList({Room("party", "BattleMatch", 2)});
  runtime_->RunFrames(1);
  Tap(std::string(kRows) + "/party");
  EXPECT_EQ(IngameConfig::gameMode, IngameMode::BattleMatch);
  EXPECT_TRUE(HomeMenu::instance()->isStart);
  notices()->Instance_onCheck(false);
  EXPECT_FALSE(ui.IsInteractable(std::string(kRows) + "/party"));
}

TEST_F(DisplaysTest, TheSeasonPanelShowsDaysLeftOnlyUpToAHundred) {
  FirstStartToHome("Mika");
  auto* panel = ui.Find("HomeScreen/seasonInfo")->GetComponent<SeasonDisplay>();
  ASSERT_NE(panel, nullptr);
  GsSchedule* schedule = GsSchedule::instance();
  const GsSchedule::EventData* season = schedule->GetEvent(panel->currentSeasonName);
  ASSERT_NE(season, nullptr) << panel->currentSeasonName;
  const std::int64_t end = season->absoluteEnd;
  struct Case { std::int64_t daysLeft; bool shown; };
  for (Case c : {Case{100, true}, Case{101, false}, Case{1, true}}) {
    SetNow(end - c.daysLeft * 86400000LL + 1000);
    panel->LoadSeason(panel->currentSeasonName);
    EXPECT_EQ(Active("HomeScreen/seasonInfo/message"), c.shown) << c.daysLeft;
    if (c.shown) {
      EXPECT_EQ(Plain("HomeScreen/seasonInfo/message"), engine::text::Format(UI("eventLeft"), c.daysLeft));
    }
  }
  // Past its end the season shows the end text.
  SetNow(end + 1000);
  panel->LoadSeason(panel->currentSeasonName);
  EXPECT_EQ(Plain("HomeScreen/seasonInfo/message"), UI("eventEnd"));
}

TEST_F(DisplaysTest, APanelLoadedWhileHiddenShowsItsRewardsOnceShown) {
  // The results load the season into their hidden panel and show it later; the badges wait only
  // while a scene switch runs.
  FirstStartToHome("Mika");
  auto* panel = ui.Find("HomeScreen/seasonInfo")->GetComponent<SeasonDisplay>();
  ASSERT_NE(panel, nullptr);
  auto rewardShown = [panel] { return panel->IsActive("reward") || panel->IsActive("rewardNext"); };
  ASSERT_TRUE(rewardShown());
  panel->SetActive("reward", false);
  panel->SetActive("rewardNext", false);
  panel->gameObject()->SetActive(false);
  panel->LoadSeason(panel->currentSeasonName);
  runtime_->RunFrames(3);
  EXPECT_FALSE(rewardShown());
  panel->gameObject()->SetActive(true);
  runtime_->RunFrames(3);
  EXPECT_TRUE(rewardShown());
  EXPECT_FALSE(SceneLoadingManager::hasInstance()) << "the panel made a loading screen of its own";
}

TEST_F(DisplaysTest, AdditionsAreClippedAtAThousandPerPanelAndTheRunningTotalTurnsYellow) {
  FirstStartToHome("Mika");
  auto* panel = ui.Find("HomeScreen/seasonInfo")->GetComponent<SeasonDisplay>();
  ASSERT_NE(panel, nullptr);
  bool done = false;
  panel->AddExp(600, [&] { done = true; });
  ASSERT_TRUE(Until([&] { return done; }));
  EXPECT_EQ(ui.ReadRaw("HomeScreen/seasonInfo/exp"), "+600<size=22> Exp</size>");
  done = false;
  panel->AddExp(600, [&] { done = true; });
  ASSERT_TRUE(Until([&] { return done; }));
  EXPECT_EQ(panel->_totalAddExp, 1000);
  EXPECT_EQ(ui.ReadRaw("HomeScreen/seasonInfo/exp"), "<color=yellow>+1000<size=22> Exp</size>");
  // Nothing is left to add: it completes at once.
  done = false;
  panel->AddExp(10, [&] { done = true; });
  EXPECT_TRUE(done);
  // The wrapper's status is untouched by the panel's counting.
  EXPECT_EQ(GsExperience::instance().GetSeasonPoint(panel->currentSeasonName)->ExperienceValue, 0);
}

TEST_F(DisplaysTest, TheMailBadgeOfGlobalMailIgnoresPersonalMail) {
  FirstStartToHome("Mika");
  auto* badge = ui.Find("HomeScreen/interface/mail/mailNotice")->GetComponent<MailNoticeDisplay>();
  ASSERT_NE(badge, nullptr);
  for (auto& global : GsInbox::globalMail()->messageList) global.ResetNew();
  badge->mailType = MailNoticeDisplay::MailType::All;
  EXPECT_FALSE(badge->IsNotice());
  GsInbox::MessageData personal;
  personal.namespaceName = GsInbox::personalNamespaceName;
  personal.message.Name = "p1";
  personal.message.Metadata = R"({"subject":{"jp":"a","en":"a"},"body":{"jp":"b","en":"b"},"isNew":true})";
  GsInbox::personalMail()->messageList.push_back(personal);
  badge->mailType = MailNoticeDisplay::MailType::Global;
  EXPECT_FALSE(badge->IsNotice());
  badge->mailType = MailNoticeDisplay::MailType::All;
  EXPECT_TRUE(badge->IsNotice());
  badge->mailType = MailNoticeDisplay::MailType::Personal;
  EXPECT_TRUE(badge->IsNotice());
}

}  // namespace
}  // namespace sctest
