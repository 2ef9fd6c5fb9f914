// Stage scripts: the async-operation wait passes through at once for an operation that is not
// running and waits for one that is; the tilting platform's ball goes home and hides when the
// attraction is switched off and shows where it was left when switched on again.
#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "game/core/async_operation_manager.h"
#include "game/ingame/stage_scripts.h"

namespace {

class StageScriptTest : public ::testing::Test {
 protected:
  engine::Runtime rt;
  engine::Behaviour* host = nullptr;
  AsyncOperationManager* operations = nullptr;

  void SetUp() override {
    operations = engine::SceneObject::Create("Operations")->AddComponent<AsyncOperationManager>();
    host = engine::SceneObject::Create("Graph")->AddComponent<waypooint>();
  }
  void TearDown() override { AsyncOperationManager::_instance = nullptr; }
  static engine::Routine Wait(double seconds) { co_await engine::Seconds{seconds}; }
};

TEST_F(StageScriptTest, AWaitForAnOperationThatIsNotRunningPassesThroughAtOnce) {
  bool passed = false;
  host->StartRoutine(WaitForAsyncOperationNode::Enter([&] { passed = true; }, "never-started"));
  EXPECT_TRUE(passed) << "in the same frame";
}

TEST_F(StageScriptTest, AWaitForARunningOperationEndsWhenTheOperationEnds) {
  const std::string id = operations->StartAsyncOperation(Wait(1.0), nullptr);
  bool passed = false;
  host->StartRoutine(WaitForAsyncOperationNode::Enter([&] { passed = true; }, id));
  rt.RunFor(0.5);
  EXPECT_FALSE(passed);
  rt.RunFor(0.7);
  EXPECT_TRUE(passed);
}

TEST_F(StageScriptTest, TheBallGoesHomeWhenTheAttractionStopsAndShowsWhereItWasLeft) {
  engine::SceneObject* ball = engine::SceneObject::Create("Ball");
  ball->transform()->position({1, 2, 3});
  auto* park = engine::SceneObject::Create("FriendPark")->AddComponent<friendParkScript>();
  park->ballObj = ball;
  rt.RunFrames(2);
  park->TurnOn();
  rt.RunFrames(2);
  ball->transform()->position({5, 0, 5});
  park->TurnOff();
  rt.RunFrames(2);
  EXPECT_FALSE(ball->activeSelf());
  EXPECT_EQ(ball->transform()->position(), engine::Vector3(1, 2, 3));
  park->TurnOn();
  rt.RunFrames(2);
  EXPECT_TRUE(ball->activeSelf());
  EXPECT_EQ(ball->transform()->position(), engine::Vector3(1, 2, 3));
}

TEST_F(StageScriptTest, AutorotateTurnsAboutItsOwnAxesAtItsSpeed) {
  auto* spin = engine::SceneObject::Create("Spin")->AddComponent<Autorotate>();
  spin->rotationSpeed = {0, 90, 0};
  rt.RunFor(1.0);
  EXPECT_NEAR(spin->transform()->eulerAngles().y, 90.0f, 2.0f);
}

}  // namespace
