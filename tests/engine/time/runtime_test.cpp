// Runtime: frame counting, time, fixed steps, systems and services.
#include <gtest/gtest.h>

#include "engine/core/engine.h"

using namespace engine;
using Strings = std::vector<std::string>;

namespace {

TEST(RuntimeTest, RunForAdvancesSimulatedTime) {
  Runtime rt;
  rt.RunFor(1.0);
  // One second at the default frame of 1/60 s.
  EXPECT_EQ(Time::frameCount(), 60);
  EXPECT_NEAR(Time::timeAsDouble(), 1.0, 1e-9);
}

}  // namespace

namespace {

class Stepper : public Behaviour {
 public:
  int fixed = 0, updates = 0;
  std::vector<float> deltas;
  void FixedUpdate() override {
    ++fixed;
    // Inside a fixed step deltaTime reads as the step length, 0.02, and not the frame length; the
    // test checks the first stored value.
    deltas.push_back(Time::deltaTime());
  }
  void Update() override { ++updates; }
};

TEST(RuntimeTest, FixedStepsFollowScaledTime) {
  Runtime rt;
  auto* s = SceneObject::Create("S")->AddComponent<Stepper>();
  rt.RunFor(1.0);
  EXPECT_EQ(s->updates, 60);
  // One scaled second divided by steps of 0.02 s.
  EXPECT_EQ(s->fixed, 50);
  EXPECT_FLOAT_EQ(s->deltas.front(), 0.02f);
  EXPECT_NEAR(Time::fixedTime(), 1.0f, 1e-5f);
  EXPECT_FLOAT_EQ(Time::deltaTime(), 1.0f / 60.0f);

  Time::timeScale(0.0f);
  // With the scale at zero, frames and Update go on, so updates rises from 60 to 120, while scaled
  // time and fixed steps stand still.
  rt.RunFor(1.0);
  EXPECT_EQ(s->fixed, 50);
  EXPECT_EQ(s->updates, 120);
  EXPECT_FLOAT_EQ(Time::deltaTime(), 0.0f);
  EXPECT_FLOAT_EQ(Time::unscaledDeltaTime(), 1.0f / 60.0f);
  EXPECT_NEAR(Time::time(), 1.0f, 1e-5f);
  EXPECT_NEAR(Time::unscaledTime(), 2.0f, 1e-5f);
  EXPECT_NEAR(Time::realtimeSinceStartup(), 2.0f, 1e-5f);

  Time::timeScale(2.0f);
  rt.RunFor(1.0);
  // At double speed one real second covers two scaled ones, or 100 steps on top of the earlier 50.
  EXPECT_EQ(s->fixed, 150);
  EXPECT_NEAR(Time::time(), 3.0f, 1e-4f);
}

TEST(RuntimeTest, FrameDeltaIsConfigurable) {
  // The first option is the frame length, so one second takes ten frames.
  Runtime rt(Runtime::Options{0.1, false});
  rt.RunFor(1.0);
  EXPECT_EQ(Time::frameCount(), 10);
  rt.frameDelta(0.5);
  rt.RunFrames(2);
  EXPECT_NEAR(Time::unscaledTimeAsDouble(), 2.0, 1e-9);
  // Each half-second frame adds its full length to unscaled time but only 1/3 s to scaled time, so
  // two of them add 2/3.
  EXPECT_NEAR(Time::timeAsDouble(), 1.0 + 2.0 / 3.0, 1e-9);  // scaled frames are capped at maximumDeltaTime
}

TEST(RuntimeTest, RunUntilReportsWhetherThePredicateHeld) {
  Runtime rt;
  // Stops at the first frame where the predicate holds; the second argument limits the simulated
  // seconds.
  EXPECT_TRUE(rt.RunUntil([] { return Time::frameCount() >= 10; }, 5.0));
  EXPECT_EQ(Time::frameCount(), 10);
  EXPECT_FALSE(rt.RunUntil([] { return false; }, 30.0));  // 30 simulated seconds: milliseconds here
  // A predicate that stays false uses up the limit: 30 s at 60 frames per second is 1800 frames.
  EXPECT_EQ(Time::frameCount(), 10 + 1800);
}

TEST(RuntimeTest, SystemsRunInTheirPhaseAndOrder) {
  Runtime rt;
  Strings trace;
  class Logger : public Behaviour {
   public:
    Strings* t = nullptr;
    void Update() override { t->push_back("Update"); }
    void LateUpdate() override { t->push_back("LateUpdate"); }
    void FixedUpdate() override { t->push_back("FixedUpdate"); }
  };
  SceneObject::Create("L")->AddComponent<Logger>()->t = &trace;
  rt.AddSystem(Phase::EndOfFrame, [&] { trace.push_back("end"); });
  rt.AddSystem(Phase::Physics, [&] { trace.push_back("physics"); });
  rt.AddSystem(Phase::FixedUpdate, [&] { trace.push_back("fixed-system"); });
  rt.AddSystem(Phase::AfterRoutines, [&] { trace.push_back("animation"); });
  // Lower order numbers run first whatever the order of adding: -10 is added after 10 yet runs
  // before it. Both come after the behaviours' own Update.
  SystemId late = rt.AddSystem(Phase::Update, [&] { trace.push_back("update-late"); }, 10);
  rt.AddSystem(Phase::Update, [&] { trace.push_back("update-early"); }, -10);
  // Declared ahead of the call because the lambda captures it by reference and reads the id only
  // when it runs, after the assignment.
  SystemId self = 0;
  self = rt.AddSystem(Phase::FrameStart, [&] {
    trace.push_back("start");
    rt.RemoveSystem(self);  // removing itself while running is fine
  });
  rt.RunFrames(2);
  // "start" appears once, as that system removed itself in frame 1. Frame 1 is too short for a
  // fixed step, so the fixed group, behaviours first and physics last, opens frame 2.
  EXPECT_EQ(trace, (Strings{"start", "Update", "update-early", "update-late", "animation", "LateUpdate", "end",
                            "FixedUpdate", "fixed-system", "physics", "Update", "update-early", "update-late",
                            "animation", "LateUpdate", "end"}));
  rt.RemoveSystem(late);
  trace.clear();
  rt.Step();
  EXPECT_EQ(std::count(trace.begin(), trace.end(), "update-late"), 0);
}

struct PhysicsWorldStub {
  int steps = 0;
  // Static, so the count can still be read after the instance is gone.
  static int destroyed;
  ~PhysicsWorldStub() { ++destroyed; }
};
int PhysicsWorldStub::destroyed = 0;

TEST(RuntimeTest, ServicesLiveAsLongAsTheRuntime) {
  {
    Runtime rt;
    // FindService only looks and does not create, so it gives null until Service has been called.
    EXPECT_EQ(rt.FindService<PhysicsWorldStub>(), nullptr);
    rt.Service<PhysicsWorldStub>().steps = 3;
    // Reading back 3 proves that the second request returns the same instance.
    EXPECT_EQ(Runtime::current()->Service<PhysicsWorldStub>().steps, 3);
  }
  EXPECT_EQ(PhysicsWorldStub::destroyed, 1);
  EXPECT_EQ(Runtime::current(), nullptr);
  // With no Runtime alive, Time still answers and reads zero.
  EXPECT_EQ(Time::frameCount(), 0);
}

}  // namespace
