#pragma once
// The shop and collection screens' tests: the backend core's fixture (the game's backend
// manager logged in against the in-process service, the store stand-in reset), screens opened
// from their scene files, and a UiDriver that presses their widgets as a player would.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/scene_manager.h"
#include "engine/ui/text.h"
#include "engine/ui/ui_driver.h"
#include "game/backend/services/ad_manager.h"
#include "game/core/debug_object.h"
#include "game/backend/services/gs_money.h"
#include "game/backend/services/gs_showcase.h"
#include "game/backend/services/iap_manager.h"
#include "game/playerdata/price_obj.h"
#include "game/playerdata/user_items.h"
#include "game/presentation/scene_loading_manager.h"
#include "game/screens/home/home_menu.h"
#include "game/screens/shop/purchase_item_menu.h"
#include "services/ads/ad_network.h"
#include "services/store/store.h"
#include "tests/game/backend/core/backend_core_test_support.h"

namespace screentest {

using Gifts = std::vector<Gs2Data::GiftModel>;
using svc::store::StoreControl;

class ScreensTest : public bctest::BackendCoreTest {
 protected:
  void SetUp() override {
    ResetStore();
    svc::ads::AdControl::Reset();
    // A development build: its debug switch is on.
    DebugObject::_currentVersion = 0;
    DebugObject::_useDebug = true;
    ASSERT_NE(MakeManager(), nullptr);
    ASSERT_TRUE(LoginAndLoad());
    // A returning player: the second start reads his inventory (the starter skin) back.
    ASSERT_TRUE(Reread());
    ui_ = std::make_unique<engine::UiDriver>(*runtime_);
  }
  void TearDown() override {
    // The scene switch's registry outlives a test; its loads belong to this test's runtime.
    SceneLoadingManager::sceneLoadAssets.clear();
    if (AdManager* ads = AdManager::_instance.get()) engine::DestroyImmediate(ads->gameObject());
    AdManager::_instance = nullptr;
    ResetStore();
    svc::ads::AdControl::Reset();
    DebugObject::_currentVersion = -1;
    DebugObject::_useDebug = true;
  }
  // The game starts again and reads every record of the player from the service, as after a
  // change of the user data on the service's side.
  bool Reread() {
    control().SetUserDataVersion(++userDataVersion_);
    ResetStore();
    RestartGame();
    return LoginAndLoad();
  }
  static void ResetStore() {
    StoreControl::Reset();
    IAPManager::instance().Reset();
    GsMoney& money = GsMoney::instance();
    money.BuyFailure();
    money.isBuySucesss = false;
    money.buyGifts.clear();
  }

  // A screen's scene over what is loaded, given a few frames to start.
  void Open(const std::string& scene) {
    ASSERT_TRUE(engine::SceneManager::LoadScene(scene, engine::LoadSceneMode::Additive)) << scene;
    runtime_->RunFrames(3);
  }
  // A press through the event system, then a frame for what it starts.
  void Click(const std::string& path) {
    auto r = ui_->Click(path);
    ASSERT_TRUE(r.ok()) << path << ": " << r.error();
    runtime_->RunFrames(1);
  }
  bool Active(const std::string& path) const { return ui_->IsActive(path); }
  std::string Read(const std::string& path) const { return ui_->ReadRaw(path).value_or("<none>"); }
  // Frames go on until `done` holds (simulated seconds).
  bool Until(const std::function<bool()>& done, double seconds = 60.0) { return runtime_->RunUntil(done, seconds); }

  // ---- the home hub ----
  // The hub as the game enters it: its scene alone, the start-up run to its end.
  HomeMenu* GoHome() {
    EXPECT_TRUE(engine::SceneManager::LoadScene("_home"));
    EXPECT_TRUE(Until([] { return HomeMenu::instance() && HomeMenu::instance()->isReady; }, 60.0));
    PassWelcome();
    return HomeMenu::instance();
  }
  // The first visit's tutorial pages and the unread news, each closed as a player would.
  void PassWelcome() {
    const std::vector<std::string> closers = {"TutorialHome/TutorialDlg/Panel/Buttons/ok", "HomeScreen/MailNoteDlg/Panel/Buttons/ok",
                                              "HomeScreen/MailNoteDlg/Panel/Buttons/no"};
    auto shown = [this] { return ui_->Exists("TutorialHome") || Active("HomeScreen/MailNoteDlg"); };
    Until(shown, 10.0);
    for (int pressed = 0; shown(); ++pressed) {
      ASSERT_LT(pressed, 20) << "the welcome never ended";
      std::string next;
      ASSERT_TRUE(Until([&] {
        for (const auto& c : closers)
          if (ui_->IsInteractable(c)) next = c;
        return !next.empty() || !shown();
      }, 30.0));
      if (!next.empty()) Click(next);
      runtime_->RunFrames(2);
    }
  }

  // ---- the purchase dialog's scene ----
  static constexpr const char* kConfirm = "PurchaseDialog/ConfirmDialog";
  static constexpr const char* kGift = "PurchaseDialog/GiftDialog";
  static std::string ConfirmButton(const std::string& name) { return std::string(kConfirm) + "/Panel/Buttons/" + name; }
  static std::string GiftOk() { return std::string(kGift) + "/Panel/Buttons/ok"; }
  std::string ConfirmMessage() const { return Read(std::string(kConfirm) + "/Panel/Message"); }
  bool ConfirmShown() const { return Active(std::string(kConfirm) + "/Panel"); }
  // The confirmation's shown buttons, in their order.
  std::vector<std::string> ConfirmButtons() const {
    std::vector<std::string> out;
    engine::SceneObject* row = ui_->Find(std::string(kConfirm) + "/Panel/Buttons");
    if (!row) return out;
    for (int i = 0; i < row->transform()->childCount(); ++i) {
      engine::SceneObject* b = row->transform()->GetChild(i)->gameObject();
      if (b->activeSelf()) out.push_back(b->name());
    }
    return out;
  }
  // Presses "ok" on every gift popup until none is left (each offers "ok" after half a second).
  int AcceptGifts(double seconds = 10.0) {
    int shown = 0;
    while (Until([this] { return ui_->IsInteractable(GiftOk()); }, seconds)) {
      Click(GiftOk());
      ++shown;
      runtime_->RunFrames(2);
    }
    return shown;
  }

  // ---- the wallet and the offers ----
  static int Coins() { return UserGs2::instance()->coin.value(); }
  // The wallet as the service holds it (paid and free coins of the purchase slot).
  int ServiceCoins() {
    auto a = Raw("money", "getWallet", {{"namespaceName", "master"}, {"slot", GsShowcase::Slot}});
    return a.body["Item"].value("Paid", 0) + a.body["Item"].value("Free", 0);
  }
  static PriceObj* Offer(const std::string& showcase, const std::string& displayItemId) {
    GsShowcase::Showcase* s = GsShowcase::instance().GetShowcase(showcase);
    if (!s) return nullptr;
    for (const auto& p : s->priceItems)
      if (p->productInfo.displayItemId == displayItemId) return p.get();
    return nullptr;
  }
  // Coins bought in the store without any screen: 650 for the 600 pack.
  void BuyCoins(const std::string& pack = "coin_pack_600") {
    bool ok = false;
    std::function<void(bool, const Gifts&)> done = [&ok](bool success, const Gifts&) { ok = success; };
    ASSERT_TRUE(Run(m()->money->Buy(done, Offer("coin_shop", pack))));
    ASSERT_TRUE(ok);
  }
  // An advertisement manager with the rewarded slot the shop plays.
  AdManager* MakeAds() {
    auto* obj = engine::SceneObject::Create("AdManager");
    AdManager* ads = obj->AddComponent<AdManager>();
    AdManager::AdSetting reward;
    reward.key = "reward";
    reward.adUnitId_android = "unit/reward";
    reward.adType = AdManager::AdType::Reward;
    ads->adSettings = {reward};
    runtime_->RunUntil([ads] { return ads->isReady; }, 5.0);
    return ads;
  }
  static void ScriptAd(svc::ads::ShowOutcome show) {
    svc::ads::AdScript s;
    s.load = svc::ads::LoadOutcome::Loaded;
    s.show = show;
    s.showDurationMs = 3000;
    svc::ads::AdControl::QueueScript(svc::ads::AdFormat::Rewarded, s);
  }

  std::unique_ptr<engine::UiDriver> ui_;
  int userDataVersion_ = 1;
};

}  // namespace screentest
