#pragma once
// The overlay screens' tests: a logged-in, loaded player against the in-process backend (whose
// fixture also counts the coins as the game and as the service hold them), an opener that loads
// an overlay scene by its key as the home hub does, and the gift popup's "ok".
#include <string>

#include "../../backend/services/services_test_support.h"
#include "engine/render/screen.h"
#include "engine/ui/ui.h"
#include "game/backend/services/gs_money.h"
#include "game/core/scene_name_record.h"
#include "game/presentation/scene_loader.h"
#include "game/presentation/scene_loading_manager.h"

namespace screentest {

class OverlayScreensTest : public bctest::ServicesTest {
 protected:
  void SetUp() override {
    engine::Screen::SetResolution(1920, 1080);
    ASSERT_TRUE(StartPlayer(2));
    ui = std::make_unique<engine::UiDriver>(*runtime_);
  }

  void TearDown() override {
    // The registry of loaded overlays outlives a test's scenes.
    for (const std::string& name : opened_)
      if (auto asset = SceneLoadingManager::GetSceneAssset(name)) SceneLoadingManager::RemoveSceneAsset(asset);

  }

  // Loads the overlay of that scene-name key additively and waits until its screen is built.
  bool OpenOverlay(const std::string& key) {
    opened_.push_back(::SceneObject::FindName(key));
    auto scene = engine::SceneManager::LoadSceneFromText(
        "opener_" + key,
        R"({"objects": [{"name": "opener", "components": [{"type": "SceneLoader", "autoLoad": false, "loadSceneName": [")" +
            key + R"("]}]}]})",
        engine::LoadSceneMode::Additive);
    if (!scene.ok()) return false;
    runtime_->RunFrames(1);
    engine::SceneObject* holder = ui->Find("opener");
    auto* opener = holder ? holder->GetComponent<SceneLoader>() : nullptr;
    if (!opener) return false;
    opener->LoadScenes();
    if (!runtime_->RunUntil([opener] { return opener->IsLoaded(); }, 10.0)) return false;
    runtime_->RunFor(0.5);
    return true;
  }

  // The balance the screen left, the game's after reading the wallet again, and the service's
  // are one.
  void ExpectBalanceAgrees() {
    const int shown = Coins();
    ASSERT_TRUE(Run(GsMoney::instance().UpdateCoin()));
    ASSERT_FALSE(GsManager::IsError());
    EXPECT_EQ(Coins(), shown);
    EXPECT_EQ(ServiceCoins(), shown);
  }
  // Clicks "ok" of an open gift popup at `path` (it shows half a second after the popup) and lets
  // the screen go on.
  bool CloseGift(const std::string& path) {
    if (!ui->IsActive(path)) return false;
    const std::string ok = path + "/Panel/Buttons/ok";
    if (!runtime_->RunUntil([&] { return ui->IsInteractable(ok); }, 2.0)) return false;
    if (!ui->Click(ok).ok()) return false;
    runtime_->RunFrames(2);
    return true;
  }

  std::unique_ptr<engine::UiDriver> ui;
  std::vector<std::string> opened_;
};

}  // namespace screentest
