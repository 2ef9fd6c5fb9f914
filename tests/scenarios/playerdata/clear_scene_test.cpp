// The scene after a cleared stage: a challenge run goes on to the stage selection while it is
// live and ends at its victory stand; other modes switch nothing.
#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "engine/core/scene_manager.h"
#include "game/core/scene_name_record.h"
#include "game/presentation/scene_loader.h"
#include "game/presentation/scene_loading_manager.h"
#include "tests/game/playerdata/playerdata_test_support.h"

namespace {

struct ClearCase {
  const char* name;
  IngameMode mode;
  bool isLive;
  const char* scene;  // nullptr: no switch
};

class ClearScene : public pdtest::PlayerDataTest, public ::testing::WithParamInterface<ClearCase> {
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

TEST_P(ClearScene, AChallengeRunGoesToTheStageSelectionOrItsVictoryStand) {
  const ClearCase& c = GetParam();
  UserPlayStatus status;
  status.currentGameMode = c.mode;
  status.challengePlayData.isLive = c.isLive;
  engine::LogCapture log;
  status.GotoClearScene();
  if (!c.scene) {
    EXPECT_FALSE(SceneLoadingManager::hasInstance());
    return;
  }
  ASSERT_TRUE(SceneLoadingManager::hasInstance());
  // The switch lets the scene in whole, with its screen; the screen keeps the loading cover
  // until the backend is ready, which this test has none of.
  const std::string scene = c.scene;
  auto letIn = [&scene] {
    const SceneLoadingManager::SceneAssetPtr asset = SceneLoadingManager::GetSceneAssset(scene);
    return asset && asset->IsDone && engine::SceneManager::GetActiveScene().name() == scene;
  };
  ASSERT_TRUE(runtime_->RunUntil(letIn, 10.0)) << log.Dump();
  EXPECT_FALSE(SceneLoadingManager::GetSceneAssset(scene)->IsFailed) << log.Dump();
  EXPECT_TRUE(log.Contains("Loading Scene (" + scene + ")")) << log.Dump();
}
INSTANTIATE_TEST_SUITE_P(Runs, ClearScene,
                         ::testing::Values(ClearCase{"LiveChallenge", IngameMode::Challenge, true, "_stageSelectMenu"},
                                           ClearCase{"EndedChallenge", IngameMode::Challenge, false, "_victoryStandChallenge"},
                                           ClearCase{"Single", IngameMode::Single, true, nullptr},
                                           ClearCase{"NoMode", IngameMode::None, false, nullptr}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
