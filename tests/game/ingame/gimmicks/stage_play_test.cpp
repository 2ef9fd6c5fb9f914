// The gimmick stages played by computer players from the start to the end: each stage scene with
// its roster, baked navigation mesh and gimmicks, the player and five computer players on the
// spawn points and the start gate opened. On the courses a computer player reaches the goal, on
// the survival stages computer players are still on the floor after the round's time, and on the
// coin stages they collect coins.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/object_api.h"
#include "engine/core/resources.h"
#include "engine/core/scene_manager.h"
#include "engine/input/input.h"
#include "engine/math/random.h"
#include "engine/platform/asset_delivery.h"
#include "engine/platform/data_folder.h"
#include "engine/time/runtime.h"
#include "game/actor/actor_controller.h"
#include "game/ingame/gimmicks/base_object.h"
#include "game/ingame/gimmicks/coin_object.h"
#include "game/ingame/ingame_actor_manager.h"
#include "game/presentation/input_controls.h"
#include "game/presentation/input_manager.h"
#include "game/presentation/ui_collection.h"

namespace gimmicktest {
namespace {

class StagePlay : public ::testing::Test {
 protected:
  engine::Runtime rt;
  std::vector<ActorController*> computers;

  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The name of a parameterized test ends in its index, such as "/0", so each stage gets its own
    // folder. Removing it first keeps data of an earlier run from leaking into this one.
    data_ = std::filesystem::path(::testing::TempDir()) / ("gimmick_stage_" + std::string(info->name()));
    std::filesystem::remove_all(data_);
    engine::DataFolder::SetPath(data_);
    engine::AssetDelivery::Reset();
    // The data folder is set and the delivery reset before this call, so that it starts from an
    // empty state in the test's own folder.
    ASSERT_EQ(engine::AssetDelivery::Initialize().Status(), engine::DeliveryStatus::Succeeded);
    // A fixed seed makes the random draws start from the same state in each test.
    engine::Random::InitState(3);
  }
  // Scripted input, asset delivery and the data folder are global and outlive the fixture, so each
  // is put back before the next test.
  void TearDown() override {
    engine::ScriptedInput::ReleaseAll();
    engine::AssetDelivery::Reset();
    engine::DataFolder::ResetToDefault();
  }

  // The stage with its actors, at the moment the round starts (the start gate opens).
  void Play(const std::string& scene, int computerPlayers = 5) {
    // The scene is loaded before anything else because the roster and its spawn points, used
    // below, come with it. The ASSERT macros can only return from a void function, so Play leaves
    // its result in the computers member.
    ASSERT_TRUE(engine::SceneManager::LoadScene(scene)) << scene;
    engine::SceneObject::Create("InputManager")->AddComponent<InputManager>();
    engine::SceneObject::Create("InputCtrlDefaults")->AddComponent<InputCtrlDefaults>();
    IngameActorManager* roster = IngameActorManager::instance();
    ASSERT_NE(roster, nullptr);
    // Point 0 belongs to the player and points 1 to computerPlayers to the others, so the default
    // of five computer players needs six points.
    ASSERT_GE(roster->spawnPoints.size(), static_cast<size_t>(computerPlayers + 1)) << "a spawn point per entry";
    auto player = engine::Resources::LoadTemplate("actors/Player");
    auto cpu = engine::Resources::LoadTemplate("actors/ComputerPlayer");
    ASSERT_TRUE(player && cpu);
    Spawn(*player, roster->spawnPoints[0].get(), true, "player");
    for (int i = 1; i <= computerPlayers; ++i)
      computers.push_back(Spawn(*cpu, roster->spawnPoints[i].get(), false, "cpu-" + std::to_string(i)));
    // Lets the new actors run one frame before the roster looks up the player's own one.
    rt.Step();
    roster->LoadSelfPlayer();
    // The round is held back until each computer player is ready; otherwise the gate could open
    // while some cannot move yet. The wait fails after 10 s.
    ASSERT_TRUE(rt.RunUntil([this] {
      for (ActorController* a : computers)
        if (!a->isReady()) return false;
      return true;
    }, 10.0));
    // Switching the collection's objects off opens the gate. A stage without a "start" collection
    // simply has nothing to open.
    if (UICollection* gate = UICollection::FindCollection("start")) gate->SetActiveObjects(false);
    EXPECT_FALSE(engine::FindObjectsOfType<IngameObject::BaseObject>().empty()) << "the stage has its gimmicks";
  }

 private:
  // Sets who the actor is directly after creating it, before the runtime takes its next step. Play
  // marks just one actor as its own.
  static ActorController* Spawn(const engine::Template& t, engine::Transform* at, bool myself, const std::string& userId) {
    engine::SceneObject* o = engine::Instantiate(t, at->position(), at->rotation());
    auto* actor = o->GetComponent<ActorController>();
    actor->isMyself = myself;
    actor->userId(userId);
    return actor;
  }
  std::filesystem::path data_;
};

class CourseStagePlay : public StagePlay, public ::testing::WithParamInterface<const char*> {};

TEST_P(CourseStagePlay, AComputerPlayerReachesTheGoal) {
  Play(GetParam());
  // The first computer player to finish ends the wait; the others may still be on the course. The
  // limit is 150 s from the opening of the gate.
  ASSERT_TRUE(rt.RunUntil([this] {
    for (ActorController* a : computers)
      if (a->isFinished) return true;
    return false;
  }, 150.0));
}
INSTANTIATE_TEST_SUITE_P(Stages, CourseStagePlay, ::testing::Values("stage_athletic_coaster", "stage_athletic_hills"));

class SurviveStagePlay : public StagePlay, public ::testing::WithParamInterface<const char*> {};

TEST_P(SurviveStagePlay, ComputerPlayersAreStillStandingAfterTheRound) {
  Play(GetParam());
  rt.RunFor(60.0);
  int standing = 0;
  // Each true condition adds 1. The height check leaves out an actor that has dropped off the
  // floor but still counts as alive.
  for (ActorController* a : computers) standing += a->isAlive() && a->transform()->position().y > -1.0f;
  EXPECT_GT(standing, 0);
}
INSTANTIATE_TEST_SUITE_P(Stages, SurviveStagePlay, ::testing::Values("stage_survive_sweeper", "stage_survive_tiles"));

class CoinStagePlay : public StagePlay, public ::testing::WithParamInterface<const char*> {
 protected:
  // Builds the failure text: where each computer player stands, what it holds and how many coins
  // are left. It is streamed into the assertion, so it runs only when the wait fails and shows the
  // state at the timeout.
  std::string Report() const {
    std::string out;
    for (ActorController* a : computers)
      out += a->userId() + " " + a->transform()->position().ToString() + " coins " + std::to_string(a->coinCount) + "; ";
    return out + std::to_string(IngameObject::CoinObject::activeCoins().size()) + " coins left";
  }
};

TEST_P(CoinStagePlay, ComputerPlayersCollectCoins) {
  Play(GetParam());
  // A stage without coins fails here at once instead of after the whole 90 s wait.
  ASSERT_FALSE(IngameObject::CoinObject::activeCoins().empty());
  ASSERT_TRUE(rt.RunUntil([this] {
    // The coins of all computer players are added up, so one with three coins passes just as three
    // with one each.
    int coins = 0;
    for (ActorController* a : computers) coins += a->coinCount;
    return coins >= 3;
  }, 90.0)) << Report();
}
INSTANTIATE_TEST_SUITE_P(Stages, CoinStagePlay, ::testing::Values("stage_coin_plaza", "stage_coin_pier", "stage_coin_sky"));

}  // namespace
}  // namespace gimmicktest
