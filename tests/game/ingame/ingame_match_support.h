#pragma once
// Whole matches on the stage scenes, on the simulated clock: the stage with its managers, an
// offline room filled with computer players, the merged input, and helpers that move the local
// player onto a stage's goal or into its dead zone.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "engine/core/log.h"
#include "engine/core/scene_manager.h"
#include "engine/core/scene_object.h"
#include "engine/input/input.h"
#include "engine/math/random.h"
#include "engine/platform/asset_delivery.h"
#include "engine/platform/data_folder.h"
#include "engine/time/runtime.h"
#include "game/actor/actor_controller.h"
#include "game/actor/actor_mover.h"
#include "game/ingame/ingame_actor_manager.h"
#include "game/ingame/ingame_lobby.h"
#include "game/ingame/ingame_manager.h"
#include "game/network/ingame_mode.h"
#include "game/network/network_client_context.h"
#include "game/ingame/ingame_timer.h"
#include "game/playerdata/user_gs2.h"
#include "game/playerdata/save_data.h"
#include "game/playerdata/user_manager.h"
#include "game/playerdata/user_play_status.h"
#include "game/presentation/input_controls.h"
#include "game/presentation/input_manager.h"
#include "game/presentation/scene_loading_manager.h"
#include "game/presentation/ui_collection.h"
#include "tests/support/test_folders.h"

namespace matchtest {

using engine::Vector3;
using Lobby = IngameLobby::Lobby;

class MatchTest : public ::testing::Test {
  // Declared before the runtime, so it ends after it: the stage's objects, the user data among
  // them, go while the test's data folder is still set (the park's gate asks for the user data
  // as it goes: gone first, it would be made anew in the default data folder, and its save store
  // kept open there for the next test to read).
  struct UserDataFolder {
    std::filesystem::path path;
    ~UserDataFolder() {
      SaveData::Destroy();
      engine::DataFolder::ResetToDefault();
      std::error_code ec;
      std::filesystem::remove_all(path, ec);
    }
  } data_;

 protected:
  engine::Runtime rt;
  engine::LogCapture logs;
  Lobby* lobby = nullptr;

  void SetUp() override {
    savedMode_ = IngameConfig::gameMode;
    savedStopRpc_ = Net().isStopRpcMessages;
    savedQueueRunning_ = Net().isMessageQueueRunning;
    data_.path = pptest::FreshDataFolder("ingame_match");
    // The scene switch's registry outlives a test; its loads belong to this test's runtime, and
    // a scene left in it would not load here (the stage's in-game frame).
    SceneLoadingManager::sceneLoadAssets.clear();
    engine::AssetDelivery::Reset();
    ASSERT_EQ(engine::AssetDelivery::Initialize().Status(), engine::DeliveryStatus::Succeeded);
    engine::Random::InitState(7);
    UserManager* users = UserManager::instance();
    ASSERT_NE(users, nullptr);
    users->gs2()->account.UserId = "player";
  }
  void TearDown() override {
    engine::ScriptedInput::ReleaseAll();
    engine::AssetDelivery::Reset();
    SceneLoadingManager::sceneLoadAssets.clear();
    IngameConfig::gameMode = savedMode_;
    // A round's end stops the remote calls of this process's one client (the default context
    // outlives the runtime); the game's next stage start clears it, a test's next fixture would
    // not, and an offline actor's synchronised steps would go nowhere.
    Net().isStopRpcMessages = savedStopRpc_;
    Net().isMessageQueueRunning = savedQueueRunning_;
  }

  // The stage in `mode`; with `entries` above 0 in an offline room of the local player and
  // computer players up to that many entries, as the matching would leave it.
  void Open(const std::string& scene, IngameMode mode, int entries) {
    IngameConfig::gameMode = mode;
    ASSERT_TRUE(engine::SceneManager::LoadScene(scene)) << scene;
    engine::SceneObject::Create("InputManager")->AddComponent<InputManager>();
    engine::SceneObject::Create("InputCtrlDefaults")->AddComponent<InputCtrlDefaults>();
    if (entries > 0) {
      lobby = IngameLobby::CreateOfflineRoom("player");
      IngameLobby::FillComputerPlayers(*lobby, entries);
    }
  }

  static IngameManager* M() { return IngameManager::instance(); }
  static IngameTimer* Timer() { return IngameTimer::instance(); }
  static ActorController* Self() { return ActorController::instance(); }
  static Lobby::EntryPlayer* SelfEntry() { return Lobby::instance() ? IngameLobby::SelfEntry(*Lobby::instance()) : nullptr; }
  bool Until(const std::function<bool()>& pred, double seconds) { return rt.RunUntil(pred, seconds); }
  bool RoundRuns() {
    return Until([] { return M() && M()->isReady(); }, 60.0);
  }
  static bool Shown(const char* name) {
    UICollection* ui = UICollection::FindCollection("systemUI");
    return ui && ui->IsActive(name);
  }
  static void Teleport(ActorController* actor, Vector3 position) { actor->mover->SetPosition(position); }
  bool Logged(const std::string& line) const { return logs.Contains(line); }

 private:
  static Project::Networking::NetworkClientContext& Net() { return Project::Networking::NetworkClientContext::Current(); }
  IngameMode savedMode_ = IngameMode::PointMatch;
  bool savedStopRpc_ = false;
  bool savedQueueRunning_ = true;
};

}  // namespace matchtest
