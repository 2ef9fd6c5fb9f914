// A PointMatch round with 15 entries (the player on the scripted pad and 14 computer players of
// an offline room, spawned by the match flow) on an Athletic stage: one frame's cost as a fraction
// of a 60 Hz frame (16.7 ms), and the time the spawn (room, stage, actors and their looks) takes.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>

#include "bench/round_frames.h"
#include "engine/core/scene_manager.h"
#include "engine/core/scene_object.h"
#include "engine/input/scripted_input.h"
#include "engine/math/random.h"
#include "engine/platform/asset_delivery.h"
#include "engine/platform/data_folder.h"
#include "engine/time/runtime.h"
#include "game/ingame/ingame_actor_manager.h"
#include "game/ingame/ingame_lobby.h"
#include "game/ingame/ingame_manager.h"
#include "game/ingame/ingame_mode.h"
#include "game/playerdata/save_data.h"
#include "game/playerdata/user_gs2.h"
#include "game/playerdata/user_manager.h"
#include "game/presentation/input_controls.h"
#include "game/presentation/input_manager.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kEntries = 15;

void BM_PointMatchFrame(benchmark::State& state) {
  const auto data = std::filesystem::temp_directory_path() / "bench_match_round";
  std::filesystem::remove_all(data);
  engine::DataFolder::SetPath(data);
  engine::AssetDelivery::Reset();
  engine::Runtime rt;
  if (engine::AssetDelivery::Initialize().Status() != engine::DeliveryStatus::Succeeded) {
    state.SkipWithError("asset delivery did not start");
    return;
  }
  engine::Random::InitState(7);
  UserManager::instance()->gs2()->account.UserId = "player";
  IngameConfig::gameMode = IngameMode::PointMatch;
  const auto spawnStart = Clock::now();
  if (!engine::SceneManager::LoadScene("stage_athletic_coaster")) {
    state.SkipWithError("the stage did not load");
    return;
  }
  engine::SceneObject::Create("InputManager")->AddComponent<InputManager>();
  engine::SceneObject::Create("InputCtrlDefaults")->AddComponent<InputCtrlDefaults>();
  auto* lobby = IngameLobby::CreateOfflineRoom("player");
  IngameLobby::FillComputerPlayers(*lobby, kEntries);
  lobby->ResetRoundScores();
  lobby->SetDeadlineRank();
  if (!rt.RunUntil([] { return IngameManager::instance() && IngameManager::instance()->isReady(); }, 60.0)) {
    state.SkipWithError("the round did not start");
    return;
  }
  const double spawn = std::chrono::duration<double>(Clock::now() - spawnStart).count();
  engine::ScriptedInput::SetStick(engine::GamepadStick::Left, engine::Vector2(0.0f, 1.0f));
  rt.RunFor(2.0);

  bench::MeasureRoundFrames(state, rt);
  engine::ScriptedInput::ReleaseAll();
  int actors = 0;
  if (IngameActorManager* roster = IngameActorManager::instance())
    for (const auto& a : roster->entryPlayers) actors += static_cast<bool>(a);
  state.counters["actors"] = actors;
  state.counters["spawn_s"] = spawn;
  UserManager::Destroy();
  SaveData::Destroy();
  engine::AssetDelivery::Reset();
  engine::DataFolder::ResetToDefault();
}
BENCHMARK(BM_PointMatchFrame)->Unit(benchmark::kMillisecond)->Iterations(600);

}  // namespace

BENCHMARK_MAIN();
