// A Survive stage (stage_survive_sweeper) with 25 actors in its round: the player on the scripted
// pad and 24 computer players of an offline room, spawned by the match flow, with the stage's
// gimmicks running (the sweeper bar turning and speeding up on its timer, the swinging hammers,
// each a body of the physics world) and, in the second case, the same stage with every gimmick
// switched off. One frame's cost as a fraction of a 60 Hz frame (16.7 ms), side by side.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bench/round_frames.h"
#include "engine/core/object_api.h"
#include "engine/core/resources.h"
#include "engine/core/scene_manager.h"
#include "engine/input/scripted_input.h"
#include "engine/math/random.h"
#include "engine/platform/asset_delivery.h"
#include "engine/platform/data_folder.h"
#include "engine/time/runtime.h"
#include "game/actor/actor_controller.h"
#include "game/ingame/gimmicks/base_object.h"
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

void BM_SurviveFrame(benchmark::State& state) {
  const bool withGimmicks = state.range(0) != 0;
  const auto data = std::filesystem::temp_directory_path() / "bench_gimmicks";
  std::filesystem::remove_all(data);
  engine::DataFolder::SetPath(data);
  engine::AssetDelivery::Reset();
  engine::Runtime rt;
  if (engine::AssetDelivery::Initialize().Status() != engine::DeliveryStatus::Succeeded) {
    state.SkipWithError("asset delivery did not start");
    return;
  }
  engine::Random::InitState(11);
  UserManager::instance()->gs2()->account.UserId = "player";
  IngameConfig::gameMode = IngameMode::BattleMatch;
  if (!engine::SceneManager::LoadScene("stage_survive_sweeper")) {
    state.SkipWithError("the stage did not load");
    return;
  }
  if (!withGimmicks)
    for (IngameObject::BaseObject* g : engine::FindObjectsOfType<IngameObject::BaseObject>()) g->gameObject()->SetActive(false);
  engine::SceneObject::Create("InputManager")->AddComponent<InputManager>();
  engine::SceneObject::Create("InputCtrlDefaults")->AddComponent<InputCtrlDefaults>();
  // The offline room of the player and 24 computer players; the match flow spawns them.
  IngameLobby::FillComputerPlayers(*IngameLobby::CreateOfflineRoom("player"), 25);
  if (!rt.RunUntil([] { return IngameManager::instance() && IngameManager::instance()->isReady(); }, 60.0)) {
    state.SkipWithError("the round did not start");
    return;
  }
  engine::ScriptedInput::SetStick(engine::GamepadStick::Left, engine::Vector2(0.3f, 0.3f));
  rt.RunFor(2.0);

  bench::MeasureRoundFrames(state, rt);
  engine::ScriptedInput::ReleaseAll();
  int actors = 0, alive = 0;
  if (IngameActorManager* roster = IngameActorManager::instance())
    for (const auto& a : roster->entryPlayers) {
      actors += static_cast<bool>(a);
      alive += a && a->isAlive();
    }
  state.counters["actors"] = actors;
  state.counters["alive"] = alive;
  state.counters["gimmicks"] = static_cast<double>(engine::FindObjectsOfType<IngameObject::BaseObject>().size());
  UserManager::Destroy();
  SaveData::Destroy();
  engine::AssetDelivery::Reset();
  engine::DataFolder::ResetToDefault();
}
BENCHMARK(BM_SurviveFrame)->ArgName("gimmicks")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(600);

}  // namespace

BENCHMARK_MAIN();
