#pragma once
// Shared set-up for the player data tests: a fresh data folder and engine run per test, the save
// store closed before and after, the clock fixed, and helpers that reach into the save file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/resources.h"
#include "engine/platform/clock.h"
#include "engine/platform/data_folder.h"
#include "engine/platform/preferences.h"
#include "engine/time/runtime.h"
#include "game/backend/core/gs_manager.h"
#include "game/backend/core/gs_version.h"
#include "game/network/ingame_mode.h"
#include "game/playerdata/backup_utility.h"
#include "game/playerdata/save_data.h"
#include "game/playerdata/security_pass.h"
#include "game/playerdata/user_gs2.h"
#include "game/playerdata/user_info.h"
#include "game/playerdata/user_items.h"
#include "game/playerdata/user_play_status.h"
#include "game/playerdata/user_manager.h"
#include "tests/support/project_root.h"
#include "tests/support/test_folders.h"

namespace pdtest {

namespace fs = std::filesystem;

// 2024-03-10 12:00:00 UTC.
constexpr std::int64_t kNow = 1'710'072'000'000;

using pptest::ProjectRoot;

inline std::string ReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteFile(const fs::path& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Files beside the save whose names start with `prefix` ("savedata.data.corrupt").
inline std::vector<fs::path> FilesStartingWith(const fs::path& folder, const std::string& prefix) {
  std::vector<fs::path> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(folder, ec))
    if (e.path().filename().string().rfind(prefix, 0) == 0) out.push_back(e.path());
  return out;
}

class PlayerDataTest : public ::testing::Test {
 protected:
  PlayerDataTest() {
    data_ = pptest::FreshDataFolder("playerdata");
    engine::Clock::SetFixed(kNow);
    SaveData::Destroy();
    SaveData::savedataName.clear();
    IngameConfig::gameMode = IngameMode::None;
    runtime_ = std::make_unique<engine::Runtime>();
  }
  ~PlayerDataTest() override {
    UserManager::Destroy();
    runtime_.reset();
    SaveData::Destroy();
    SaveData::savedataName.clear();
    IngameConfig::gameMode = IngameMode::None;
    engine::Clock::UseReal();
    engine::DataFolder::ResetToDefault();
    std::error_code ec;
    fs::remove_all(data_, ec);
  }

  fs::path savePath() const { return data_ / "savedata.data"; }
  std::string pass() const { return SecurityPass::Get(); }

  // Ends the manager and closes the store, as a restart of the game does.
  void Restart() {
    UserManager::Destroy();
    SaveData::Destroy();
    engine::Preferences::Reload();
  }

  // A save written by the game itself, with a few values that differ from the defaults; the
  // store is closed afterwards.
  void WriteKnownSave() {
    UserManager* m = UserManager::instance();
    ASSERT_NE(m, nullptr);
    m->info()->SetPlayerName("Alice");
    m->items()->currentSkinId = "Bk7mQa2L";
    m->items()->AddItem(m->items()->unlockSkins, "Bk7mQa2L", 1, 0);
    m->gs2()->account.UserId = "user-0042";
    m->gs2()->localVersion = 3;
    m->gs2()->SetDirty();
    m->playStatus()->playData.playCount = 5;
    m->playStatus()->SetDirty();
    m->chatAiData()->SavePreset("gate", "{\"mood\":1}");
    m->Save();
    Restart();
  }

  fs::path data_;
  std::unique_ptr<engine::Runtime> runtime_;
};

}  // namespace pdtest
