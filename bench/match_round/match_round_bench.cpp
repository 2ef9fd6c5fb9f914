// A PointMatch round with 15 entries (the player on the scripted pad and 14 computer players of
// an offline room, spawned by the match flow) on an Athletic stage: one frame's cost as a fraction
// of a 60 Hz frame (16.7 ms), and the time the spawn (room, stage, actors and their looks) takes.
#include <benchmark/benchmark.h>

#include <chrono>

#include "bench/round_frames.h"
#include "engine/input/scripted_input.h"
#include "game/ingame/ingame_lobby.h"

namespace {

constexpr int kEntries = 15;

void BM_PointMatchFrame(benchmark::State& state) {
  bench::FreshDataFolder("bench_match_round");
  engine::Runtime rt;
  const auto spawnStart = std::chrono::steady_clock::now();
  if (!bench::LoadRoundStage(state, "stage_athletic_coaster", IngameMode::PointMatch, 7)) return;
  auto* lobby = IngameLobby::CreateOfflineRoom("player");
  IngameLobby::FillComputerPlayers(*lobby, kEntries);
  // As the stage choice would before each round.
  lobby->ResetRoundScores();
  lobby->SetDeadlineRank();
  if (!bench::RunUntilRoundReady(state, rt)) return;
  const double spawn = std::chrono::duration<double>(std::chrono::steady_clock::now() - spawnStart).count();
  engine::ScriptedInput::SetStick(engine::GamepadStick::Left, engine::Vector2(0.0f, 1.0f));
  rt.RunFor(2.0);

  bench::MeasureRoundFrames(state, rt);
  engine::ScriptedInput::ReleaseAll();
  state.counters["actors"] = bench::RosterActors();
  state.counters["spawn_s"] = spawn;
  bench::EndRound();
}
BENCHMARK(BM_PointMatchFrame)->Unit(benchmark::kMillisecond)->Iterations(600);

}  // namespace

BENCHMARK_MAIN();
