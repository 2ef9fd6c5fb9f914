#pragma once
// The match screens' tests: the backend manager logged in against the in-process service (the
// shop screens' fixture), the mode chosen as the home screen leaves it, the screens opened from
// their scene files and read through UiDriver as the road's driver reads them.
#include <string>
#include <vector>

#include "engine/core/scene_manager.h"
#include "engine/platform/asset_delivery.h"
#include "game/core/localization_service.h"
#include "game/ingame/ingame_lobby.h"
#include "game/network/ingame_mode.h"
#include "game/room_hub/lobby_main_connect.h"
#include "tests/game/screens/screens_test_support.h"

namespace matchscreens {

using Lobby = Project::Networking::LobbyMainConnect;

class MatchScreensTest : public screentest::ScreensTest {
 protected:
  void SetUp() override {
    savedMode_ = IngameConfig::gameMode;
    ScreensTest::SetUp();
    // The actors' skins come through the asset delivery.
    engine::AssetDelivery::Reset();
    ASSERT_EQ(engine::AssetDelivery::Initialize().Status(), engine::DeliveryStatus::Succeeded);
    if (LocalizationService* l = LocalizationService::instance()) l->currentLanguage(LocalizationService::Language::English);
  }
  void TearDown() override {
    ScreensTest::TearDown();
    engine::AssetDelivery::Reset();
    IngameConfig::gameMode = savedMode_;
  }

  static bool SceneLoaded(const std::string& name) { return engine::SceneManager::GetSceneByName(name).isLoaded(); }
  // The active children of an object, by name.
  std::vector<std::string> Children(const std::string& path) const {
    std::vector<std::string> out;
    engine::SceneObject* o = ui_->Find(path);
    if (!o) return out;
    for (int i = 0; i < o->transform()->childCount(); ++i) {
      engine::SceneObject* c = o->transform()->GetChild(i)->gameObject();
      if (c->activeSelf()) out.push_back(c->name());
    }
    return out;
  }
  // One row of the service's record of the player ("items", "experience", "scores", "missions"),
  // the first whose leading columns are `keys`; empty when there is none.
  std::vector<std::string> ServiceRow(const char* table, const std::vector<std::string>& keys) {
    const auto rows = control().Inspect(gs2()->userId())[table];
    for (const auto& row : rows) {
      bool match = true;
      for (size_t i = 0; i < keys.size(); ++i) match &= row[i].get<std::string>() == keys[i];
      if (!match) continue;
      std::vector<std::string> out;
      for (const auto& v : row) out.push_back(v.get<std::string>());
      return out;
    }
    return {};
  }
  // A column of that row as a number; -1 when there is no row.
  long long ServiceValue(const char* table, const std::vector<std::string>& keys, size_t column) {
    const auto row = ServiceRow(table, keys);
    return row.size() > column ? std::stoll(row[column]) : -1;
  }

  // The game's last log lines, for a failure's message.
  std::string LastLog(size_t lines = 40) const {
    std::string out;
    for (size_t i = log_.size() > lines ? log_.size() - lines : 0; i < log_.size(); ++i) out += log_[i] + "\n";
    return out;
  }

  IngameMode savedMode_ = IngameMode::None;
};

}  // namespace matchscreens
