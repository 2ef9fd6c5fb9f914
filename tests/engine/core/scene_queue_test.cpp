// The scene queue behind held loads: loads queued behind a held one are read meanwhile, a load
// not in place yet can be cancelled, scenes can come from JSON in memory, and the build list.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "test_components.h"

using namespace engine;
using coretest::FixtureContent;
using coretest::Trace;
using Strings = std::vector<std::string>;

namespace {

class SceneQueue : public ::testing::Test {
 protected:
  SceneQueue() {
    Trace().clear();
    Resources::SetContentRoot(FixtureContent());
  }
  ~SceneQueue() override { Resources::SetContentRoot({}); }
  Runtime rt;
};

TEST_F(SceneQueue, LoadsBehindAHeldOneAreReadButActivatedInOrder) {
  AsyncOperation first = SceneManager::LoadSceneAsync("beta", LoadSceneMode::Additive);
  first.allowSceneActivation(false);
  AsyncOperation second = SceneManager::LoadSceneAsync("gamma", LoadSceneMode::Additive);
  second.allowSceneActivation(false);
  rt.RunFrames(3);
  EXPECT_FLOAT_EQ(first.progress(), 0.9f);
  EXPECT_FLOAT_EQ(second.progress(), 0.9f);  // read while the first is held
  EXPECT_FALSE(second.isDone());
  EXPECT_TRUE(Trace().empty());

  second.allowSceneActivation(true);
  rt.RunFrames(2);
  EXPECT_FALSE(second.isDone());  // still behind the held first
  first.allowSceneActivation(true);
  rt.Step();
  EXPECT_TRUE(first.isDone());
  EXPECT_FALSE(second.isDone());  // a frame later, as a load read just then would be
  rt.Step();
  EXPECT_TRUE(second.isDone());
  EXPECT_EQ(SceneManager::GetSceneAt(1).name(), "beta");
  EXPECT_EQ(SceneManager::GetSceneAt(2).name(), "gamma");
}

TEST_F(SceneQueue, ABrokenSceneBehindAHeldOneFailsWithoutBlocking) {
  AsyncOperation held = SceneManager::LoadSceneAsync("beta", LoadSceneMode::Additive);
  held.allowSceneActivation(false);
  LogCapture log;
  AsyncOperation broken = SceneManager::LoadSceneAsync("nowhere", LoadSceneMode::Additive);
  rt.RunFrames(2);
  EXPECT_TRUE(broken.isDone());
  EXPECT_TRUE(broken.failed());
  EXPECT_FALSE(held.isDone());
}

TEST_F(SceneQueue, CancelDropsAHeldLoadAndFreesTheQueue) {
  AsyncOperation held = SceneManager::LoadSceneAsync("beta", LoadSceneMode::Single);
  held.allowSceneActivation(false);
  AsyncOperation next = SceneManager::LoadSceneAsync("gamma", LoadSceneMode::Single);
  int completed = 0;
  held.completed().Add([&](AsyncOperation) { ++completed; });
  rt.RunFrames(2);
  EXPECT_FLOAT_EQ(next.progress(), 0.9f);

  EXPECT_TRUE(held.Cancel());
  EXPECT_TRUE(held.isDone());
  EXPECT_TRUE(held.failed());
  EXPECT_EQ(held.error(), "cancelled");
  EXPECT_EQ(completed, 1);
  EXPECT_FALSE(held.Cancel());  // ended already
  rt.RunFrames(2);
  EXPECT_TRUE(next.isDone());
  EXPECT_FALSE(next.failed());
  EXPECT_EQ(SceneManager::GetActiveScene().name(), "gamma");
  EXPECT_FALSE(SceneManager::GetSceneByName("beta").IsValid());
  for (const auto& line : Trace()) EXPECT_EQ(line.find("BetaThing"), std::string::npos) << line;

  AsyncOperation unload = SceneManager::UnloadSceneAsync("gamma");
  EXPECT_FALSE(unload.Cancel());  // only loads can be cancelled
}

// A load still held when its Runtime ends (kept by a registry that outlives it) ends failed with
// nothing left to free: cancelling it under the next Runtime does nothing.
TEST(SceneQueueAcrossRuntimes, ALoadHeldPastItsRuntimeHasEndedThere) {
  Trace().clear();
  Resources::SetContentRoot(FixtureContent());
  AsyncOperation held;
  {
    Runtime first;
    held = SceneManager::LoadSceneAsync("beta", LoadSceneMode::Single);
    held.allowSceneActivation(false);
    first.RunFrames(2);
    ASSERT_FLOAT_EQ(held.progress(), 0.9f);
  }
  EXPECT_TRUE(held.isDone());
  EXPECT_TRUE(held.failed());
  Runtime second;
  AsyncOperation next = SceneManager::LoadSceneAsync("gamma", LoadSceneMode::Single);
  EXPECT_FALSE(held.Cancel());
  second.RunFrames(2);
  EXPECT_TRUE(next.isDone());
  EXPECT_FALSE(next.failed());
  Resources::SetContentRoot({});
}

TEST_F(SceneQueue, ScenesFromJsonInMemory) {
  Json scene = Json::parse(R"({"objects": [{"name": "FromMemory", "components": [{"type": "Recorder"}]}]})");
  AsyncOperation op = SceneManager::LoadSceneAsync("memory", scene, LoadSceneMode::Additive, "delivery:memory");
  op.allowSceneActivation(false);
  rt.RunFrames(2);
  EXPECT_FLOAT_EQ(op.progress(), 0.9f);
  EXPECT_EQ(FindObject("FromMemory"), nullptr);
  op.allowSceneActivation(true);
  rt.Step();
  ASSERT_TRUE(op.isDone());
  EXPECT_FALSE(op.failed());
  EXPECT_EQ(op.scene().name(), "memory");
  EXPECT_NE(FindObject("FromMemory"), nullptr);

  LogCapture log;
  AsyncOperation bad = SceneManager::LoadSceneAsync("bad", Json::parse(R"({"objects": [{"components": [{"type": "Nope"}]}]})"),
                                                    LoadSceneMode::Additive, "delivery:bad");
  rt.Step();
  EXPECT_TRUE(bad.failed());
  EXPECT_NE(bad.error().find("delivery:bad"), std::string::npos) << bad.error();
}

TEST_F(SceneQueue, BuildListNamesTheSceneFiles) {
  EXPECT_EQ(SceneManager::BuildScenePaths(),
            (Strings{"scenes/alpha.json", "scenes/beta.json", "scenes/broken.json", "scenes/gamma.json"}));
}

}  // namespace
