// The park's staff as a visit meets them: the park keeps its mode and waits for the room its own
// screen opens, the staff are bound to that room, and each staff's console keys on the staff's
// sync id and reaches the staff's talk.
#include "engine/core/object_api.h"
#include "game/ingame/access_console.h"
#include "game/ingame/park_consoles.h"
#include "game/talk/actor_ai_chat.h"
#include "game/talk/chat_ai_controller.h"
#include "tests/game/ingame/ingame_match_support.h"

namespace matchtest {
namespace {

class ParkStaffTest : public MatchTest {
 protected:
  // The park as its screen opens it: the scene first, its room a few frames later.
  void Visit(IngameMode mode) {
    Open("_park_001", mode, 0);
    rt.RunFrames(3);
    lobby = IngameLobby::CreateOfflineRoom("player");
    IngameLobby::FillComputerPlayers(*lobby, 1);
  }
};

TEST_F(ParkStaffTest, TheParkWaitsForItsScreensRoomAndKeepsItsMode) {
  Visit(IngameMode::ParkSingle);
  ASSERT_TRUE(RoundRuns()) << logs.Dump();
  EXPECT_EQ(IngameConfig::gameMode, IngameMode::ParkSingle);
  EXPECT_EQ(Lobby::instance(), lobby) << "no room of its own beside the screen's";
  EXPECT_TRUE(Logged("IngameManager.StartUp > loaded, mode 7"));
}

TEST_F(ParkStaffTest, EveryStaffIsBoundAndItsConsoleKeysOnItsSyncId) {
  Visit(IngameMode::ParkSingle);
  ASSERT_TRUE(RoundRuns()) << logs.Dump();
  rt.RunFrames(5);
  const std::vector<StaffConsole*> consoles = engine::FindObjectsOfType<StaffConsole>();
  ASSERT_EQ(consoles.size(), 3u) << "the gatekeeper, the shopkeeper and the guide";
  for (StaffConsole* console : consoles) {
    SCOPED_TRACE(console->gameObject()->name());
    ASSERT_TRUE(console->controller);
    ActorController* staff = console->controller.get();
    EXPECT_TRUE(staff->isSync()) << "bound to the park's room";
    EXPECT_NE(staff->syncId(), 0);
    auto* access = console->GetComponent<AccessConsole>();
    ASSERT_NE(access, nullptr);
    EXPECT_EQ(access->syncId, staff->syncId()) << "the access button keys on the staff";
    ASSERT_TRUE(staff->chatAi) << "the consoles reach the staff's talk through the actor";
    EXPECT_TRUE(staff->chatAi->chatController) << "the staff answer through the chat service";
    EXPECT_FALSE(staff->chatAi->talksList.empty()) << "with lines of their own to fall back on";
  }
}

// Leaving the park keeps what its staff learned, though they are not entries of the room.
TEST_F(ParkStaffTest, LeavingSavesTheLearnedRepliesOfStaffOutsideTheRoster) {
  Visit(IngameMode::ParkSingle);
  ASSERT_TRUE(RoundRuns()) << logs.Dump();
  ChatAI::ChatAIController* gate = nullptr;
  for (auto* c : engine::FindObjectsOfType<ChatAI::ChatAIController>())
    if (c->chatSetting.presetKey == "park_gate") gate = c;
  ASSERT_NE(gate, nullptr);
  ASSERT_FALSE(gate->GetComponent<ActorController>()->entry()) << "the staff are not entries";
  gate->handler->AddPresetResponse("Hello! I would like to come in.", {"Welcome, bear!"});
  gate->dirtyCount = 1;
  IngameActorManager::instance()->SaveAllChatAiPresets();
  const std::optional<std::string> saved = ChatAIData::instance()->LoadPreset("park_gate");
  ASSERT_TRUE(saved);
  EXPECT_NE(saved->find("Welcome, bear!"), std::string::npos);
  EXPECT_EQ(gate->dirtyCount, 0);
}

}  // namespace
}  // namespace matchtest
