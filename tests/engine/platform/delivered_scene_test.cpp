// Scenes delivered as assets: held before activation, activated, unloaded with the asset given
// back, and the loads that cannot succeed (failed download, not a scene, a broken scene file,
// a release while held), on a fixed engine clock.
#include "engine/platform/delivered_scene.h"

#include <gtest/gtest.h>


#include "engine/core/log.h"
#include "engine/core/object_api.h"
#include "engine/time/runtime.h"
#include "temp_data_folder.h"
#include "tests/support/project_root.h"

namespace engine {
namespace {

std::filesystem::path FixtureDelivery() {
  return pptest::ProjectRoot() / "tests/fixtures/engine_platform/delivery";
}

// Points the static delivery service at the fixture content for each test. The runtime is a
// member, so it is built before SetUp and outlives TearDown, and delivery is reset while the
// engine still exists.
class DeliveredScenes : public testing::TempDataFolder {
 protected:
  void SetUp() override {
    TempDataFolder::SetUp();
    AssetDelivery::Reset();
    AssetDelivery::SetContentSource(FixtureDelivery());
    DeliveryOperation init = AssetDelivery::Initialize();
    // A fatal failure here makes gtest skip the test body, so no test runs against a service that
    // did not start.
    ASSERT_EQ(init.Status(), DeliveryStatus::Succeeded) << init.error();
  }
  void TearDown() override {
    AssetDelivery::Reset();
    AssetDelivery::SetContentSource({});
    TempDataFolder::TearDown();
  }
  Runtime rt;
};

TEST_F(DeliveredScenes, HeldUntilActivatedThenUnloadedWithTheAssetGivenBack) {
  SceneManager::CreateScene("Base");
  // The last argument, false, holds the scene: the load finishes, but the scene's objects appear
  // only after ActivateAsync.
  DeliveredSceneHandle park = DeliveredScene::LoadSceneAsync("Scenes/Park", LoadSceneMode::Additive, false);
  EXPECT_FALSE(park.IsDone());
  EXPECT_LT(park.PercentComplete(), 1.0f);
  rt.RunFrames(3);
  ASSERT_EQ(park.Status(), DeliveryStatus::Succeeded) << park.error();
  EXPECT_FLOAT_EQ(park.PercentComplete(), 1.0f);
  EXPECT_EQ(park.address(), "Scenes/Park");
  EXPECT_FALSE(park.isActivated());
  EXPECT_FALSE(park.scene().IsValid());
  EXPECT_EQ(FindObject("ParkGate"), nullptr);
  // The held scene already counts as one reference to its asset, although no scene or object
  // exists yet.
  EXPECT_EQ(AssetDelivery::ReferenceCount("Scenes/Park"), 1);
  EXPECT_FALSE(DeliveredScene::UnloadSceneAsync(park));  // not in place yet

  AsyncOperation activation = park.ActivateAsync();
  ASSERT_TRUE(activation);
  // Activation is carried out by the frame loop, so one step is needed before the scene and its
  // objects can be found.
  rt.Step();
  EXPECT_TRUE(activation.isDone());
  EXPECT_TRUE(park.isActivated());
  EXPECT_EQ(park.scene().name(), "Scenes/Park");
  EXPECT_NE(FindObject("ParkGate/Sign"), nullptr);

  // A successful unload invalidates the handle and gives the reference back at once, while the
  // objects are looked for again only after the next step.
  EXPECT_TRUE(DeliveredScene::UnloadSceneAsync(park));
  EXPECT_FALSE(park.IsValid());
  EXPECT_EQ(AssetDelivery::ReferenceCount("Scenes/Park"), 0);
  rt.Step();
  EXPECT_EQ(FindObject("ParkGate"), nullptr);
  EXPECT_FALSE(SceneManager::GetSceneByName("Scenes/Park").IsValid());
  EXPECT_FALSE(DeliveredScene::UnloadSceneAsync(park));  // released
}

TEST_F(DeliveredScenes, ActivateOnLoadSucceedsOnceInPlace) {
  // Loaded by a key other than its address, yet the scene ends up named "Scenes/Park". With no
  // third argument the load activates itself, so done here also means in place.
  DeliveredSceneHandle park = DeliveredScene::LoadSceneAsync("guid-park", LoadSceneMode::Single);
  ASSERT_TRUE(rt.RunUntil([&] { return park.IsDone(); }, 1.0));
  EXPECT_EQ(park.Status(), DeliveryStatus::Succeeded);
  EXPECT_TRUE(park.isActivated());
  EXPECT_EQ(SceneManager::GetActiveScene().name(), "Scenes/Park");
}

TEST_F(DeliveredScenes, LoadsThatCannotSucceedFail) {
  struct Case {
    const char* key;
    bool injectFailure;
    const char* errorPart;
  };
  const Case cases[] = {
      {"Scenes/Nowhere", false, "unknown asset"},
      {"Text/Note", false, "not a scene"},
      {"Scenes/Broken", false, "NoSuchComponent"},
      {"Scenes/Park", true, "request failed"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    AssetDelivery::ClearDependencyCache("").Status();
    // Has to be set before the load starts, as it is that load's request which must fail.
    if (c.injectFailure) AssetDelivery::InjectFailures(1);
    LogCapture log;
    DeliveredSceneHandle h = DeliveredScene::LoadSceneAsync(c.key, LoadSceneMode::Additive, false);
    // A failed load still counts as done, so code that waits on IsDone does not hang; Status tells
    // the outcomes apart.
    ASSERT_TRUE(rt.RunUntil([&] { return h.IsDone(); }, 1.0));
    EXPECT_EQ(h.Status(), DeliveryStatus::Failed);
    EXPECT_NE(h.error().find(c.errorPart), std::string::npos) << h.error();
    EXPECT_FALSE(h.ActivateAsync());
    // The count is taken while the failed handle is still alive, so a failure must let go of its
    // asset without waiting for Release.
    EXPECT_EQ(AssetDelivery::loadedAssetCount(), 0);
  }
}

TEST_F(DeliveredScenes, ReleasingAHeldSceneDropsItAndFreesTheQueue) {
  SceneManager::CreateScene("Base");
  DeliveredSceneHandle park = DeliveredScene::LoadSceneAsync("Scenes/Park", LoadSceneMode::Single, false);
  ASSERT_TRUE(rt.RunUntil([&] { return park.IsDone(); }, 1.0));
  // Scene loads run in order, so this one cannot finish until the held scene ahead of it is
  // activated or released.
  AsyncOperation next = SceneManager::LoadSceneAsync(
      "after", nlohmann::ordered_json::parse(R"({"objects": [{"name": "After"}]})"), LoadSceneMode::Additive, "test:after");
  rt.RunFrames(2);
  EXPECT_FALSE(next.isDone());  // behind the held scene
  park.Release();
  EXPECT_EQ(AssetDelivery::ReferenceCount("Scenes/Park"), 0);
  rt.RunFrames(2);
  EXPECT_TRUE(next.isDone());
  EXPECT_EQ(FindObject("ParkGate"), nullptr);
  EXPECT_NE(FindObject("After"), nullptr);
  // The dropped load was in Single mode, yet Base is still there: other scenes are not unloaded
  // for a scene that never gets activated.
  EXPECT_TRUE(SceneManager::GetSceneByName("Base").IsValid());
}

}  // namespace
}  // namespace engine
