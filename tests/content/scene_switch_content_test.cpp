// The game's own scene switch content: every scene key has its row and scene, the shipped loading
// template holds the fader, its animations, the transition fader and both preload hooks, and it
// switches to the test stage, revealing it through the stage's transition texture; with the
// game's libraries each switch logs its screen to the analytics.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/object_api.h"
#include "engine/core/scene_manager.h"
#include "engine/time/runtime.h"
#include "game/backend/services/firebase_manager.h"
#include "game/core/scene_name_record.h"
#include "game/core/scene_names.h"
#include "game/presentation/do_animation.h"
#include "game/presentation/scene_loader.h"
#include "game/presentation/scene_loading_manager.h"
#include "game/presentation/scene_loading_screen.h"
#include "game/presentation/ui_collection.h"
#include "game/presentation/ui_transition_effect.h"
#include "tests/game/core/game_core_test_support.h"

namespace {

using engine::LoadSceneMode;
using engine::SceneManager;
using Strings = std::vector<std::string>;

// Puts the process-wide state of scene switching back between tests.
void ResetSwitchState() {
  ::SceneObject::_sceneObject.reset();
  // Both containers are static, so entries left by one test would still be there for the next one
  // in the same process.
  SceneLoadingManager::sceneLoadAssets.clear();
  SceneLoadingScreen::loadingScreens.clear();
}

// The members are built before the constructor body runs, so the content root is set while the
// runtime already exists. Each test gets a new data folder and empty switch state on the way in,
// and the state is cleared again on the way out.
class SceneContent : public ::testing::Test {
 protected:
  SceneContent() {
    gamecoretest::FreshDataFolder();
    ResetSwitchState();
    engine::Resources::SetContentRoot(gamecoretest::ProjectRoot() / "content");
  }
  // A destructor body runs before the members are destroyed, so the static references are dropped
  // while the runtime is still alive.
  ~SceneContent() override { ResetSwitchState(); }
  // Declared before the runtime, and so destroyed after it.
  gamecoretest::DeviceReset reset_;
  engine::Runtime rt;
};

// Walks the enum itself, so a newly added scene key without a matching row fails here with its key
// printed.
TEST_F(SceneContent, EverySceneKeyHasARowAndTheTitleIsTheTitleScene) {
  for (const auto& [value, name] : engine::EnumNames<SceneNames>::items) {
    const std::string key = SceneLoader::SceneName(value);
    EXPECT_EQ(::SceneObject::FindName(key), name) << key;
  }
  // Two lookups in a row: the key gives a scene name, and that name must be a build scene.
  EXPECT_TRUE(SceneLoadingManager::SceneAsset::HasBuildScene(::SceneObject::FindName("title")));
  EXPECT_EQ(::SceneObject::FindName("test_stage"), "test_stage");
  // Asked for by scene name, not by key: the switch passes through this scene before it reaches
  // its target.
  EXPECT_TRUE(SceneLoadingManager::SceneAsset::HasBuildScene("dummy"));
}

TEST_F(SceneContent, TheLoadingTemplateSwitchesToTheTestStage) {
  SceneLoadingManager* m = SceneLoadingManager::instance();
  ASSERT_NE(m, nullptr);
  ASSERT_TRUE(m->fader);
  // The fader starts inactive, which is why the search for its animations below passes true to
  // include inactive objects.
  EXPECT_FALSE(m->fader->gameObject()->activeSelf());
  for (const char* member : {"contents", "progressSlider", "progressText"}) EXPECT_TRUE(m->fader->HasKey(member)) << member;
  Strings tags;
  for (auto* anim : m->fader->gameObject()->GetComponentsInChildren<DoAnimation>(true)) tags.push_back(anim->tag);
  // The whole list is compared, so a missing, an extra or a reordered animation fails.
  EXPECT_EQ(tags, (Strings{"fadeIn", "loaded", "fadeOut"}));
  ASSERT_TRUE(m->faderList);
  EXPECT_NE(m->faderList->Find<UICollection>("transitionFader"), nullptr);
  EXPECT_EQ(m->loadingScenePreloadList.size(), 2u);

  Strings loaded;
  // Added before the switch starts so that the first load is not missed.
  SceneManager::sceneLoaded().Add([&](engine::Scene s, LoadSceneMode) { loaded.push_back(s.name()); });
  SceneLoader::LoadSceneKey("test_stage");
  // The manager going away marks the end of the switch; ten seconds without that fails the test.
  ASSERT_TRUE(rt.RunUntil([] { return !SceneLoadingManager::hasInstance(); }, 10.0));
  EXPECT_EQ(loaded, (Strings{"dummy", "test_stage"}));
  EXPECT_EQ(SceneManager::GetActiveScene().name(), "test_stage");
  rt.RunFrames(2);
  EXPECT_EQ(engine::FindObjectOfType<SceneLoadingManager>(true), nullptr);  // gone with its switch
}

TEST_F(SceneContent, EverySwitchLogsItsScreenView) {
  FirebaseManager::isValid = true;
  Strings views;
  // The handler holds a reference to the local list, so its token is kept and the handler removed
  // before the list goes out of scope.
  auto token = FirebaseManager::onEventSent().Add([&](const std::string& name, const std::string& params) {
    if (name == "screen_view") views.push_back(params);
  });
  SceneLoader::LoadSceneKey("test_stage");
  // EXPECT and not ASSERT: a timeout must not leave the function before the handler is removed and
  // the static flag put back.
  EXPECT_TRUE(rt.RunUntil([] { return !SceneLoadingManager::hasInstance(); }, 10.0));
  FirebaseManager::onEventSent().Remove(token);
  FirebaseManager::isValid = false;
  // Exactly one entry: passing through "dummy" must not log a screen of its own.
  EXPECT_EQ(views, (Strings{"{\"screen_name\":\"test_stage\"}"}));
}

TEST_F(SceneContent, TheTransitionFaderRevealsTheStageThroughTheStagesTexture) {
  SceneLoadingManager::SetTransitionFader(false, "transition_coin");
  // Reads the stored pointer directly, so the call above must itself have brought the manager into
  // being.
  SceneLoadingManager* m = SceneLoadingManager::_instance.get();
  ASSERT_NE(m, nullptr);
  auto* effect = m->fader->GetComponent<UITransitionEffect>();
  ASSERT_NE(effect, nullptr);
  ASSERT_TRUE(effect->transitionTexture());
  EXPECT_EQ(effect->transitionTexture()->name(), "transition_coin");
  // Turns false once the effect is destroyed, which lets the polling below stop reading it in
  // time.
  engine::Ref<UITransitionEffect> alive(effect);
  // If the effect were never sampled, last would stay at -1 and pass its check, but shown would
  // stay at 0 and fail the check for 1.
  float shown = 0.0f, last = -1.0f;
  SceneLoader::LoadSceneKey("test_stage");
  ASSERT_TRUE(rt.RunUntil(
      [&] {
        // The wait condition doubles as a probe: it keeps the highest factor seen and the latest
        // one before the effect goes away.
        if (alive) {
          last = alive->effectFactor();
          shown = std::max(shown, last);
        }
        return !SceneLoadingManager::hasInstance();
      },
      10.0));
  EXPECT_EQ(SceneManager::GetActiveScene().name(), "test_stage");
  EXPECT_FLOAT_EQ(shown, 1.0f);  // the captured screen covered the switch
  EXPECT_LT(last, 0.05f);  // and was taken away to reveal the stage
}

}  // namespace
