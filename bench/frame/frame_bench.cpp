// One engine frame with 1,000 updating behaviours and 100 running routines.
#include <benchmark/benchmark.h>

#include "engine/core/engine.h"

namespace {

class Spinner : public engine::Behaviour {
 public:
  float angle = 0.0f;
  void Update() override { angle += engine::Time::deltaTime() * 90.0f; }
};

class Pulser : public engine::Behaviour {
 public:
  int beats = 0;
  engine::Routine Beat() {
    // The loop has no end, so the number of running routines stays constant throughout the
    // measurement. Waiting for the next frame hands control back after one beat; without it the
    // first frame would never finish.
    for (;;) {
      ++beats;
      co_await engine::NextFrame{};
    }
  }
};

void BM_Frame(benchmark::State& state) {
  engine::Runtime rt;
  const int behaviours = static_cast<int>(state.range(0));
  const int routines = static_cast<int>(state.range(1));
  for (int i = 0; i < behaviours; ++i) engine::SceneObject::Create("Spinner")->AddComponent<Spinner>();
  for (int i = 0; i < routines; ++i) {
    auto* p = engine::SceneObject::Create("Pulser")->AddComponent<Pulser>();
    p->StartRoutine(p->Beat());
  }
  rt.Step();  // Starts run in the first frame; measure steady frames
  for (auto _ : state) rt.Step();
  // One item is one frame, so the reported items per second read directly as frames per second.
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Frame)->Args({1000, 100})->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
