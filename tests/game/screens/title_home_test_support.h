#pragma once
// The screens' tests start the game at its title scene against the in-process backend (the
// backend fixture's service, clock and recorder) and play it through UiDriver as a person
// would: taps, typing, long presses, on the simulated clock. A second player acts on the same
// service directly (ServicesTest::MakeOtherPlayer).
#include <functional>
#include <string>

#include "../backend/services/services_test_support.h"
#include "engine/platform/application.h"
#include "engine/platform/asset_delivery.h"
#include "engine/render/screen.h"
#include "engine/ui/ui_driver.h"
#include "game/core/asset_reference_manager.h"
#include "game/core/debug_object.h"
#include "game/core/localization_service.h"
#include "game/playerdata/user_info.h"
#include "game/presentation/scene_loading_manager.h"
#include "game/screens/home/home_menu.h"
#include "game/screens/social/news_viewer.h"
#include "game/screens/title/title_menu.h"

namespace sctest {

using bctest::OtherPlayer;

class ScreensTest : public bctest::ServicesTest {
 protected:
  ScreensTest() : ui(*runtime_) {
    engine::Screen::SetResolution(1920, 1080);
    SceneLoadingManager::sceneLoadAssets.clear();
    engine::AssetDelivery::Reset();
    AssetReferenceManager::initalized = false;
    SetVersion("1.0.0");
    if (LocalizationService* l = LocalizationService::instance()) l->currentLanguage(LocalizationService::Language::English);
  }
  ~ScreensTest() override {
    // The scene switch's registry outlives a test; its loads belong to this test's runtime.
    SceneLoadingManager::sceneLoadAssets.clear();
    engine::AssetDelivery::Reset();
    AssetReferenceManager::initalized = false;
    SetVersion("1.0.0");
  }

  // The application version decides debug builds (first number 0).
  static void SetVersion(const char* version) {
    engine::Application::version(version);
    DebugObject::_currentVersion = -1;
  }

  bool Until(const std::function<bool()>& done, double seconds = 60.0) { return runtime_->RunUntil(done, seconds); }
  bool Active(const std::string& path) const { return ui.IsActive(path); }
  std::string Plain(const std::string& path) const { return ui.ReadPlain(path).value_or("<none>"); }

  // A tap a person makes once the widget shows; the frame after it runs.
  void Tap(const std::string& path) {
    ASSERT_TRUE(Until([&] { return ui.IsActive(path) && ui.IsInteractable(path); }, 30.0)) << path << " never showed";
    auto r = ui.Click(path);
    ASSERT_TRUE(r) << r.error();
    runtime_->RunFrames(1);
  }

  // ---- the title ----
  static constexpr const char* kMenu = "TitleScreen/menuRoot";
  static constexpr const char* kPlay = "TitleScreen/menuRoot/play";
  static std::string Dlg(const std::string& dialog) { return "TitleScreen/" + dialog; }
  static std::string DlgButton(const std::string& dialog, const std::string& button) {
    return "TitleScreen/" + dialog + "/Panel/Buttons/" + button;
  }
  static std::string DlgMessage(const std::string& dialog) { return "TitleScreen/" + dialog + "/Panel/Message"; }

  // Loads the title scene as the game's start does and waits for its menu.
  void StartTitle() {
    auto loaded = engine::SceneManager::LoadScene("_title");
    ASSERT_TRUE(loaded) << "the title scene did not load";
    ASSERT_TRUE(Until([&] { return TitleReady(); })) << "the title menu never showed";
  }
  // A restart of the game from the title (as after an error): the title runs afresh.
  void RestartAtTitle() {
    ASSERT_NE(m(), nullptr);
    m()->Restart(false);
    ASSERT_TRUE(Until([&] { return HomeMenu::instance() == nullptr && TitleReady(); })) << "the title never came back";
  }
  static bool TitleReady() {
    TitleMenu* t = engine::FindObjectOfType<TitleMenu>();
    return t && t->systemUI && t->systemUI->IsActive("menuRoot") && GsManager::instance();
  }
  bool HomeReady() const { return HomeMenu::instance() && HomeMenu::instance()->isReady; }

  // A first start through every gate: terms, name, download, finish, home.
  void FirstStartToHome(const std::string& name) {
    StartTitle();
    Tap(kPlay);
    Tap(DlgButton("RegalDlg", "agree"));
    ASSERT_TRUE(Until([&] { return Active("TitleScreen/InputDlg"); }));
    ASSERT_TRUE(ui.Type("TitleScreen/InputDlg/Panel/inputName", name));
    Tap(DlgButton("InputDlg", "confirm"));
    Tap(DlgButton("MessageDlg", "yes"));
    Tap("TitleScreen/finish");
    ASSERT_TRUE(Until([&] { return HomeReady(); })) << "the home hub never became ready";
    PassWelcome();
  }

  // A new player's first visit home: the tutorial's two pages, then the unread news.
  void PassWelcome() {
    Tap("TutorialHome/TutorialDlg/Panel/Buttons/ok");
    runtime_->RunFrames(2);
    Tap("TutorialHome/TutorialDlg/Panel/Buttons/ok");
    // The news shows when the schedule has one in period (its picture is looked for first).
    NewsViewer* news = HomeMenu::instance() ? HomeMenu::instance()->GetComponent<NewsViewer>() : nullptr;
    ASSERT_NE(news, nullptr);
    for (int shown = 0; shown < 10; ++shown) {
      ASSERT_TRUE(Until([&] { return Active("HomeScreen/MailNoteDlg") || !news->IsNews(); }));
      if (!Active("HomeScreen/MailNoteDlg")) break;
      runtime_->RunFrames(1);
      // A news mail with gifts offers "gift" and "no"; one without offers "ok".
      Tap(Active("HomeScreen/MailNoteDlg/Panel/Buttons/ok") ? "HomeScreen/MailNoteDlg/Panel/Buttons/ok"
                                                            : "HomeScreen/MailNoteDlg/Panel/Buttons/no");
      ASSERT_TRUE(Until([&] { return !Active("HomeScreen/MailNoteDlg") || !news->IsNews(); }));
      runtime_->RunFrames(2);
    }
    ASSERT_TRUE(Until([&] { return !Active("HomeScreen/MailNoteDlg") && !ui.Exists("TutorialHome"); }));
  }

  // The game's last log lines, for a failure's message.
  std::string LastLog(size_t lines = 60) const {
    std::string out;
    for (size_t i = log_.size() > lines ? log_.size() - lines : 0; i < log_.size(); ++i) out += log_[i] + "\n";
    return out;
  }

  engine::UiDriver ui;
};

}  // namespace sctest
