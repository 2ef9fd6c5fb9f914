// The scene after a cleared stage: a challenge run goes on to the stage selection while it is
// live and ends at its victory stand; other modes switch nothing.
#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "game/core/scene_name_record.h"
#include "game/presentation/scene_loader.h"
#include "game/presentation/scene_loading_manager.h"
#include "tests/game/playerdata/playerdata_test_support.h"

namespace {

class ClearScene : public pdtest::PlayerDataTest {
 protected:
  ClearScene() {
    ::SceneObject::_sceneObject.reset();
    SceneLoadingManager::sceneLoadAssets.clear();
  }
  ~ClearScene() override {
    ::SceneObject::_sceneObject.reset();
    SceneLoadingManager::sceneLoadAssets.clear();
  }
};

TEST_F(ClearScene, AChallengeRunGoesToTheStageSelectionOrItsVictoryStand) {
  struct Case {
    IngameMode mode;
    bool isLive;
    const char* scene;  // nullptr: no switch
  };
  const Case cases[] = {
      {IngameMode::Challenge, true, "_stageSelectMenu"},
      {IngameMode::Challenge, false, "_victoryStandChallenge"},
      {IngameMode::Single, true, nullptr},
      {IngameMode::None, false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    UserPlayStatus status;
    status.currentGameMode = c.mode;
    status.challengePlayData.isLive = c.isLive;
    engine::LogCapture log;
    status.GotoClearScene();
    if (!c.scene) {
      EXPECT_FALSE(SceneLoadingManager::hasInstance());
      continue;
    }
    ASSERT_TRUE(SceneLoadingManager::hasInstance());
    ASSERT_TRUE(runtime_->RunUntil([] { return !SceneLoadingManager::hasInstance(); }, 10.0));
    EXPECT_TRUE(log.Contains(std::string("Loading Scene (") + c.scene + ")")) << log.Dump();
  }
}

}  // namespace
