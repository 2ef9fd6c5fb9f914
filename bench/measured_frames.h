#pragma once
// The frame benches' measured frames: one Runtime frame per benchmark iteration, timed whole and
// for the physics step's own part (its sync, step and write-back over the frame's fixed steps),
// reported as counters: frame_ms, frame_of_16.7ms (of a 60 Hz frame) and physics_ms.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <functional>

#include "engine/physics/physics_system.h"
#include "engine/time/runtime.h"

namespace bench {

// Mean seconds per measured frame.
struct FrameTimes {
  double frame = 0.0;
  double physics = 0.0;
};

// `beforeEachFrame` (outside the timed part) steers the frame's input, if the bench has any.
inline FrameTimes MeasureFrames(benchmark::State& state, engine::Runtime& rt,
                                const std::function<void()>& beforeEachFrame = {}) {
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
    if (beforeEachFrame) beforeEachFrame();
    physics = 0.0;
    auto start = Clock::now();
    rt.Step();
    frameTotal += std::chrono::duration<double>(Clock::now() - start).count();
    physicsTotal += physics;
    ++frames;
  }
  return {frameTotal / static_cast<double>(frames), physicsTotal / static_cast<double>(frames)};
}

inline void ReportFrameTimes(benchmark::State& state, const FrameTimes& t) {
  state.counters["frame_ms"] = t.frame * 1e3;
  state.counters["frame_of_16.7ms"] = t.frame / (1.0 / 60.0);
  state.counters["physics_ms"] = t.physics * 1e3;
}

}  // namespace bench
