// 25 actors on the test stage: one player driven by the scripted pad, 24 computer players with the
// athletic graph and their navigation agents. One frame's cost as a fraction of a 60 Hz frame
// (16.7 ms), with the physics step reported apart from the rest (the actors' own logic, their
// animators and agents), side by side.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bench/measured_frames.h"
#include "bench/temp_folder.h"
#include "engine/core/object_api.h"
#include "engine/core/resources.h"
#include "engine/core/scene_manager.h"
#include "engine/input/scripted_input.h"
#include "engine/math/random.h"
#include "engine/platform/asset_delivery.h"
#include "engine/platform/data_folder.h"
#include "engine/time/runtime.h"
#include "game/actor/actor_controller.h"
#include "game/ingame/ingame_actor_manager.h"
#include "game/presentation/input_controls.h"
#include "game/presentation/input_manager.h"
#include "tests/game/actor/stage_navigation.h"

namespace {

ActorController* Spawn(const engine::Template& t, engine::Vector3 at, bool myself, const std::string& userId) {
  engine::SceneObject* o = engine::Instantiate(t, at, engine::Quaternion::identity());
  auto* actor = o->GetComponent<ActorController>();
  actor->isMyself = myself;
  actor->userId(userId);
  return actor;
}

void BM_ActorsFrame(benchmark::State& state) {
  // The actors' looks come through asset delivery, cached in a data folder of the bench's own.
  engine::DataFolder::SetPath(bench::TempFolder("bench_actors"));
  engine::AssetDelivery::Reset();
  engine::Runtime rt;
  if (engine::AssetDelivery::Initialize().Status() != engine::DeliveryStatus::Succeeded) {
    state.SkipWithError("asset delivery did not start");
    return;
  }
  engine::Random::InitState(11);
  if (!engine::SceneManager::LoadScene("test_stage") ||
      !engine::SceneManager::LoadScene("test_stage_game", engine::LoadSceneMode::Additive)) {
    state.SkipWithError("the test stage did not load");
    return;
  }
  actortest::DressTestStage();
  engine::SceneObject::Create("InputManager")->AddComponent<InputManager>();
  engine::SceneObject::Create("InputCtrlDefaults")->AddComponent<InputCtrlDefaults>();
  auto player = engine::Resources::LoadTemplate("actors/Player");
  auto cpu = engine::Resources::LoadTemplate("actors/ComputerPlayer");
  if (!player || !cpu) {
    state.SkipWithError("no actor templates");
    return;
  }
  std::vector<ActorController*> actors{Spawn(*player, {0, 0.05f, -4}, true, "")};
  for (int i = 0; i < 24; ++i)
    actors.push_back(Spawn(*cpu, {-9.0f + static_cast<float>(i % 8) * 2.5f, 0.05f, -12.0f + static_cast<float>(i / 8) * 2.5f}, false,
          "cpu-" + std::to_string(i)));
  rt.Step();
  if (auto* manager = IngameActorManager::instance()) manager->LoadSelfPlayer();
  engine::ScriptedInput::SetStick(engine::GamepadStick::Left, engine::Vector2(0.7f, 0.7f));
  rt.RunFor(3.0);  // everyone ready and under way
  int ready = 0;
  std::vector<engine::Vector3> before;
  for (ActorController* a : actors) {
    ready += a->isReady();
    before.push_back(a->transform()->position());
  }

  int turn = 0;
  const bench::FrameTimes t = bench::MeasureFrames(state, rt, [&] {
    if (++turn % 120 == 0)  // the player runs a square
      engine::ScriptedInput::SetStick(engine::GamepadStick::Left,
                                      (turn / 120) % 2 ? engine::Vector2(-0.7f, 0.7f) : engine::Vector2(0.7f, -0.7f));
  });
  engine::ScriptedInput::ReleaseAll();
  int moved = 0;
  for (std::size_t i = 0; i < actors.size(); ++i)
    moved += (actors[i]->transform()->position() - before[i]).magnitude() > 0.5f;
  state.counters["ready"] = ready;
  state.counters["moved"] = moved;
  bench::ReportFrameTimes(state, t);
  state.counters["actors_ms"] = (t.frame - t.physics) * 1e3;
  state.counters["actors"] = static_cast<double>(actors.size());
  engine::AssetDelivery::Reset();
  engine::DataFolder::ResetToDefault();
}
BENCHMARK(BM_ActorsFrame)->Unit(benchmark::kMillisecond)->Iterations(600);

}  // namespace

BENCHMARK_MAIN();
