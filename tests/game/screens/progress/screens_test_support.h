#pragma once
// The overlay screens' tests: a logged-in, loaded player against the in-process backend, an
// opener that loads an overlay scene by its key as the home hub does, and the coin balance as
// the game and as the service count it.
#include <string>

#include "../../backend/services/services_test_support.h"
#include "engine/render/screen.h"
#include "engine/ui/ui.h"
#include "game/backend/core/gift_model.h"
#include "game/core/scene_loader.h"
#include "game/core/scene_loading_manager.h"
#include "game/core/scene_name_record.h"
#include "game/playerdata/product_item_obj.h"

namespace screentest {

class ScreensTest : public bctest::ServicesTest {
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

  static int Coins() {
    ProductItemObj* coin = Gs2Data::GiftModel::GetProductObj(Gs2Data::GiftType::Coin, Gs2Data::GiftModel::itemName_coin);
    return coin ? coin->NbOfItem() : -1;
  }
  int ServiceCoins() {
    const GsJson state = control().Inspect(gs2()->userId());
    int total = 0;
    // Rows of [slot, paid, free] as texts.
    for (const auto& w : state.value("wallets", GsJson::array()))
      total += std::stoi(w[1].get<std::string>()) + std::stoi(w[2].get<std::string>());
    return total;
  }
  // Clicks "ok" of an open gift popup at `path` and lets the screen go on.
  bool CloseGift(const std::string& path) {
    if (!ui->IsActive(path)) return false;
    if (!ui->Click(path + "/Panel/Buttons/ok").ok()) return false;
    runtime_->RunFrames(2);
    return true;
  }

  std::unique_ptr<engine::UiDriver> ui;
  std::vector<std::string> opened_;
};

}  // namespace screentest
