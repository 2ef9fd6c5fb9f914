// Particle systems: particles live out their lifetime and die, emission by rate and bursts,
// looping, delays, stop and clear, pause, children and stop actions, all on the simulated clock.
#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "engine/render/particle_system.h"

using namespace engine;

namespace {

// Runs particle systems on a simulated clock of 0.1 s frames and counts living particles after
// known spans of time. Burst builds a one-shot system whose count, lifetime and duration are
// fixed, so that births and deaths can be worked out by hand. Tests then change its modules, start
// it and step the runtime. A system leaves the playing state only when it has ceased to emit and
// its last particle is gone, and most expectations turn on that rule.
class Particles : public ::testing::Test {
 protected:
  Particles() : rt(Runtime::Options{0.1}) {}  // 10 frames per second keeps the counting simple
  // A one-shot effect: a burst of `count` at 0, lifetime `life`, no rate.
  ParticleSystem* Burst(const char* name, int count, float life, Transform* parent = nullptr, bool play = false) {
    SceneObject* o = SceneObject::Create(name, parent);
    // The object stays inactive while it is set up. Otherwise a system that plays on awake could
    // start with default settings before the lines below replace them.
    o->SetActive(false);
    auto* p = o->AddComponent<ParticleSystem>();
    p->main().duration = 1.0f;
    p->main().loop = false;
    p->main().startLifetime = life;
    p->main().playOnAwake = play;
    p->emission().rateOverTime = 0.0f;
    p->emission().bursts = {ParticleSystem::Burst(0.0f, static_cast<float>(count))};
    // Activation is the moment at which a system made with `play` starts. The others wait for
    // Play.
    o->SetActive(true);
    return p;
  }
  Runtime rt;
};

TEST_F(Particles, ParticlesDieAfterTheirLifetimeAndTheSystemStops) {
  ParticleSystem* p = Burst("Puff", 5, 0.5f);
  EXPECT_TRUE(p->isStopped());
  p->Play();
  EXPECT_TRUE(p->isPlaying());
  EXPECT_TRUE(p->IsAlive());  // playing counts as alive before the first particle
  rt.Step();
  EXPECT_EQ(p->particleCount(), 5);
  rt.RunFor(0.3);  // born at 0, 0.4 s lived: alive
  EXPECT_EQ(p->particleCount(), 5);
  rt.Step();  // 0.5 s: lifetime reached
  EXPECT_EQ(p->particleCount(), 0);
  EXPECT_TRUE(p->isPlaying());  // duration (1 s) not over: still emitting
  // Brings the clock to 1.1 s, past the 1 s duration. With no particle left either, the system now
  // stops by itself.
  rt.RunFor(0.6);
  EXPECT_FALSE(p->isPlaying());
  EXPECT_TRUE(p->isStopped());
  EXPECT_FALSE(p->IsAlive());
}

TEST_F(Particles, RateEmitsOverTimeAndLoopingKeepsGoing) {
  SceneObject* o = SceneObject::Create("Rain");
  auto* p = o->AddComponent<ParticleSystem>();  // plays on awake
  p->main().startLifetime = 0.25f;
  p->emission().rateOverTime = 20.0f;  // 2 per 0.1 s frame
  rt.Step();
  // The rate was set after the component was added but before the first step, so that step already
  // emits 20 × 0.1 = 2.
  EXPECT_EQ(p->particleCount(), 2);
  rt.Step();
  EXPECT_EQ(p->particleCount(), 4);
  rt.RunFor(10.0);  // through two loops of 5 s
  EXPECT_TRUE(p->isEmitting());
  EXPECT_NEAR(p->particleCount(), 5, 1);  // 20 a second, each living 0.25 s (births drift with rounding)
  // The cap limits living particles and not births in total. The old ones die within 0.25 s, then
  // new ones with a 100 s lifetime fill the three places. Without the cap a second would bring
  // about 20.
  p->main().maxParticles = 3;
  p->main().startLifetime = 100.0f;
  rt.RunFor(1.0);
  EXPECT_EQ(p->particleCount(), 3);
}

TEST_F(Particles, StartDelayAndRepeatingBursts) {
  ParticleSystem* p = Burst("Pops", 2, 10.0f);
  // Bursts are timed from the end of the delay. Cycles at 0, 0.2 and 0.4 s thus fall at 0.25, 0.45
  // and 0.65 s on the clock, seen at 0.3, 0.5 and 0.7. The 10 s lifetime keeps all of them alive,
  // so the counts add up to 2, 4 and 6.
  p->main().startDelay = 0.25f;
  p->emission().bursts[0].cycleCount = 3;
  p->emission().bursts[0].repeatInterval = 0.2f;
  p->Play();
  rt.RunFor(0.2);
  EXPECT_EQ(p->particleCount(), 0);  // still delayed
  rt.Step();
  EXPECT_EQ(p->particleCount(), 2);
  rt.RunFor(0.2);
  EXPECT_EQ(p->particleCount(), 4);
  rt.RunFor(1.0);
  EXPECT_EQ(p->particleCount(), 6);  // three cycles only
}

TEST_F(Particles, StopKeepsOrClearsTheLivingAndPlayRestarts) {
  ParticleSystem* p = Burst("Smoke", 4, 1.0f);
  // Looping rules out the end of the duration as a cause: only the call to Stop can end this
  // system.
  p->main().loop = true;
  p->Play();
  rt.Step();
  p->Stop();
  EXPECT_FALSE(p->isEmitting());
  EXPECT_TRUE(p->isPlaying());  // stopping: the four still live
  EXPECT_TRUE(p->IsAlive());
  // The particles had lived 0.1 s of their 1 s, so this span outlasts them and the stopping state
  // becomes stopped.
  rt.RunFor(1.0);
  EXPECT_TRUE(p->isStopped());

  // Play after a full stop starts again from time 0, so the burst at 0 fires a second time.
  p->Play();
  rt.Step();
  EXPECT_EQ(p->particleCount(), 4);
  p->Stop(true, ParticleSystemStopBehavior::StopEmittingAndClear);
  EXPECT_EQ(p->particleCount(), 0);
  EXPECT_FALSE(p->isPlaying());
  EXPECT_FALSE(p->IsAlive());
}

TEST_F(Particles, PauseFreezesAndTimeScaleZeroStopsTheClock) {
  ParticleSystem* p = Burst("Spark", 3, 0.3f);
  p->Play();
  rt.Step();
  p->Pause();
  EXPECT_TRUE(p->isPaused());
  EXPECT_FALSE(p->isPlaying());
  // Far longer than the 0.3 s lifetime, so the three survive only if their age stands still.
  rt.RunFor(2.0);
  EXPECT_EQ(p->particleCount(), 3);
  p->Play();  // resumes
  Time::timeScale(0.0f);
  rt.RunFor(2.0);
  EXPECT_EQ(p->particleCount(), 3);
  // Unscaled time runs on although the scale is still 0. The particles had lived 0.1 s, and
  // another 0.3 s takes them past their lifetime.
  p->main().useUnscaledTime = true;
  rt.RunFor(0.3);
  EXPECT_EQ(p->particleCount(), 0);
}

TEST_F(Particles, ChildrenFollowUnlessToldOtherwise) {
  ParticleSystem* parent = Burst("Boom", 1, 0.2f);
  // Being parented under the first system's transform is all that links the two. No list of
  // sub-systems is set up.
  ParticleSystem* child = Burst("Debris", 2, 5.0f, parent->transform());
  child->main().loop = true;
  parent->Play();
  EXPECT_TRUE(child->isPlaying());
  rt.RunFor(1.2);  // the parent's second is over and its particle gone
  EXPECT_FALSE(parent->isPlaying());
  EXPECT_TRUE(parent->IsAlive());  // the child's particles still live
  EXPECT_FALSE(parent->IsAlive(false));
  // The child loops every second, so by 1.2 s it has fired at 0 and at 1.0. Its 5 s lifetime keeps
  // both bursts of two alive.
  EXPECT_EQ(child->particleCount(), 4);  // a burst per loop
  // False limits the call to this one system. Without the argument, Clear and Stop below reach the
  // child as well.
  parent->Stop(false);
  EXPECT_TRUE(child->isEmitting());
  parent->Clear();
  EXPECT_EQ(child->particleCount(), 0);
  parent->Stop();
  EXPECT_FALSE(child->isEmitting());
}

TEST_F(Particles, StopActionsRunWhenTheLastParticleDies) {
  ParticleSystem* disable = Burst("Disable", 1, 0.2f);
  disable->main().stopAction = ParticleSystemStopAction::Disable;
  ParticleSystem* destroy = Burst("Destroy", 1, 0.2f);
  destroy->main().stopAction = ParticleSystemStopAction::Destroy;
  // The object is about to be destroyed, which would leave the plain pointer dangling. The Ref
  // turns false instead and can still be tested.
  Ref<ParticleSystem> destroyRef = destroy;
  ParticleSystem* callback = Burst("Callback", 1, 0.2f);
  callback->main().stopAction = ParticleSystemStopAction::Callback;
  int calls = 0;
  callback->onSystemStopped.Add([&calls] { ++calls; });
  for (auto* p : {disable, destroy, callback}) p->Play();
  // Each particle dies at 0.2 s, but the systems last 1 s and their actions wait for that too, so
  // the run has to go past both.
  rt.RunFor(1.2);
  EXPECT_FALSE(disable->gameObject()->activeSelf());
  EXPECT_FALSE(destroyRef);
  EXPECT_EQ(calls, 1);

  // A cleared stop runs the action in the next step, not inside Stop.
  callback->main().loop = true;
  // Looping again, so that the clearing stop below is what ends the run and not the duration.
  callback->Play();
  rt.Step();
  callback->Stop(true, ParticleSystemStopBehavior::StopEmittingAndClear);
  EXPECT_EQ(calls, 1);
  rt.Step();
  EXPECT_EQ(calls, 2);
}

TEST_F(Particles, DeactivationClearsWithoutStopActionAndActivationReplays) {
  ParticleSystem* p = Burst("Loop", 2, 5.0f, nullptr, true);
  p->main().stopAction = ParticleSystemStopAction::Destroy;
  p->main().loop = true;
  rt.Step();
  EXPECT_EQ(p->particleCount(), 2);
  // Takes effect at once: the count is read with no step in between.
  p->gameObject()->SetActive(false);
  EXPECT_EQ(p->particleCount(), 0);
  EXPECT_TRUE(p->isStopped());
  rt.RunFor(1.0);
  p->gameObject()->SetActive(true);  // still here: no stop action on deactivation
  // Activation replays the system because it was built to play on awake. No call to Play is
  // needed.
  EXPECT_TRUE(p->isPlaying());
  rt.Step();
  EXPECT_EQ(p->particleCount(), 2);
}

TEST_F(Particles, EmitSimulateAndSpeed) {
  ParticleSystem* p = Burst("Manual", 0, 1.0f);
  // The burst count is 0, so these three can come only from Emit, which adds them at once and does
  // not start the system.
  p->Emit(3);
  EXPECT_EQ(p->particleCount(), 3);
  EXPECT_FALSE(p->isPlaying());
  rt.RunFor(1.0);
  EXPECT_EQ(p->particleCount(), 0);  // emitted particles age even on a stopped system

  p->main().simulationSpeed = 2.0f;
  p->emission().bursts[0].count = 1.0f;
  p->Play();
  rt.RunFor(0.5);
  EXPECT_EQ(p->particleCount(), 0);  // lived 1 s of system time in 0.5 s

  // Restarts the stopped system, moves it on by 0.5 s and leaves it paused. The speed of 2 is
  // still set but does not multiply this span: 1 - 0.5 leaves 0.5 s of life, where doubling would
  // leave none.
  p->Simulate(0.5f);
  EXPECT_TRUE(p->isPaused());
  EXPECT_EQ(p->particleCount(), 1);
  EXPECT_NEAR(p->particles()[0].remainingLifetime, 0.5f, 1e-4f);
}

TEST_F(Particles, RandomRangesStayWithinTheirEndsAndRepeatPerSeed) {
  // Each call adds another system to the same scene, and the earlier ones keep running. Results
  // can repeat only if a system draws from its own seeded sequence and not from one shared by all.
  auto lifetimes = [this](uint32_t seed) {
    ParticleSystem* p = Burst("R", 20, 1.0f);
    p->main().startLifetime = ParticleSystem::MinMaxCurve(1.0f, 2.0f);
    p->main().startColor = ParticleSystem::MinMaxGradient(Color::red(), Color::blue());
    p->main().randomSeed = seed;
    p->Play();
    rt.Step();
    std::vector<float> out;
    for (auto& q : p->particles()) {
      EXPECT_GE(q.startLifetime, 1.0f);
      EXPECT_LE(q.startLifetime, 2.0f);
      // A colour between red and blue has r = 1 - t and b = t, so the sum stays 1 wherever the
      // random t falls.
      EXPECT_NEAR(q.startColor.r + q.startColor.b, 1.0f, 1e-5f);
      out.push_back(q.startLifetime);
    }
    return out;
  };
  EXPECT_EQ(lifetimes(7), lifetimes(7));
  EXPECT_NE(lifetimes(7), lifetimes(8));
}

TEST_F(Particles, CurvesAndGradients) {
  ParticleSystem::MinMaxCurve c;
  c.mode = ParticleSystemCurveMode::Curve;
  c.curve = {{0, 0}, {1, 10}};
  c.curveMultiplier = 2.0f;
  // Linear between keys: a quarter of the way gives 2.5, doubled to 5. Past the last key the value
  // holds at 10, so time 2 gives 20 and is not extrapolated.
  EXPECT_FLOAT_EQ(c.Evaluate(0.25f), 5.0f);
  EXPECT_FLOAT_EQ(c.Evaluate(2.0f), 20.0f);
  ParticleSystem::Gradient g;
  g.keys = {{0, Color::black()}, {1, Color::white()}};
  EXPECT_EQ(g.Evaluate(0.5f), Color(0.5f, 0.5f, 0.5f, 1));
}

TEST_F(Particles, ModulesReadFromFilesWithShorthands) {
  // The shorthands differ by shape: a pair of numbers becomes a random range, a single number a
  // constant, and a hex string a plain colour.
  auto r = SceneManager::LoadSceneFromText("fx", R"({"objects": [{"name": "Fx", "components": [
    {"type": "ParticleSystem", "main": {"duration": 2, "loop": false, "startLifetime": [0.5, 1.5],
      "startColor": "#FF0000", "stopAction": "Disable", "playOnAwake": false},
     "emission": {"rateOverTime": 0, "bursts": [{"time": 0.5, "count": 4}]},
     "shape": {"shapeType": "Sphere", "radius": 2}}]}]})");
  ASSERT_TRUE(r.ok()) << r.error();
  auto* p = FindObjectOfType<ParticleSystem>();
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->main().startLifetime.mode, ParticleSystemCurveMode::TwoConstants);
  EXPECT_FLOAT_EQ(p->main().startLifetime.constantMax, 1.5f);
  EXPECT_EQ(p->main().startColor.color, Color::red());
  EXPECT_EQ(p->main().stopAction, ParticleSystemStopAction::Disable);
  EXPECT_EQ(p->emission().bursts.at(0).count.constant, 4.0f);
  EXPECT_EQ(p->shape().shapeType, ParticleSystemShapeType::Sphere);
  EXPECT_FALSE(p->isPlaying());
  p->Play();
  // Runs just past the burst at 0.5 s. The shortest lifetime is also 0.5 s, so all four must still
  // be alive.
  rt.RunFor(0.6);
  ASSERT_EQ(p->particleCount(), 4);
  // The limit comes to 2 + 1.5 = 3.5: the sphere's radius plus room for movement since birth. It
  // is an upper bound and not an exact position.
  for (auto& q : p->particles()) EXPECT_LE(q.position.magnitude(), 2.0f + 1.5f * 5.0f * 0.2f);
}

}  // namespace
