// The main job's whole road, as fast as possible: the autopilot from the title through every leg
// of the route back home, against the in-process backend and room service; its figure is
// simulated seconds per wall second. Then one point-match round of stage_athletic_castle with 15
// entries (the player on the scripted pad and 14 computer players of an offline room): one
// frame's cost as a fraction of a 60 Hz frame (16.7 ms). The road also prints its phases (one
// per scene load) with their frames, simulated and wall seconds and the physics step's share, so
// a slow phase shows where to look.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "apps/parkparty/road_autopilot.h"
#include "bench/round_frames.h"
#include "engine/core/log.h"
#include "engine/core/ref.h"
#include "engine/core/scene_manager.h"
#include "engine/input/scripted_input.h"
#include "engine/math/random.h"
#include "engine/platform/application.h"
#include "engine/physics/physics_system.h"
#include "engine/time/runtime.h"
#include "engine/time/time.h"
#include "game/backend/core/gs_backend_connection.h"
#include "game/ingame/ingame_lobby.h"
#include "game/ingame/ingame_manager.h"
#include "game/network/ingame_mode.h"
#include "game/ingame/match_autopilot.h"

namespace {

using Clock = std::chrono::steady_clock;

// The round benches' end, and the in-process backend's connection with it.
void TearDownGame() {
  bench::EndRound();
  GsBackendConnection::Reset();
}

// The road cut at each scene load: what each scene's stretch cost.
class RoadPhases {
 public:
  explicit RoadPhases(engine::Runtime& rt) : rt_(rt) {
    Begin("_title");
    sink_ = engine::Log::AddSink([this](const engine::LogEntry& e) {
      constexpr std::string_view kLoading = "Loading Scene (";
      if (e.text.rfind(kLoading, 0) != 0) return;
      std::string name = e.text.substr(kLoading.size());
      if (!name.empty() && name.back() == ')') name.pop_back();
      End();
      Begin(name);
    });
    system_ = rt_.AddSystem(engine::Phase::Physics, [this] {
      // The physics system is the current world's; a scene load may make a new one.
      if (engine::PhysicsSystem* ps = engine::PhysicsSystem::Get()) {
        const auto& t = ps->lastTiming();
        phases_.back().physics += t.sync + t.step + t.writeBack + t.deliver;
      }
    }, 1000, "bench road phases");
  }
  ~RoadPhases() {
    engine::Log::RemoveSink(sink_);
    rt_.RemoveSystem(system_);
  }
  RoadPhases(const RoadPhases&) = delete;
  RoadPhases& operator=(const RoadPhases&) = delete;

  void Print() {
    End();
    std::fprintf(stderr, "%-24s %7s %9s %8s %8s %9s\n", "road phase", "frames", "sim s", "wall s", "physics", "sim/wall");
    for (const Phase& p : phases_)
      std::fprintf(stderr, "%-24s %7lld %9.2f %8.3f %7.0f%% %9.1f\n", p.scene.c_str(), static_cast<long long>(p.frames), p.simulated,
                   p.wall, p.wall > 0 ? 100.0 * p.physics / p.wall : 0.0, p.wall > 0 ? p.simulated / p.wall : 0.0);
  }

 private:
  struct Phase {
    std::string scene;
    Clock::time_point wallStart;
    double simStart = 0, simulated = 0, wall = 0, physics = 0;
    int64_t frameStart = 0, frames = 0;
  };
  void Begin(std::string scene) {
    phases_.push_back({std::move(scene), Clock::now(), engine::Time::unscaledTimeAsDouble(), 0, 0, 0, engine::Time::frameCount(), 0});
  }
  void End() {
    Phase& p = phases_.back();
    p.simulated = engine::Time::unscaledTimeAsDouble() - p.simStart;
    p.wall = std::chrono::duration<double>(Clock::now() - p.wallStart).count();
    p.frames = engine::Time::frameCount() - p.frameStart;
  }

  engine::Runtime& rt_;
  std::vector<Phase> phases_;
  int sink_ = 0;
  engine::SystemId system_ = 0;
};

void BM_WholeRoad(benchmark::State& state) {
  for (auto _ : state) {
    bench::FreshDataFolder("bench_road");
    engine::Application::ResetState();
    engine::Random::InitState(1);
    engine::Runtime rt;
    if (!engine::SceneManager::LoadScene("_title")) {
      state.SkipWithError("the title did not load");
      return;
    }
    engine::Ref<parkparty::RoadAutopilot> pilot(parkparty::RoadAutopilot::Create(parkparty::RoadRoute::Road, "Bench"));
    RoadPhases phases(rt);
    const auto start = Clock::now();
    while (pilot && !pilot->isDone && engine::Time::unscaledTimeAsDouble() < pilot->routeLimitSeconds + 60.0) rt.Step();
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    const double simulated = engine::Time::unscaledTimeAsDouble();
    phases.Print();
    if (!pilot || !pilot->isDone || pilot->isStuck) {
      state.SkipWithError("the road did not end at home");
      return;
    }
    state.counters["simulated_s"] = simulated;
    state.counters["wall_s"] = wall;
    state.counters["sim_per_wall"] = simulated / wall;
    state.counters["legs_played"] = static_cast<double>(pilot->summary.legsPlayed.size());
    state.counters["legs_missed"] = static_cast<double>(pilot->summary.legsMissed.size());
    engine::DestroyImmediate(pilot->gameObject());
    rt.Quit();
    TearDownGame();
  }
}

void BM_PointMatchFrame(benchmark::State& state) {
  const int entries = static_cast<int>(state.range(0));
  bench::FreshDataFolder("bench_point_match");
  engine::Runtime rt;
  if (!bench::LoadRoundStage(state, "stage_athletic_castle", IngameMode::PointMatch, 11)) return;
  auto* lobby = IngameLobby::CreateOfflineRoom("player");
  IngameLobby::FillComputerPlayers(*lobby, entries);
  lobby->ResetRoundScores();
  lobby->SetDeadlineRank();
  // The player runs the course as the main job's stage autopilot does.
  engine::SceneObject::Create("MatchAutopilot")->AddComponent<MatchAutopilot>()->quitWhenDone = false;
  if (!rt.RunUntil([] { return IngameManager::instance() && IngameManager::instance()->isInterfaceReady; }, 60.0)) {
    state.SkipWithError("the round did not start");
    return;
  }
  rt.RunFor(1.0);

  bench::MeasureRoundFrames(state, rt);
  engine::ScriptedInput::ReleaseAll();
  state.counters["actors"] = bench::RosterActors();
  TearDownGame();
}
// The frame case first: the whole road leaves the process's room service and match state behind.
BENCHMARK(BM_PointMatchFrame)->ArgName("entries")->Arg(15)->Unit(benchmark::kMillisecond)->Iterations(600);
BENCHMARK(BM_WholeRoad)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
