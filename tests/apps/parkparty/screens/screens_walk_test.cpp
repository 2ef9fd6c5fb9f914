// The screens as a new player meets them: from the home hub, through the buttons alone
// (UiDriver, as a player taps), every interactable button of the hub leads somewhere (a scene,
// an overlay, a dialog or a logged hand-over) and every screen and overlay scene of the game is
// reached. The target links exactly the binary's set (parkparty_link_set), so a screen whose
// library the binary lacks is a screen this walk cannot open.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/core/scene.h"
#include "engine/core/scene_manager.h"
#include "engine/time/time.h"
#include "engine/ui/button.h"
#include "game/actor/actor_controller.h"
#include "game/ingame/ingame_manager.h"
#include "game/network/ingame_mode.h"
#include "game/talk/staff_consoles.h"
#include "game/presentation/message_dialog.h"
#include "tests/game/screens/title_home_test_support.h"
#include "tests/support/project_root.h"

namespace sctest {
namespace {

namespace fs = std::filesystem;

// Screen scenes a walk from the home hub does not reach, each with where it is reached instead.
const std::map<std::string, std::string> kReachedElsewhere = {
    {"_stageSelectMenu", "the stage roulette between a match's rounds: RoadTest plays the match through it"},
    {"_victoryStandPoint", "after a point match's last round: RoadTest"},
    {"_victoryStandBattle", "after a battle match's last round: the match screens' tests"},
    {"_victoryStandChallenge", "after a challenge's last stage: the match screens' tests"},
    {"_victoryStandSingle", "after a single-play level: RoadTest plays one"},
    {"_singleResultMenu", "over a single-play level's result: RoadTest plays one"},
    {"_ingame_pause", "a stage's pause from its action pad: TheSinglePauseShowsTheLevelDialog below"},
    {"_purchaseDialog", "from a price in the coin store, the shops and the collection menus: the shop tests"},
};

class ScreensWalkTest : public ScreensTest {
 protected:
  void SetUp() override {
    ScreensTest::SetUp();
    loadedToken_ = engine::SceneManager::sceneLoaded().Add(
        [this](engine::Scene scene, engine::LoadSceneMode) { reached_.insert(scene.name()); });
  }
  void TearDown() override {
    engine::SceneManager::sceneLoaded().Remove(loadedToken_);
    ScreensTest::TearDown();
  }

  static std::set<std::string> LoadedScenes() {
    std::set<std::string> out;
    for (int i = 0; i < engine::SceneManager::sceneCount(); ++i) out.insert(engine::SceneManager::GetSceneAt(i).name());
    return out;
  }
  // The screen and overlay scenes: content/scenes' underscored files that are no stage.
  static std::vector<std::string> ScreenScenes() {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(pptest::ProjectRoot() / "content/scenes")) {
      const std::string name = e.path().stem().string();
      if (name.rfind('_', 0) == 0 && name.rfind("_stage_", 0) != 0) out.push_back(name);
    }
    std::sort(out.begin(), out.end());
    return out;
  }
  // Every object under `root` that is active in the hierarchy, by path.
  std::set<std::string> ActiveUnder(const std::string& root) const {
    std::set<std::string> out;
    engine::SceneObject* top = ui.Find(root);
    if (!top) return out;
    std::vector<engine::Transform*> stack{top->transform()};
    while (!stack.empty()) {
      engine::Transform* t = stack.back();
      stack.pop_back();
      if (!t->gameObject()->activeInHierarchy()) continue;
      out.insert(engine::UiDriver::PathOf(t->gameObject()));
      for (engine::Transform* child : t->children()) stack.push_back(child);
    }
    return out;
  }
  // The way out a player takes: the shortest path among the buttons under `root` named so.
  std::string WayOut(const std::string& root) const {
    std::string best;
    for (const std::string& path : ui.InteractableButtons(root)) {
      const std::string last = path.substr(path.rfind('/') + 1);
      for (const char* out : {"back", "close", "cancel", "no", "ok", "modeBack", "accessBack"})
        if (last == out && (best.empty() || path.size() < best.size())) best = path;
    }
    return best;
  }
  std::string RootOf(const std::string& scene) const {
    engine::Scene s = engine::SceneManager::GetSceneByName(scene);
    std::vector<engine::SceneObject*> roots = s.IsValid() ? s.GetRootGameObjects() : std::vector<engine::SceneObject*>{};
    for (engine::SceneObject* r : roots)
      if (r->activeInHierarchy() && !ui.InteractableButtons(engine::UiDriver::PathOf(r)).empty())
        return engine::UiDriver::PathOf(r);
    return roots.empty() ? std::string() : engine::UiDriver::PathOf(roots.front());
  }

  // Taps a hub button and says where it led ("" when nowhere), then comes back to the hub the
  // way a player would: the overlay's or screen's back, the dialog's cancel.
  std::string FollowHubButton(const std::string& path) {
    const std::set<std::string> scenes = LoadedScenes();
    const std::set<std::string> active = ActiveUnder("HomeScreen");
    const size_t logged = log_.size();
    if (!ui.IsActive(path) || !ui.IsInteractable(path)) return "not tappable any more";
    if (auto tapped = ui.Click(path); !tapped) {
      ADD_FAILURE() << "a player cannot tap it: " << tapped.error();
      return "";
    }
    std::string led;
    Until(
        [&] {
          // The switch passes through the empty "dummy" scene on its way.
          for (const std::string& s : LoadedScenes())
            if (!scenes.count(s) && s != "_home" && s != "dummy") led = "scene " + s;
          if (!led.empty()) return true;
          if (!HomeMenu::instance()) return false;  // the hub's scene is being switched away
          // A dialog, else the outermost newly shown object that offers buttons (a menu).
          std::string menu;
          for (const std::string& p : ActiveUnder("HomeScreen")) {
            if (active.count(p)) continue;
            if (ui.Find(p)->GetComponent<MessageDialog>()) led = "dialog " + p;
            if (!ui.InteractableButtons(p).empty() && (menu.empty() || p.size() < menu.size())) menu = p;
          }
          if (led.empty() && !menu.empty()) led = "menu " + menu;
          if (!led.empty()) return true;
          for (size_t i = logged; i < log_.size(); ++i)
            if (log_[i].find("Application.OpenURL >") != std::string::npos) led = "link " + log_[i];
          return !led.empty();
        },
        15.0);
    runtime_->RunFrames(10);
    if (led.empty()) {
      std::string shown;
      for (const std::string& p : ActiveUnder("HomeScreen"))
        if (!active.count(p)) shown += " " + p;
      std::printf("walk > %s showed:%s\n", path.c_str(), shown.c_str());
    }
    if (led.rfind("scene ", 0) == 0) {
      const std::string scene = led.substr(6);
      const bool overlay = HomeMenu::instance() != nullptr;
      Until([&] { return !WayOut(RootOf(scene)).empty(); }, 30.0);
      WaitSettled();
      const std::string out = WayOut(RootOf(scene));
      EXPECT_FALSE(out.empty()) << scene << " shows no way back";
      if (!out.empty()) {
        Tap(out);
        if (overlay) {
          EXPECT_TRUE(Until([&] { return !LoadedScenes().count(scene); }, 30.0)) << scene << " stayed after " << out;
        } else {
          EXPECT_TRUE(Until([&] { return HomeReady(); }, 60.0)) << "no way home from " << scene;
        }
      }
    } else if (led.rfind("dialog ", 0) == 0 || led.rfind("menu ", 0) == 0) {
      const std::string opened = led.substr(led.find(' ') + 1);
      const std::string out = WayOut(opened);
      EXPECT_FALSE(out.empty()) << opened << " shows no way back";
      if (!out.empty()) Tap(out);
      Until([&] { return !ui.IsActive(opened); }, 10.0);
    }
    runtime_->RunFrames(5);
    return led;
  }

  // A screen takes taps once the switch has uncovered it and it has set itself up.
  void WaitSettled() {
    Until([] { return !SceneLoadingManager::isLoading(); }, 60.0);
    runtime_->RunFrames(30);
  }

  // From the hub's mode menu into one mode, as "play" offers it.
  void ChooseMode(const std::string& mode) {
    Tap("HomeScreen/play");
    const std::string toggle = "HomeScreen/selects/GameModeSelect/modeMenu/Content/" + mode;
    ASSERT_TRUE(Until([&] { return ui.IsActive(toggle) && ui.IsInteractable(toggle); }, 10.0)) << toggle;
    ASSERT_TRUE(ui.Click(toggle)) << toggle;
    runtime_->RunFrames(1);
  }

  std::set<std::string> reached_;
  engine::EventToken loadedToken_{};
};

TEST_F(ScreensWalkTest, EveryHubButtonLeadsSomewhereAndEveryScreenIsReached) {
  FirstStartToHome("Mika");
  runtime_->RunFrames(30);
  const std::vector<std::string> buttons = ui.InteractableButtons("HomeScreen");
  ASSERT_FALSE(buttons.empty());
  std::vector<std::string> nowhere;
  for (const std::string& button : buttons) {
    SCOPED_TRACE(button);
    ASSERT_TRUE(Until([&] { return HomeReady(); }, 60.0)) << "the hub never came back before " << button;
    const std::string led = FollowHubButton(button);
    std::printf("walk > %s -> %s\n", button.c_str(), led.empty() ? "nowhere" : led.c_str());
    // A button the hub has switched off since the walk began (the access point's, once the
    // room checks hold a room manager) is no longer the player's to tap.
    if (led.empty()) nowhere.push_back(button);
  }
  std::string list;
  for (const std::string& b : nowhere) list += "\n  " + b;
  EXPECT_TRUE(nowhere.empty()) << "hub buttons that lead nowhere:" << list;

  // The modes "play" offers: the level list and the matching room have their backs, the park
  // is the last stop.
  for (const char* mode : {"single", "point"}) {
    SCOPED_TRACE(mode);
    ASSERT_TRUE(Until([&] { return HomeReady(); }, 60.0))
        << "not home but at " << engine::SceneManager::GetActiveScene().name() << "\n" << LastLog(30);
    ChooseMode(mode);
    ASSERT_TRUE(Until([&] { return !HomeMenu::instance(); }, 30.0)) << mode << " never left the hub";
    ASSERT_TRUE(Until([&] { return !WayOut(RootOf(engine::SceneManager::GetActiveScene().name())).empty(); }, 60.0));
    WaitSettled();
    const std::string back = WayOut(RootOf(engine::SceneManager::GetActiveScene().name()));
    std::printf("walk > %s -> scene %s, back by %s\n", mode, engine::SceneManager::GetActiveScene().name().c_str(),
                back.c_str());
    Tap(back);
  }
  ASSERT_TRUE(Until([&] { return HomeReady(); }, 60.0));
  Tap("HomeScreen/interface/park");
  Tap("HomeScreen/MessageDialog/Panel/Buttons/one");
  ASSERT_TRUE(Until([&] { return reached_.count("_park_001") && reached_.count("_ingame_mainFrame"); }, 60.0));

  std::vector<std::string> missed;
  for (const std::string& scene : ScreenScenes())
    if (!reached_.count(scene) && !kReachedElsewhere.count(scene)) missed.push_back(scene);
  std::string missing;
  for (const std::string& s : missed) missing += "\n  " + s;
  EXPECT_TRUE(missed.empty()) << "screens no button of the walk reached:" << missing;
}

// The first interactable button anywhere whose name is `name`; "" when none shows.
std::string ButtonNamed(const engine::UiDriver& ui, const std::string& name) {
  for (const std::string& path : ui.InteractableButtons())
    if (path.size() > name.size() && path.compare(path.size() - name.size() - 1, std::string::npos, "/" + name) == 0)
      return path;
  return "";
}

TEST_F(ScreensWalkTest, AMissionsPlayGoesWhereItsCounterGrows) {
  // The overlay's "play" reaches the hub that the game wires to it: a point match's task opens
  // the matching room in that mode, the roulette's task the roulette over the hub.
  FirstStartToHome("Mika");
  Tap("HomeScreen/interface/mission");
  const std::string row = "missionMenu/dailyPage/content/";
  Tap(row + "daily_roulette/buttons/play");
  ASSERT_TRUE(Until([&] { return LoadedScenes().count("_rouletteMenu") && !LoadedScenes().count("_missionMenu"); }, 30.0))
      << LastLog();
  EXPECT_TRUE(HomeReady()) << "the roulette opens over the hub";
  WaitSettled();
  Tap(WayOut(RootOf("_rouletteMenu")));
  ASSERT_TRUE(Until([&] { return !LoadedScenes().count("_rouletteMenu"); }, 30.0));

  Tap("HomeScreen/interface/mission");
  Tap(row + "daily_point_match/buttons/play");
  ASSERT_TRUE(Until([&] { return engine::SceneManager::GetActiveScene().name() == "_matchMenu"; }, 60.0)) << LastLog();
  EXPECT_EQ(IngameConfig::gameMode, IngameMode::PointMatch);
}

TEST_F(ScreensWalkTest, TheSinglePauseShowsTheLevelDialog) {
  // A single-play level paused from its action pad shows the level dialog in its pause frame,
  // whose back closes the pause.
  FirstStartToHome("Mika");
  ChooseMode("single");
  ASSERT_TRUE(Until([&] { return !ButtonNamed(ui, "level1").empty(); }, 60.0)) << LastLog();
  runtime_->RunFrames(30);
  Tap(ButtonNamed(ui, "level1"));
  const std::string play = "SingleSelectMenu/levelDlg/Panel/buttons/play";
  ASSERT_TRUE(Until([&] { return ui.IsActive(play) && ui.IsInteractable(play); }, 30.0));
  runtime_->RunFrames(30);
  Tap(play);
  ASSERT_TRUE(Until([&] { return !ButtonNamed(ui, "pause").empty(); }, 120.0)) << "no pause on the level's pad\n"
                                                                               << LastLog();
  runtime_->RunFrames(60);
  Tap(ButtonNamed(ui, "pause"));
  const std::string dlg = "IngamePause/PlayLevelDlg";
  ASSERT_TRUE(Until([&] { return ui.IsActive(dlg + "/Panel/buttons/retry"); }, 30.0)) << LastLog();
  EXPECT_TRUE(ui.IsActive(dlg + "/Panel/buttons/retire"));
  EXPECT_FALSE(ui.IsActive(dlg + "/Panel/buttons/play"));
  EXPECT_FALSE(ui.IsActive("IngamePause/PauseDialog/Panel")) << "the match modes' pause dialog stays away";
  EXPECT_EQ(engine::Time::timeScale(), 0.0f);
  Tap(WayOut(dlg));
  EXPECT_TRUE(Until([&] { return !LoadedScenes().count("_ingame_pause"); }, 10.0));
  EXPECT_EQ(engine::Time::timeScale(), 1.0f);
}

TEST_F(ScreensWalkTest, TheParkShopkeeperOpensTheToyShop) {
  // In the park, next to the shopkeeper: the access button, then the conversation's "shop",
  // shows the toy shop; its own "close" hides it again.
  FirstStartToHome("Mika");
  Tap("HomeScreen/interface/park");
  Tap("HomeScreen/MessageDialog/Panel/Buttons/one");
  ASSERT_TRUE(Until([&] {
    return IngameManager::instance() && IngameManager::instance()->isReady() && ActorController::instance() &&
           engine::FindObjectOfType<OpenShopConsole>();
  }, 120.0)) << LastLog();
  WaitSettled();
  OpenShopConsole* shop = engine::FindObjectOfType<OpenShopConsole>();
  // Walked up to him (the route's walking is the autopilot's; here the player stands there).
  ActorController::instance()->SetPosition(shop->transform(), engine::Vector3(0.0f, 0.0f, 1.0f), false);
  auto access = [&] {
    for (const std::string& path : ui.InteractableButtons())
      if (path.find("/access/") != std::string::npos) return path;
    return std::string();
  };
  ASSERT_TRUE(Until([&] { return !access().empty(); }, 10.0)) << "no access button beside the shopkeeper";
  Tap(access());
  ASSERT_TRUE(Until([&] { return !ButtonNamed(ui, "shop").empty(); }, 10.0)) << "the conversation offers no shop";
  Tap(ButtonNamed(ui, "shop"));
  ASSERT_TRUE(Until([&] { return ui.IsActive("IngameCanvas/ShopMenuDlg"); }, 5.0)) << LastLog();
  EXPECT_FALSE(ui.InteractableButtons("IngameCanvas/ShopMenuDlg").empty()) << "the shop lists nothing to buy";
  Tap("IngameCanvas/ShopMenuDlg/Panel/close");
  EXPECT_TRUE(Until([&] { return !ui.IsActive("IngameCanvas/ShopMenuDlg"); }, 5.0));
}

}  // namespace
}  // namespace sctest
