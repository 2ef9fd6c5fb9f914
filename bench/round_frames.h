#pragma once
// The measured part of the round benches: one Runtime frame per benchmark iteration, with the
// frame's wall time and the physics step's share (sync, step, write-back) summed, then reported
// as counters: frame_ms, frame_of_16.7ms (of a 60 Hz frame) and physics_ms.
#include <benchmark/benchmark.h>

#include <chrono>

#include "engine/physics/physics_system.h"
#include "engine/time/runtime.h"

namespace bench {

inline void MeasureRoundFrames(benchmark::State& state, engine::Runtime& rt) {
  using Clock = std::chrono::steady_clock;
  double physics = 0.0;
  engine::PhysicsSystem* ps = engine::PhysicsSystem::Get();
  rt.AddSystem(engine::Phase::Physics, [&] {
    const auto& t = ps->lastTiming();
    physics += t.sync + t.step + t.writeBack;
  }, 1000, "bench physics timing");

  double frameTotal = 0.0, physicsTotal = 0.0;
  int64_t frames = 0;
  for (auto _ : state) {
    physics = 0.0;
    auto start = Clock::now();
    rt.Step();
    frameTotal += std::chrono::duration<double>(Clock::now() - start).count();
    physicsTotal += physics;
    ++frames;
  }
  const double frame = frameTotal / static_cast<double>(frames);
  state.counters["frame_ms"] = frame * 1e3;
  state.counters["frame_of_16.7ms"] = frame / (1.0 / 60.0);
  state.counters["physics_ms"] = physicsTotal / static_cast<double>(frames) * 1e3;
}

}  // namespace bench
