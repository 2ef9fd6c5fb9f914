// The in-game display from its own template: chat bubbles and the history (100 lines, staff
// lines unrecorded and silent, console dialogs never covered by ordinary chat), the thinking
// bubble hiding under a chat bubble, access buttons keyed and unkeyed at once, other players'
// markup shown as typed, emoji enlarged, and a battle match's survivor count.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/engine.h"
#include "engine/core/resources.h"
#include "engine/ui/ui_driver.h"
#include "game/actor/actor_controller.h"
#include "game/ingame/ingame_manager.h"
#include "game/ingame/ingame_mode.h"
#include "game/network/lobby_main_connect.h"
#include "game/network/network_client_context.h"
#include "game/playerdata/stage_obj.h"
#include "game/presentation/text_sprite_asset.h"
#include "game/presentation/ui_collection.h"
#include "game/screens/match_hud/ingame_ui.h"
#include "tests/game/screens/match_hud/hud_test_support.h"
#include "tests/support/ui_builders.h"

namespace {

using engine::SceneObject;
using hudtest::MakeActor;
using Project::Networking::LobbyMainConnect;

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
  void TearDown() override {
    IngameUI::_instance = nullptr;
    IngameConfig::gameMode = IngameMode::None;
  }

  // The active child of a holder with that name and key, through the display's own lookup.
  SceneObject* Bubble(const char* name, ActorController* actor, bool console = false) {
    return IngameUI::GetObject(console ? ui->consoleHolder.get() : ui->pointHolder.get(), name, actor->syncId());
  }
  static std::string Msg(SceneObject* bubble) { return bubble->GetComponent<UICollection>()->GetText("msg"); }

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
  for (int i = 1; i <= 101; ++i) ui->CreateChat(other, "line " + std::to_string(i), i);
  ASSERT_EQ(ui->chatHistory.size(), 100u);
  EXPECT_EQ(ui->chatHistory.front().msgId, 2) << "the 101st dropped the oldest";
  EXPECT_EQ(ui->chatHistory.back().message, "line 101");
  EXPECT_EQ(ui->chatHistory.back().playerSyncId, 22);
  EXPECT_EQ(updates, 101);
  // One bubble per actor: the newest.
  SceneObject* bubble = Bubble("chat", other);
  ASSERT_NE(bubble, nullptr);
  EXPECT_EQ(Msg(bubble), "line 101");
}

TEST_F(HudTest, AStaffLineShowsABubbleButIsNeverRecorded) {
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
  SceneObject* dialogTemplate = ui->chatPrefab.get();
  std::string pressed;
  ui->CreateDialogChat(dialogTemplate, other, "Buy a toy?", [&pressed](const std::string& b) { pressed = b; });
  EXPECT_FALSE(ui->IsDisplayChat(22)) << "the dialog closed the ordinary bubble";
  SceneObject* dialog = Bubble("chat", other, true);
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(Msg(dialog), "Buy a toy?");

  ui->CreateChat(other, "while the dialog is open", 6);
  EXPECT_FALSE(ui->IsDisplayChat(22)) << "no bubble over the dialog";
  EXPECT_EQ(ui->chatHistory.back().message, "while the dialog is open") << "the line is still recorded";
  EXPECT_EQ(Bubble("chat", other, true), dialog);

  ASSERT_TRUE(ui->PressDialogButton(22, "yes"));
  EXPECT_EQ(pressed, "yes");
  EXPECT_EQ(Bubble("chat", other, true), nullptr);
  EXPECT_EQ(ui->FindDialogChat(22), nullptr);
}

TEST_F(HudTest, TheThinkingBubbleHidesWhileTheSameActorsChatBubbleShows) {
  ui->Instance_onActorEntry(other);
  other->SetThinking(true);
  SceneObject* thinking = Bubble("chatThinking", other);
  ASSERT_NE(thinking, nullptr);
  auto* marker = thinking->GetComponent<TargetToScreenPositioner>();
  ASSERT_NE(marker, nullptr);
  ASSERT_TRUE(marker->isHiddenFunction());
  EXPECT_FALSE(marker->isHiddenFunction()());
  ui->CreateChat(other, "hello", 7);
  EXPECT_TRUE(marker->isHiddenFunction()()) << "hidden under the chat bubble";
  ui->CloseChat(22);
  EXPECT_FALSE(marker->isHiddenFunction()()) << "back once the bubble closed";
  other->SetThinking(false);
  EXPECT_EQ(Bubble("chatThinking", other), nullptr);
}

TEST_F(HudTest, AccessButtonsAreKeyedByConsoleAndClosingUnkeysAtOnce) {
  int presses = 0;
  ui->CreateAccess(4242, "icon_access_talk", other, [&presses] { ++presses; });
  ASSERT_TRUE(ui->IsAccessOpened(4242));
  SceneObject* button = IngameUI::GetObject(ui->consoleHolder.get(), "access", 4242);
  ASSERT_NE(button, nullptr);
  // The player's tap on the button's widget reaches the console's callback.
  ASSERT_TRUE(driver->Click(engine::UiDriver::PathOf(button) + "/button").ok());
  EXPECT_EQ(presses, 1);
  ui->CloseAccess(4242);
  EXPECT_FALSE(ui->IsAccessOpened(4242));
  EXPECT_EQ(button->GetComponent<UICollection>()->_key.hash(), 0) << "unkeyed at once";
  EXPECT_EQ(IngameUI::GetObject(ui->consoleHolder.get(), "access", 4242), nullptr);
  // A pooled button is used again for the next console, keyed afresh.
  ui->CreateAccess(77, "icon_access_talk", other, [] {});
  EXPECT_EQ(IngameUI::GetObject(ui->consoleHolder.get(), "access", 77), button);
}

TEST_F(HudTest, OtherPlayersMarkupIsShownAsTypedAndEmojiAreEnlarged) {
  SceneObject* set = SceneObject::Create("EmojiSet");
  set->SetActive(false);
  set->AddComponent<TextSpriteAsset>()->spriteCharacterTable = {{0x1F600, "smile"}, {0, "unused"}};
  set->SetActive(true);
  ui->CreateChat(other, "<color=red>big</color> <size=90>news</size> \xF0\x9F\x98\x80 <3", 8);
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
    IngameConfig::_instance = config;
    IngameManager::_instance = manager;
    stage.stageType = StageObj::StageType::Survive;
    config->stageObj = &stage;
    IngameConfig::gameMode = IngameMode::BattleMatch;
    for (int i = 0; i < 3; ++i) {
      auto entry = std::make_shared<LobbyMainConnect::EntryPlayer>();
      entry->IsNpc = true;
      entry->userId = "npc" + std::to_string(i);
      room->entryPlayers.push_back(entry);
    }
  }
  void TearDown() override {
    Project::Networking::NetworkClientContext::Current().roomHub = nullptr;
    IngameConfig::_instance = nullptr;
    IngameManager::_instance = nullptr;
    HudTest::TearDown();
  }
  std::string Count() { return ui->systemUI->GetText("clearCount"); }

  StageObj stage;
  LobbyMainConnect* room = nullptr;
  IngameConfig* config = nullptr;
  IngameManager* manager = nullptr;
};

TEST_F(SurvivorCountTest, ASurvivalStageWithoutADeadlineCountsAgainstOneAndGoesRedAboveIt) {
  SceneObject* system = uitest::MakeRect("system", canvas);
  system->SetActive(false);
  auto* texts = system->AddComponent<UICollection>();
  texts->objects.emplace_back(uitest::MakeRect("clearCount", system));
  texts->objects.back()->AddComponent<engine::Text>();
  system->SetActive(true);
  ui->systemUI = texts;

  room->roomStatus.roundDeadline = 0;
  ui->DisplayClearCount();
  EXPECT_NE(Count().find("<color=red>3</color>/1"), std::string::npos) << Count();
  room->roomStatus.roundDeadline = 3;
  room->entryPlayers[0]->IsAlive = false;
  ui->DisplayClearCount();
  EXPECT_NE(Count().find("<color=white>2</color>/3"), std::string::npos) << Count();
  manager->isFinished = true;
  room->entryPlayers[1]->IsAlive = false;
  ui->DisplayClearCount();
  EXPECT_NE(Count().find("2</color>/3"), std::string::npos) << "not redrawn once the match has finished";
}

}  // namespace
