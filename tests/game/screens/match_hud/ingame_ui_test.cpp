// The in-game display from its own template: chat bubbles and the history (100 lines, staff
// lines unrecorded and silent, console dialogs never covered by ordinary chat), the thinking
// bubble hiding under a chat bubble, access buttons keyed and unkeyed at once, other players'
// markup shown as typed, emoji enlarged, a battle match's survivor count and the finished list.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/resources.h"
#include "engine/platform/data_folder.h"
#include "engine/ui/ui_driver.h"
#include "game/actor/actor_controller.h"
#include "game/ingame/ingame_actor_manager.h"
#include "game/ingame/ingame_manager.h"
#include "game/network/ingame_mode.h"
#include "game/actor/waypoint_route.h"
#include "game/room_hub/lobby_main_connect.h"
#include "game/network/network_client_context.h"
#include "game/playerdata/save_data.h"
#include "game/playerdata/stage_obj.h"
#include "game/playerdata/user_info.h"
#include "game/playerdata/user_manager.h"
#include "game/presentation/text_sprite_asset.h"
#include "game/presentation/ui_collection.h"
#include "game/screens/match_hud/ingame_ui.h"
#include "tests/game/screens/match_hud/hud_test_support.h"
#include "tests/support/test_folders.h"
#include "tests/support/ui_builders.h"

namespace {

using engine::SceneObject;
using hudtest::MakeActor;
using Project::Networking::LobbyMainConnect;

// Each test gets its own runtime, canvas and display, with a local actor under sync id 11 and
// another player's under 22. The tests call the display's methods directly and then look up what
// it built by object name and key.
class HudTest : public ::testing::Test {
 protected:
  void SetUp() override {
    engine::Screen::SetResolution(1280, 720);
    canvas = uitest::MakeCanvas("Canvas");
    SceneObject* hud = engine::Instantiate(*engine::Resources::LoadTemplate("ui/IngameHud"), canvas->transform());
    ui = hud->GetComponent<IngameUI>();
    ASSERT_NE(ui, nullptr);
    driver = std::make_unique<engine::UiDriver>(rt);
    self = MakeActor("Self", 11, true);
    other = MakeActor("Other", 22, false);
    rt.RunFrames(1);
  }
  // Both values are static and outlive the fixture. Left as they were, the next test would start
  // with a pointer to this test's display and with its game mode.
  void TearDown() override {
    IngameUI::_instance = nullptr;
    IngameConfig::gameMode = IngameMode::None;
  }

  // The active child of a holder with that name and key, through the display's own lookup.
  SceneObject* Bubble(const char* name, ActorController* actor, bool console = false) {
    // An ordinary bubble and a console dialog can share the name "chat" and the same actor's sync
    // id, so the holder searched is the one thing that tells them apart.
    return IngameUI::GetObject(console ? ui->consoleHolder.get() : ui->pointHolder.get(), name, actor->syncId());
  }
  static std::string Msg(SceneObject* bubble) { return bubble->GetComponent<UICollection>()->GetText("msg"); }

  // The runtime is declared first, so it is destroyed last, after the driver that was built on it.
  // The raw pointers below own nothing.
  engine::Runtime rt;
  SceneObject* canvas = nullptr;
  std::unique_ptr<engine::UiDriver> driver;
  IngameUI* ui = nullptr;
  ActorController* self = nullptr;
  ActorController* other = nullptr;
};

TEST_F(HudTest, TheHistoryKeepsTheNewestHundredLines) {
  int updates = 0;
  ui->onUpdateChat.Add([&updates] { ++updates; });
  // Ids run from 1 to 101, one line more than the limit. They start at 1 because a line with id 0
  // is treated as a staff line and would not be recorded.
  for (int i = 1; i <= 101; ++i) ui->CreateChat(other, "line " + std::to_string(i), i);
  ASSERT_EQ(ui->chatHistory.size(), 100u);
  EXPECT_EQ(ui->chatHistory.front().msgId, 2) << "the 101st dropped the oldest";
  EXPECT_EQ(ui->chatHistory.back().message, "line 101");
  EXPECT_EQ(ui->chatHistory.back().playerSyncId, 22);
  // The callback runs for every recorded line, including the last one, where the history's size
  // stays at 100.
  EXPECT_EQ(updates, 101);
  // One bubble per actor: the newest.
  SceneObject* bubble = Bubble("chat", other);
  ASSERT_NE(bubble, nullptr);
  EXPECT_EQ(Msg(bubble), "line 101");
}

TEST_F(HudTest, AStaffLineShowsABubbleButIsNeverRecorded) {
  // The message id 0 is what makes this a staff line; the sender is the same ordinary actor as in
  // the other tests.
  ui->CreateChat(other, "いらっしゃい", 0);
  EXPECT_TRUE(ui->chatHistory.empty());
  SceneObject* bubble = Bubble("chat", other);
  ASSERT_NE(bubble, nullptr);
  EXPECT_EQ(Msg(bubble), "いらっしゃい");
  EXPECT_TRUE(ui->IsDisplayChat(22));
  ui->CloseChat(22);
  EXPECT_FALSE(ui->IsDisplayChat(22));
}

TEST_F(HudTest, OrdinaryChatNeverCoversAConsoleDialogAndADialogReplacesABubble) {
  ui->CreateChat(other, "before", 5);
  ASSERT_TRUE(ui->IsDisplayChat(22));
  // The ordinary bubble's template serves as the dialog's too. That gives the dialog a "msg" text
  // to read and lets the lookup find it as "chat", but in the console holder.
  SceneObject* dialogTemplate = ui->chatPrefab.get();
  std::string pressed;
  ui->CreateDialogChat(dialogTemplate, other, "Buy a toy?", [&pressed](const std::string& b) { pressed = b; });
  EXPECT_FALSE(ui->IsDisplayChat(22)) << "the dialog closed the ordinary bubble";
  SceneObject* dialog = Bubble("chat", other, true);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(Msg(dialog), "Buy a toy?");

  // Recording and showing are separate steps: a non-zero id still puts the line into the history
  // while the open dialog holds back its bubble.
  ui->CreateChat(other, "while the dialog is open", 6);
  EXPECT_FALSE(ui->IsDisplayChat(22)) << "no bubble over the dialog";
  EXPECT_EQ(ui->chatHistory.back().message, "while the dialog is open") << "the line is still recorded";
  EXPECT_EQ(Bubble("chat", other, true), dialog);

  // The dialog is addressed by its actor's sync id. The press hands the button's name to the
  // callback and closes the dialog in the same call, so no frame is run before the lookups below.
  ASSERT_TRUE(ui->PressDialogButton(22, "yes"));
  EXPECT_EQ(pressed, "yes");
  EXPECT_EQ(Bubble("chat", other, true), nullptr);
  EXPECT_EQ(ui->FindDialogChat(22), nullptr);
}

TEST_F(HudTest, TheThinkingBubbleHidesWhileTheSameActorsChatBubbleShows) {
  // The entry handler is called by hand before the thinking state changes. The bubble is then
  // expected straight after SetThinking, with no frame in between.
  ui->Instance_onActorEntry(other);
  other->SetThinking(true);
  SceneObject* thinking = Bubble("chatThinking", other);
  ASSERT_NE(thinking, nullptr);
  auto* marker = thinking->GetComponent<TargetToScreenPositioner>();
  ASSERT_NE(marker, nullptr);
  // The first pair of parentheses returns the stored predicate and the second calls it. The
  // assertion makes sure one is set before it is called below.
  ASSERT_TRUE(marker->isHiddenFunction());
  EXPECT_FALSE(marker->isHiddenFunction()());
  ui->CreateChat(other, "hello", 7);
  // The same predicate now gives another answer, so it looks at the chat's state on each call. The
  // thinking bubble itself stays in place and is only hidden.
  EXPECT_TRUE(marker->isHiddenFunction()()) << "hidden under the chat bubble";
  ui->CloseChat(22);
  EXPECT_FALSE(marker->isHiddenFunction()()) << "back once the bubble closed";
  other->SetThinking(false);
  EXPECT_EQ(Bubble("chatThinking", other), nullptr);
}

TEST_F(HudTest, AccessButtonsAreKeyedByConsoleAndClosingUnkeysAtOnce) {
  int presses = 0;
  // The key 4242 belongs to the console and is unrelated to the actor's sync id 22, so closing and
  // finding the button must use 4242.
  ui->CreateAccess(4242, "icon_access_talk", other, [&presses] { ++presses; });
  ASSERT_TRUE(ui->IsAccessOpened(4242));
  SceneObject* button = IngameUI::GetObject(ui->consoleHolder.get(), "access", 4242);
  ASSERT_NE(button, nullptr);
  // The player's tap on the button's widget reaches the console's callback.
  ASSERT_TRUE(driver->Click(engine::UiDriver::PathOf(button) + "/button").ok());
  EXPECT_EQ(presses, 1);
  ui->CloseAccess(4242);
  EXPECT_FALSE(ui->IsAccessOpened(4242));
  // The closed button is still a live object, since it is kept for reuse. Clearing its key at once
  // keeps a lookup for 4242 from returning it in the meantime.
  EXPECT_EQ(button->GetComponent<UICollection>()->_key.hash(), 0) << "unkeyed at once";
  EXPECT_EQ(IngameUI::GetObject(ui->consoleHolder.get(), "access", 4242), nullptr);
  // A pooled button is used again for the next console, keyed afresh.
  ui->CreateAccess(77, "icon_access_talk", other, [] {});
  EXPECT_EQ(IngameUI::GetObject(ui->consoleHolder.get(), "access", 77), button);
}

TEST_F(HudTest, OtherPlayersMarkupIsShownAsTypedAndEmojiAreEnlarged) {
  SceneObject* set = SceneObject::Create("EmojiSet");
  // The set is inactive while its table is filled, so it becomes active with the table complete.
  set->SetActive(false);
  // The code point 0x1F600 is the four bytes F0 9F 98 80 in UTF-8, the emoji typed in the message
  // below.
  set->AddComponent<TextSpriteAsset>()->spriteCharacterTable = {{0x1F600, "smile"}, {0, "unused"}};
  set->SetActive(true);
  ui->CreateChat(other, "<color=red>big</color> <size=90>news</size> \xF0\x9F\x98\x80 <3", 8);
  // The history keeps the text with the sender's tags removed and without the enlarging tag, which
  // is added for the bubble alone. "<3" survives because it is not a tag.
  EXPECT_EQ(ui->chatHistory.back().message, "big news \xF0\x9F\x98\x80 <3");
  EXPECT_EQ(Msg(Bubble("chat", other)), "big news <size=50>\xF0\x9F\x98\x80</size> <3");
  ui->CreateChat(self, "<b>mine</b>", 9);
  EXPECT_EQ(Msg(Bubble("chat", self)), "<b>mine</b>") << "the local player's own line is left as written";
  engine::DestroyImmediate(set);
}

class SurvivorCountTest : public HudTest {
 protected:
  void SetUp() override {
    HudTest::SetUp();
    SceneObject* managers = SceneObject::Create("managers");
    managers->SetActive(false);
    room = managers->AddComponent<LobbyMainConnect>();
    config = managers->AddComponent<IngameConfig>();
    manager = managers->AddComponent<IngameManager>();
    // Registered without running their start-up: the display only reads them.
    Project::Networking::NetworkClientContext::Current().roomHub = room;
    IngameConfig::Register(config);
    IngameManager::Register(manager);
    stage.stageType = StageObj::StageType::Survive;
    // The config points at the fixture's own stage, so a test can change the stage's type without
    // loading stage data.
    config->stageObj = &stage;
    IngameConfig::gameMode = IngameMode::BattleMatch;
    for (int i = 0; i < 3; ++i) {
      auto entry = std::make_shared<LobbyMainConnect::EntryPlayer>();
      entry->IsNpc = true;
      entry->userId = "npc" + std::to_string(i);
      room->entryPlayers.push_back(entry);
    }
  }
  // The registrations are undone before the base teardown, because the static registries would
  // otherwise keep pointers to components that go away with this test's runtime.
  void TearDown() override {
    Project::Networking::NetworkClientContext::Current().roomHub = nullptr;
    IngameConfig::Register(nullptr);
    IngameManager::Register(nullptr);
    HudTest::TearDown();
  }
  // Reads through the display's systemUI, so a test has to assign a panel holding "clearCount"
  // first.
  std::string Count() { return ui->systemUI->GetText("clearCount"); }

  StageObj stage;
  LobbyMainConnect* room = nullptr;
  IngameConfig* config = nullptr;
  IngameManager* manager = nullptr;
};

TEST_F(SurvivorCountTest, ASurvivalStageWithoutADeadlineCountsAgainstOneAndGoesRedAboveIt) {
  // A small panel with just the text that is checked takes the place of the display's own, so the
  // test does not depend on the template's layout.
  SceneObject* system = uitest::MakeRect("system", canvas);
  system->SetActive(false);
  auto* texts = system->AddComponent<UICollection>();
  texts->objects.emplace_back(uitest::MakeRect("clearCount", system));
  texts->objects.back()->AddComponent<engine::Text>();
  system->SetActive(true);
  ui->systemUI = texts;

  room->roomStatus.roundDeadline = 0;
  ui->DisplayClearCount();
  // A deadline of 0 is replaced by a target of 1. All three entries are alive and 3 is above 1,
  // hence red.
  EXPECT_NE(Count().find("<color=red>3</color>/1"), std::string::npos) << Count();
  room->roomStatus.roundDeadline = 3;
  room->entryPlayers[0]->IsAlive = false;
  ui->DisplayClearCount();
  // One entry is out, which leaves 2 against a deadline of 3; that is not above the target, so the
  // count is white.
  EXPECT_NE(Count().find("<color=white>2</color>/3"), std::string::npos) << Count();
  manager->isFinished = true;
  room->entryPlayers[1]->IsAlive = false;
  ui->DisplayClearCount();
  // A redraw would show 1 living player here, so the old 2 proves that the finished flag stopped
  // the update.
  EXPECT_NE(Count().find("2</color>/3"), std::string::npos) << "not redrawn once the match has finished";
}

}  // namespace

namespace {

// The finished-player list: a row per player, dropped-out players after every living one, a
// new rank moving the row (never a second one), a coin row replaced by a finished row.
TEST_F(SurvivorCountTest, TheFinishedListSortsDropOutsLastAndMovesRowsWithoutCopies) {
  IngameConfig::gameMode = IngameMode::PointMatch;
  ASSERT_TRUE(ui->infoUI);
  SceneObject* list = ui->infoUI->Find("clearList");
  ASSERT_NE(list, nullptr);
  std::vector<ActorController*> actors;
  for (int i = 0; i < 3; ++i) {
    ActorController* a = MakeActor("P" + std::to_string(i), 100 + i, false);
    // The user id ties the actor to its room entry, and the entry's IsAlive decides whether the
    // row counts as dropped out.
    a->userId(room->entryPlayers[i]->userId);
    a->currentRank(i + 1);
    actors.push_back(a);
  }
  room->entryPlayers[0]->IsAlive = false;  // rank 1, but out
  for (ActorController* a : actors) ui->DisplayPlayerRank(a, false);
  ASSERT_EQ(ui->rankList.size(), 3u);
  // P0 holds rank 1 but is out, so the order is P1 (rank 2), P2 (rank 3), then P0: being alive is
  // compared before rank.
  EXPECT_EQ(ui->rankList[0].actor.get(), actors[1]);
  EXPECT_EQ(ui->rankList[1].actor.get(), actors[2]);
  EXPECT_EQ(ui->rankList[2].actor.get(), actors[0]) << "dropped out: after every living player";
  EXPECT_EQ(list->transform()->childCount(), 3);

  engine::Ref<UICollection> row = ui->rankList[0].content;
  // Rank 4 puts P1 behind P2 with rank 3, yet still ahead of the dropped-out P0, so its row moves
  // from index 0 to index 1.
  actors[1]->currentRank(4);
  ui->DisplayPlayerRank(actors[1], false);
  EXPECT_EQ(list->transform()->childCount(), 3) << "moved, not copied";
  EXPECT_EQ(ui->rankList[1].actor.get(), actors[1]);
  EXPECT_EQ(ui->rankList[1].content, row) << "the same row object";

  // A live coin row that becomes a finished row is a new object.
  actors[2]->coinCount = 5;
  ui->DisplayPlayerRank(actors[2], true);
  // This reference turns false once its row is destroyed, which is how the replacement is detected
  // after a frame has run.
  engine::Ref<UICollection> live;
  for (const auto& r : ui->rankList)
    if (r.actor == actors[2]) live = r.content;
  ASSERT_TRUE(live);
  EXPECT_EQ(live->GetText("coinCount"), "<size=22>x </size>5");
  ui->DisplayPlayerRank(actors[2], false);
  rt.RunFrames(1);
  EXPECT_FALSE(live) << "the coin row was replaced";
  EXPECT_EQ(ui->rankList.size(), 3u);
}

}  // namespace

namespace {

// With the player's chat display setting off, other players' lines give neither a bubble nor a
// history entry; staff lines still show.
TEST_F(HudTest, TheChatDisplaySettingOffHidesPlayersLinesButNotStaffLines) {
  // The fresh folder is set up before the user data is first touched, so the test neither reads
  // nor changes settings stored elsewhere.
  const std::filesystem::path data = pptest::FreshDataFolder("hud_chat_off");
  ASSERT_NE(UserManager::instance(), nullptr);
  UserInfo::instance()->setting.chatDisplay = false;
  int updates = 0;
  ui->onUpdateChat.Add([&updates] { ++updates; });
  ui->CreateChat(other, "hello", 3);
  EXPECT_FALSE(ui->IsDisplayChat(22));
  EXPECT_TRUE(ui->chatHistory.empty());
  EXPECT_EQ(updates, 0);
  ui->CreateChat(other, "welcome to the park", 0);
  EXPECT_TRUE(ui->IsDisplayChat(22)) << "a staff line shows whatever the setting";
  UserInfo::instance()->setting.chatDisplay = true;
  ui->CreateChat(other, "again", 4);
  // Only "again" is counted: "hello" was dropped while the setting was off and is not recovered,
  // and the staff line is never recorded.
  EXPECT_EQ(ui->chatHistory.size(), 1u);
  // The singletons go before the folder is reset and removed, so neither outlives the data it was
  // using. The error code keeps a failed removal from throwing.
  UserManager::Destroy();
  SaveData::Destroy();
  engine::DataFolder::ResetToDefault();
  std::error_code ec;
  std::filesystem::remove_all(data, ec);
}

// The distance text of the local player on a course of 20 m (A at z 0, B at 10, C at 20): the
// travelled part against the whole, or in a challenge the accumulated total of the rounds.
class DistanceTest : public SurvivorCountTest {
 protected:
  void SetUp() override {
    SurvivorCountTest::SetUp();
    SceneObject* r = SceneObject::Create("Route");
    r->SetActive(false);
    WaypointLink* previous = nullptr;
    for (int i = 0; i < 3; ++i) {
      SceneObject* o = SceneObject::Create("W" + std::to_string(i), r->transform());
      o->transform()->position({0, 0, 10.0f * static_cast<float>(i)});
      auto* link = o->AddComponent<WaypointLink>();
      // Each point is linked from the one before it, giving W0 to W1 to W2. The route stays
      // inactive until its root is set and the chain is complete.
      if (previous) previous->nextLinks.emplace_back(link);
      previous = link;
      if (i == 0) route = link;
    }
    auto* waypoints = r->AddComponent<WaypointRoute>();
    waypoints->root = route;
    r->SetActive(true);
    SceneObject* m = SceneObject::Create("roster");
    m->SetActive(false);
    roster = m->AddComponent<IngameActorManager>();
    roster->respawnPoints = waypoints;
    IngameActorManager::Register(roster);

    SceneObject* system = uitest::MakeRect("system", canvas);
    system->SetActive(false);
    texts = system->AddComponent<UICollection>();
    for (const char* name : {"distance", "distanceFrame"}) {
      texts->objects.emplace_back(uitest::MakeRect(name, system));
      texts->objects.back()->AddComponent<engine::Text>();
    }
    system->SetActive(true);
    // The frame starts hidden so that the test can tell that the first distance update is what
    // shows it.
    texts->SetActive("distanceFrame", false);
    ui->systemUI = texts;
  }
  void TearDown() override {
    IngameActorManager::Register(nullptr);
    SurvivorCountTest::TearDown();
  }
  std::string Distance() { return texts->GetText("distance"); }

  WaypointLink* route = nullptr;
  IngameActorManager* roster = nullptr;
  UICollection* texts = nullptr;
};

TEST_F(DistanceTest, TheTravelledPartAgainstTheCourseAndTheChallengesTotal) {
  self->transform()->position({0, 0, 7.4f});
  ui->OnUpdateDistance();
  EXPECT_TRUE(texts->IsActive("distanceFrame")) << "shown from the first update";
  EXPECT_EQ(Distance(), "7<size=20> /20");

  // A challenge counts every round's distance: the total so far plus this round's, unless the
  // round is already finished and cleared (then the total holds it).
  ui->useTotalDistance = true;
  auto entry = std::make_shared<LobbyMainConnect::EntryPlayer>();
  // The entry and the local actor are matched by this user id, which is how the display finds the
  // total to add to.
  entry->userId = "me";
  entry->scoreStatus.totalDistance = 30;
  room->entryPlayers.push_back(entry);
  self->userId("me");
  rt.RunFrames(1);  // the actor's travelled distance is measured afresh each frame
  ui->OnUpdateDistance();
  // The earlier total of 30 plus this round's 7.4 makes 37.4, shown as 37.
  EXPECT_EQ(Distance(), "37<size=75%> m");
  entry->scoreStatus.roundRank = 1;
  entry->scoreStatus.IsRoundClear = true;
  entry->scoreStatus.totalDistance = 50;
  ui->OnUpdateDistance();
  // With the round ranked and cleared, the total of 50 already includes it; adding the 7.4 again
  // would show 57.
  EXPECT_EQ(Distance(), "50<size=75%> m");
}

}  // namespace
