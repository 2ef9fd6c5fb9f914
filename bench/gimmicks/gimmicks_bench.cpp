// A Survive stage (stage_survive_sweeper) with 25 actors in its round: the player on the scripted
// pad and 24 computer players of an offline room, spawned by the match flow, with the stage's
// gimmicks running (the sweeper bar turning and speeding up on its timer, the swinging hammers,
// each a body of the physics world) and, in the second case, the same stage with every gimmick
// switched off. One frame's cost as a fraction of a 60 Hz frame (16.7 ms), side by side.
#include <benchmark/benchmark.h>

#include "bench/round_frames.h"
#include "engine/core/object_api.h"
#include "engine/input/scripted_input.h"
#include "engine/time/runtime.h"
#include "game/actor/actor_controller.h"
#include "game/actor/base_object.h"
#include "game/ingame/ingame_actor_manager.h"
#include "game/ingame/ingame_lobby.h"
#include "game/network/ingame_mode.h"

namespace {

void BM_SurviveFrame(benchmark::State& state) {
  const bool withGimmicks = state.range(0) != 0;
  bench::FreshDataFolder("bench_gimmicks");
  engine::Runtime rt;
  if (!bench::LoadRoundStage(state, "stage_survive_sweeper", IngameMode::BattleMatch, 11)) return;
  if (!withGimmicks)
    for (IngameObject::BaseObject* g : engine::FindObjectsOfType<IngameObject::BaseObject>()) g->gameObject()->SetActive(false);
  // The offline room of the player and 24 computer players; the match flow spawns them.
  IngameLobby::FillComputerPlayers(*IngameLobby::CreateOfflineRoom("player"), 25);
  if (!bench::RunUntilRoundReady(state, rt)) return;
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
  bench::EndRound();
}
BENCHMARK(BM_SurviveFrame)->ArgName("gimmicks")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(600);

}  // namespace

BENCHMARK_MAIN();
