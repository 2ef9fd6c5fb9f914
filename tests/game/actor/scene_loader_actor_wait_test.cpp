// The loading screen's actor hook: online, a switch waits with tearing the old scenes down until
// the character shown on the loading screen is ready; offline, or with the character hidden, it
// does not wait. On a fixture loading template with the hook and its character
// (tests/fixtures/actor_loading_screen).
#include <gtest/gtest.h>

#include "engine/core/object_api.h"
#include "engine/core/resources.h"
#include "engine/core/scene_manager.h"
#include "engine/platform/reachability.h"
#include "engine/time/runtime.h"
#include "game/actor/actor_controller.h"
#include "game/actor/scene_loader_actor_wait.h"
#include "game/presentation/scene_loader.h"
#include "game/presentation/scene_loading_manager.h"
#include "tests/support/project_root.h"
#include "tests/support/test_folders.h"

namespace {

using engine::SceneManager;

class LoadingScreenActor : public ::testing::Test {
 protected:
  LoadingScreenActor() {
    pptest::FreshDataFolder("game_actor_loading");
    engine::Resources::SetContentRoot(pptest::ProjectRoot() / "tests/fixtures/actor_loading_screen/content");
    SceneManager::CreateScene("Start");
  }
  ~LoadingScreenActor() override {
    SceneLoadingManager::sceneLoadAssets.clear();
    engine::Reachability::Reset();
    engine::Resources::SetContentRoot({});
  }
  static std::string ActiveScene() { return SceneManager::GetActiveScene().name(); }

  engine::Runtime rt;
};

TEST_F(LoadingScreenActor, TheHookWaitsOnlineForAnActiveActorToBeReady) {
  auto* obj = engine::SceneObject::Create("Hooks");
  auto* hook = obj->AddComponent<SceneLoaderActorWait>();
  EXPECT_FALSE(hook->OnLoadingScenePreload());  // no actor
  auto* actor = engine::SceneObject::Create("Actor")->AddComponent<ActorController>();
  hook->targetActor = actor;
  EXPECT_TRUE(hook->OnLoadingScenePreload());
  engine::Reachability::Set(engine::NetworkReachability::NotReachable);
  EXPECT_FALSE(hook->OnLoadingScenePreload());  // offline it never waits
  engine::Reachability::Set(engine::NetworkReachability::ReachableViaLocalAreaNetwork);
  actor->gameObject()->SetActive(false);
  EXPECT_FALSE(hook->OnLoadingScenePreload());
  actor->gameObject()->SetActive(true);
  actor->isReady(true);
  EXPECT_FALSE(hook->OnLoadingScenePreload());
}

TEST_F(LoadingScreenActor, ASwitchWaitsForTheLoadingScreensActorBeforeTearingDown) {
  SceneLoadingManager* m = SceneLoadingManager::instance();
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->loadingScenePreloadList.size(), 1u);
  auto* hook = dynamic_cast<SceneLoaderActorWait*>(m->loadingScenePreloadList[0].get());
  ASSERT_NE(hook, nullptr);
  ASSERT_TRUE(hook->targetActor);
  hook->targetActor->gameObject()->SetActive(true);
  const std::string before = ActiveScene();
  SceneLoader::LoadScene("menu");
  rt.RunFor(3.0);
  EXPECT_TRUE(m->deletingFlag());
  EXPECT_EQ(ActiveScene(), before);
  hook->targetActor->isReady(true);
  ASSERT_TRUE(rt.RunUntil([] { return !SceneLoadingManager::hasInstance(); }, 10.0));
  EXPECT_EQ(ActiveScene(), "menu");
}

}  // namespace
