/*
 * Simulates particle emitters step by step and reports the box their particles fill. Each system
 * registers itself with the render world on Awake, and the render world then steps the active ones
 * with scaled frame time. Control calls mostly just set the playing, emitting, paused and
 * stop-pending flags, which the step function reads to age, emit and finish. Emission places
 * births inside the step, so results depend little on frame length. Random choices come from one
 * seeded stream per system, so the order of draws is part of the behaviour.
 */
#include "engine/render/particle_system.h"

#include <algorithm>
#include <cmath>

#include "engine/core/component_registry.h"
#include "engine/core/object_api.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/render/render_world.h"
#include "engine/time/time.h"

ENGINE_REGISTER_COMPONENT(engine::ParticleSystem, "ParticleSystem");
ENGINE_REGISTER_COMPONENT(engine::ParticleSystemRenderer, "ParticleSystemRenderer");

namespace engine {
namespace {

constexpr float kGravity = 9.81f;
// Large steps (Simulate, a long frame) are cut so bursts and lifetimes keep their order.
constexpr float kMaxSubStep = 0.1f;
// Bounds the loop cycles handled in one step. At the smallest duration used, 1e-4, a full 0.1 step
// needs about 1000 cycles.
constexpr int kMaxCyclesPerStep = 1000;
// Frame steps are floats: a particle whose lifetime is used up to rounding dies in that frame.
constexpr float kLifetimeEpsilon = 1e-5f;

// Linear interpolation that holds the end values outside the key range; keys must be sorted by x.
// With keys (0, 0) and (0.5, 2), t = 0.25 gives 1. Two keys at the same x form a jump, and at
// exactly that x the earlier one wins.
float EvaluateKeys(const std::vector<Vector2>& keys, float t) {
  if (keys.empty()) return 0.0f;
  if (t <= keys.front().x) return keys.front().y;
  for (std::size_t i = 1; i < keys.size(); ++i) {
    if (t <= keys[i].x) {
      float span = keys[i].x - keys[i - 1].x;
      float f = span > 0.0f ? (t - keys[i - 1].x) / span : 1.0f;
      return keys[i - 1].y + (keys[i].y - keys[i - 1].y) * f;
    }
  }
  return keys.back().y;
}

}  // namespace

// ---- curves and gradients ----------------------------------------------------------------------

float ParticleSystem::MinMaxCurve::Evaluate(float time, float random) const {
  switch (mode) {
    case ParticleSystemCurveMode::Constant:
      return constant;
    case ParticleSystemCurveMode::TwoConstants:
      // The random value is the blend factor: 2 and 6 with 0.25 give 3.
      return constantMin + (constantMax - constantMin) * random;
    case ParticleSystemCurveMode::Curve:
      return EvaluateKeys(curve, time) * curveMultiplier;
    case ParticleSystemCurveMode::TwoCurves: {
      float a = EvaluateKeys(curveMin, time), b = EvaluateKeys(curveMax, time);
      // One random value blends both curves at the same time, so a particle sits at a fixed
      // fraction between them.
      return (a + (b - a) * random) * curveMultiplier;
    }
  }
  return constant;
}

// The strings are the keys used in stored data, so renaming one breaks existing files even if the
// member keeps its name.
void ParticleSystem::MinMaxCurve::VisitFields(FieldVisitor& v) {
  v("mode", mode)("constant", constant)("constantMin", constantMin)("constantMax", constantMax);
  v("curveMultiplier", curveMultiplier)("curve", curve)("curveMin", curveMin)("curveMax", curveMax);
}

Color ParticleSystem::Gradient::Evaluate(float time) const {
  // No keys means white, which leaves a tint unchanged when multiplied.
  if (keys.empty()) return Color::white();
  if (time <= keys.front().time) return keys.front().color;
  for (std::size_t i = 1; i < keys.size(); ++i) {
    if (time <= keys[i].time) {
      float span = keys[i].time - keys[i - 1].time;
      float f = span > 0.0f ? (time - keys[i - 1].time) / span : 1.0f;
      return Color::LerpUnclamped(keys[i - 1].color, keys[i].color, f);
    }
  }
  return keys.back().color;
}

Color ParticleSystem::MinMaxGradient::Evaluate(float time, float random) const {
  switch (mode) {
    case ParticleSystemGradientMode::Color:
      return color;
    case ParticleSystemGradientMode::TwoColors:
      return Color::LerpUnclamped(colorMin, colorMax, random);
    case ParticleSystemGradientMode::Gradient:
      return gradient.Evaluate(time);
    case ParticleSystemGradientMode::TwoGradients:
      return Color::LerpUnclamped(gradientMin.Evaluate(time), gradientMax.Evaluate(time), random);
    case ParticleSystemGradientMode::RandomColor:
      // Time is ignored here: the random value picks the position along the gradient.
      return gradient.Evaluate(random);
  }
  return color;
}

void ParticleSystem::MinMaxGradient::VisitFields(FieldVisitor& v) {
  v("mode", mode)("color", color)("colorMin", colorMin)("colorMax", colorMax)("gradient", gradient);
  v("gradientMin", gradientMin)("gradientMax", gradientMax);
}

bool FieldCodec<ParticleSystem::MinMaxCurve>::Read(FieldVisitor& v, const Json& j, ParticleSystem::MinMaxCurve& out) {
  // Short forms come first: a plain number, then a pair of numbers. Anything else must be an
  // object with the full set of fields, and other types are reported as errors.
  if (j.is_number()) {
    out = ParticleSystem::MinMaxCurve(j.get<float>());
    return true;
  }
  if (j.is_array() && j.size() == 2 && j[0].is_number() && j[1].is_number()) {
    out = ParticleSystem::MinMaxCurve(j[0].get<float>(), j[1].get<float>());
    return true;
  }
  if (!j.is_object()) {
    v.TypeError("number, [min, max] or curve object", j);
    return false;
  }
  return v.ReadRecord(j, out);
}

Json FieldCodec<ParticleSystem::MinMaxCurve>::Write(FieldVisitor& v, const ParticleSystem::MinMaxCurve& value) {
  // VisitFields serves reading and writing and is therefore non-const, so the const value is
  // copied first.
  ParticleSystem::MinMaxCurve copy = value;
  return v.WriteRecord(copy);
}

bool FieldCodec<ParticleSystem::MinMaxGradient>::Read(FieldVisitor& v, const Json& j,
                                                      ParticleSystem::MinMaxGradient& out) {
  // The key "r" tells the two object forms apart: with it the object is a single colour, without
  // it a gradient record. Values that are not objects also go to the colour reader.
  if (j.is_object() && !j.contains("r")) return v.ReadRecord(j, out);
  Color c;
  if (!FieldCodec<Color>::Read(v, j, c)) return false;
  out = ParticleSystem::MinMaxGradient(c);
  return true;
}

Json FieldCodec<ParticleSystem::MinMaxGradient>::Write(FieldVisitor& v, const ParticleSystem::MinMaxGradient& value) {
  ParticleSystem::MinMaxGradient copy = value;
  return v.WriteRecord(copy);
}

void ParticleSystem::Burst::VisitFields(FieldVisitor& v) {
  v("time", time)("count", count)("cycleCount", cycleCount)("repeatInterval", repeatInterval);
  v("probability", probability);
}

void ParticleSystem::MainModule::VisitFields(FieldVisitor& v) {
  v("duration", duration)("loop", loop)("prewarm", prewarm)("startDelay", startDelay)("startLifetime", startLifetime);
  v("startSpeed", startSpeed)("startSize", startSize)("startColor", startColor)("gravityModifier", gravityModifier);
  v("simulationSpace", simulationSpace)("simulationSpeed", simulationSpeed)("useUnscaledTime", useUnscaledTime);
  v("playOnAwake", playOnAwake)("maxParticles", maxParticles)("stopAction", stopAction)("randomSeed", randomSeed);
}

void ParticleSystem::EmissionModule::VisitFields(FieldVisitor& v) {
  v("enabled", enabled)("rateOverTime", rateOverTime)("bursts", bursts);
}

// ---- lifecycle -----------------------------------------------------------------------------------

void ParticleSystem::VisitFields(FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("main", main_)("emission", emission_)("shape", shape_);
}

void ParticleSystem::Awake() {
  auto& list = detail::Render().particleSystems;
  // Removing an earlier entry first keeps the system in the list once; a duplicate would be
  // stepped twice per frame.
  detail::EraseRef(list, this);
  list.emplace_back(this);
}

void ParticleSystem::OnEnable() {
  // Starts just this system, since child systems have their own OnEnable and playOnAwake.
  if (main_.playOnAwake) Play(false);
}

void ParticleSystem::OnDisable() {
  particles_.clear();
  // Clearing stopPending_ too means that a stop action still waiting is dropped when the system is
  // disabled.
  playing_ = emitting_ = paused_ = stopPending_ = false;
}

void ParticleSystem::OnDestroy() {
  // FindRender may give null, and then there is no list to leave.
  if (auto* r = detail::FindRender()) detail::EraseRef(r->particleSystems, this);
}

std::vector<ParticleSystem*> ParticleSystem::Family(bool withChildren) const {
  // This system always comes first, and the loop below skips it so that it isn't handled twice.
  // The const_cast lets the const IsAlive share this helper with the control methods.
  std::vector<ParticleSystem*> out{const_cast<ParticleSystem*>(this)};
  if (!withChildren) return out;
  for (ParticleSystem* p : GetComponentsInChildren<ParticleSystem>(false))
    if (p != this) out.push_back(p);
  return out;
}

float ParticleSystem::NextRandom() {
  // Seeding waits for the first draw, so a randomSeed set before then takes effect. StartCycle
  // does not reseed: a second Play continues the sequence.
  if (!randomReady_) {
    random_ = Random::StateFromSeed(static_cast<int>(main_.randomSeed));
    randomReady_ = true;
  }
  return Random::FloatFromDraw(Random::Step(random_));
}

// ---- control -------------------------------------------------------------------------------------

void ParticleSystem::StartCycle() {
  playing_ = true;
  emitting_ = true;
  // Without this reset the next Step would run the old stop action and end the new cycle at once.
  stopPending_ = false;
  emitAccumulator_ = 0.0f;
  float delay = main_.startDelay.Evaluate(0.0f, NextRandom());
  // A start delay is stored as negative time: a delay of 2 starts at -2, and Step emits nothing
  // until time reaches zero.
  time_ = delay > 0.0f ? -delay : 0.0f;
  cycleStarted_ = false;
  // Prewarming runs one full duration through Step, so a looping system appears already filled.
  // The limit of 10000 steps of 0.1 covers 1000 seconds.
  if (main_.prewarm && main_.loop && main_.duration > 0.0f) {
    float left = main_.duration;
    for (int i = 0; left > 0.0f && i < 10000; ++i) {
      float d = std::min(left, kMaxSubStep);
      Step(d);
      left -= d;
    }
  }
}

void ParticleSystem::Play(bool withChildren) {
  for (ParticleSystem* p : Family(withChildren)) {
    // A paused system that was playing just resumes where it was. One that was paused without
    // playing falls through and starts a cycle.
    if (p->paused_) {
      p->paused_ = false;
      if (p->playing_) continue;
    }
    // A system that has stopped emitting but still has live particles gets past this test. It
    // starts a new cycle and keeps the old particles.
    if (p->playing_ && p->emitting_) continue;
    p->StartCycle();
  }
}

void ParticleSystem::Stop(bool withChildren, ParticleSystemStopBehavior behavior) {
  for (ParticleSystem* p : Family(withChildren)) {
    p->paused_ = false;
    p->emitting_ = false;
    if (behavior == ParticleSystemStopBehavior::StopEmittingAndClear) p->particles_.clear();
    // With particles left, playing_ stays true and Step finishes the stop when the last one dies.
    // With none left, the stop is queued here.
    if (p->playing_ && p->particles_.empty()) {
      p->playing_ = false;
      p->stopPending_ = true;  // the stop action runs in the next simulation step, not inside Stop
    }
  }
}

void ParticleSystem::Pause(bool withChildren) {
  for (ParticleSystem* p : Family(withChildren)) p->paused_ = true;
}

void ParticleSystem::Clear(bool withChildren) {
  for (ParticleSystem* p : Family(withChildren)) {
    p->particles_.clear();
    // A system that is still emitting carries on after the clear; one that was waiting for its
    // last particles has nothing left to wait for.
    if (p->playing_ && !p->emitting_) {
      p->playing_ = false;
      p->stopPending_ = true;
    }
  }
}

void ParticleSystem::Emit(int count) {
  // Works without Play, because Step ages particles whether or not the system is playing. Age 0
  // means born now, and the particle limit still applies.
  for (int i = 0; i < count; ++i) EmitOne(0.0f);
}

void ParticleSystem::Simulate(float t, bool withChildren, bool restart) {
  // Infinity or NaN would never count down properly in the loop below, so such times are refused.
  if (!std::isfinite(t) || t < 0.0f) return;
  for (ParticleSystem* p : Family(withChildren)) {
    if (restart) {
      p->particles_.clear();
      p->StartCycle();
    } else if (!p->playing_) {
      p->StartCycle();
    }
    // Step returns early while paused, so the flag must be off during the loop. A time of 0.25
    // runs as steps of 0.1, 0.1 and about 0.05.
    p->paused_ = false;
    float left = t;
    for (int i = 0; left > 0.0f && i < 100000; ++i) {
      float d = std::min(left, kMaxSubStep);
      p->Step(d);
      left -= d;
    }
    p->paused_ = true;  // fast-forwarded systems wait to be played
  }
}

bool ParticleSystem::IsAlive(bool withChildren) const {
  // A system in its start delay counts as alive, since it is playing and emitting even with no
  // particles yet.
  for (ParticleSystem* p : Family(withChildren))
    if (!p->particles_.empty() || (p->playing_ && p->emitting_)) return true;
  return false;
}

// ---- simulation ----------------------------------------------------------------------------------

void ParticleSystem::EmitOne(float age) {
  // The age parameter is the time between birth and the end of the current step. At the limit new
  // particles are dropped and old ones stay; a negative limit counts as zero.
  if (static_cast<int>(particles_.size()) >= std::max(0, main_.maxParticles)) return;
  float t = main_.duration > 0.0f ? Mathf::Clamp01(std::max(time_, 0.0f) / main_.duration) : 0.0f;
  Particle p;
  // A random value is drawn even if the curve's mode ignores it, so changing constants doesn't
  // shift the draws that follow.
  p.startLifetime = main_.startLifetime.Evaluate(t, NextRandom());
  p.remainingLifetime = p.startLifetime - std::max(0.0f, age);
  if (!(p.remainingLifetime > kLifetimeEpsilon)) return;  // born and gone within the step
  p.startSize = main_.startSize.Evaluate(t, NextRandom());
  p.startColor = main_.startColor.Evaluate(t, NextRandom());
  Vector3 local = shape_.position;
  Vector3 dir = Vector3::forward();
  if (shape_.enabled) {
    switch (shape_.shapeType) {
      case ParticleSystemShapeType::Sphere:
      case ParticleSystemShapeType::Hemisphere: {
        Vector3 d{NextRandom() * 2.0f - 1.0f, NextRandom() * 2.0f - 1.0f, NextRandom() * 2.0f - 1.0f};
        // Folding z to its positive half keeps directions on the forward side of the shape.
        if (shape_.shapeType == ParticleSystemShapeType::Hemisphere) d.z = std::fabs(d.z);
        // A vector this close to zero has no usable direction, so forward is taken instead.
        dir = d.sqrMagnitude() > 1e-6f ? d.normalized() : Vector3::forward();
        local += dir * (shape_.radius * NextRandom());
        break;
      }
      case ParticleSystemShapeType::Mesh:
        if (shape_.mesh && shape_.mesh->vertexCount() > 0) {
          // The min guards the top end: with 8 vertices a draw of 1.0 would give index 8, one past
          // the last.
          int i = std::min(shape_.mesh->vertexCount() - 1,
                           static_cast<int>(NextRandom() * static_cast<float>(shape_.mesh->vertexCount())));
          local += Vector3::Scale(shape_.mesh->vertices()[static_cast<std::size_t>(i)], shape_.scale);
          // Normals are set separately from vertices and can be fewer, in which case the direction
          // stays forward.
          if (static_cast<std::size_t>(i) < shape_.mesh->normals().size())
            dir = shape_.mesh->normals()[static_cast<std::size_t>(i)];
        }
        break;
      case ParticleSystemShapeType::Box:
        // Draws are shifted to -0.5 to 0.5, so the scale is the full edge length of the box. The
        // direction stays forward.
        local += Vector3::Scale({NextRandom() - 0.5f, NextRandom() - 0.5f, NextRandom() - 0.5f}, shape_.scale);
        break;
      default:
        break;
    }
  }
  Transform* tr = transform();
  p.velocity = tr->TransformDirection(dir) * main_.startSpeed.Evaluate(t, NextRandom());
  // The particle is moved along for the time it has already lived: at speed 5 and age 0.04 it
  // starts 0.2 units ahead. This spreads a stream evenly instead of in clumps per frame.
  p.position = tr->TransformPoint(local) + p.velocity * std::max(0.0f, age);
  particles_.push_back(p);
}

// The interval is in cycle time, from 0 to the duration. The extra age covers time between the end
// of the interval and the end of the step, which matters when a cycle ends midway.
void ParticleSystem::EmitInterval(float from, float to, bool includeStart, float extraAge) {
  if (!emission_.enabled || to < from) return;
  float duration = std::max(main_.duration, 1e-4f);
  // Each particle is born at its own moment inside the interval and has aged since then by the
  // end of the step, so lifetimes count from birth, not from the frame that noticed it.
  float rate = emission_.rateOverTime.Evaluate(from / duration, NextRandom());
  if (rate > 0.0f) {
    float before = emitAccumulator_;
    // The accumulator carries fractions of a particle between steps. At rate 25 over 0 to 0.1 it
    // reaches 2.5: two are born at 0.04 and 0.08, and 0.5 remains. In the next interval the first
    // is then due at 0.1 + 0.5 / 25 = 0.12.
    emitAccumulator_ += rate * (to - from);
    int n = static_cast<int>(std::floor(emitAccumulator_));
    emitAccumulator_ -= static_cast<float>(n);
    for (int j = 0; j < n; ++j) {
      float born = from + (static_cast<float>(j + 1) - before) / rate;
      EmitOne(std::max(0.0f, to - born) + extraAge);
    }
  }
  for (const Burst& b : emission_.bursts) {
    float interval = std::max(b.repeatInterval, 1e-4f);
    // A cycleCount of zero or less repeats without limit, so the break below is what ends the
    // loop. It is valid because tk grows with k.
    for (int k = 0; b.cycleCount <= 0 || k < b.cycleCount; ++k) {
      float tk = b.time + static_cast<float>(k) * interval;
      if (tk > to || tk > duration) break;
      // Intervals normally exclude their start, so a burst at 0.1 fires in the step ending there
      // and not again in the next. The first interval of a cycle includes it, or bursts at time 0
      // would be lost.
      bool inside = includeStart ? tk >= from : tk > from;
      if (!inside) continue;
      // Each repetition gets its own chance, and no number is drawn when the burst is certain.
      if (b.probability < 1.0f && NextRandom() >= b.probability) continue;
      int count = static_cast<int>(std::lround(b.count.Evaluate(tk / duration, NextRandom())));
      for (int i = 0; i < count; ++i) EmitOne((to - tk) + extraAge);
    }
  }
}

void ParticleSystem::FinishStop() {
  // The flags are cleared before the action runs, so a callback that calls Play starts a cycle
  // that is not undone here.
  playing_ = false;
  emitting_ = false;
  switch (main_.stopAction) {
    case ParticleSystemStopAction::None:
      break;
    case ParticleSystemStopAction::Disable:
      gameObject()->SetActive(false);
      break;
    case ParticleSystemStopAction::Destroy:
      Destroy(gameObject());
      break;
    case ParticleSystemStopAction::Callback:
      onSystemStopped.Invoke();
      break;
  }
}

void ParticleSystem::Step(float dt) {
  // A queued stop is handled before the pause and time tests, so it also runs for a paused system
  // or a zero step.
  if (stopPending_) {
    stopPending_ = false;
    FinishStop();
    return;
  }
  // Written as a negated comparison so that NaN is rejected along with zero and negative steps.
  if (paused_ || !(dt > 0.0f)) return;

  // Age and move the living; the ones that have lived out their lifetime are gone.
  Vector3 gravity = Vector3::down() * (kGravity * main_.gravityModifier);
  for (Particle& p : particles_) {
    p.remainingLifetime -= dt;
    // Velocity is updated before position, so the new speed already counts in this step. With a
    // modifier of 1 and dt 0.1, a particle at rest reaches 0.981 downwards and moves 0.0981.
    p.velocity += gravity * dt;
    p.position += p.velocity * dt;
  }
  particles_.erase(std::remove_if(particles_.begin(), particles_.end(),
                                  [](const Particle& p) { return p.remainingLifetime <= kLifetimeEpsilon; }),
                   particles_.end());

  // Emission follows ageing because new particles arrive with their age already applied; the other
  // order would age them twice.
  if (playing_ && emitting_) {
    float t0 = time_, t1 = time_ + dt;
    if (t1 < 0.0f) {
      time_ = t1;  // still in the start delay
    } else {
      // The step that crosses the end of the delay emits just its positive part: from -0.05 with
      // dt 0.1 it covers 0 to 0.05.
      float start = std::max(t0, 0.0f);
      bool includeStart = !cycleStarted_;
      cycleStarted_ = true;
      float duration = std::max(main_.duration, 1e-4f);
      if (main_.loop) {
        // Each pass completes one cycle. With duration 1, time 0.95 and dt 0.1, it emits 0.95 to 1
        // with an extra age of 0.05, then the call after the loop emits 0 to 0.05 of the next
        // cycle.
        for (int i = 0; t1 >= duration && i < kMaxCyclesPerStep; ++i) {
          EmitInterval(start, duration, includeStart, t1 - duration);
          t1 -= duration;
          start = 0.0f;
          includeStart = true;
        }
        EmitInterval(start, std::min(t1, duration), includeStart, 0.0f);
        time_ = std::min(t1, duration);
      } else {
        // Time past the end becomes extra age: ending at 1.05 with duration 1, the interval stops
        // at 1 and its particles are 0.05 older.
        EmitInterval(start, std::min(t1, duration), includeStart, std::max(0.0f, t1 - duration));
        time_ = t1;
        if (t1 >= duration) emitting_ = false;
      }
    }
  }

  // After emission ends the system keeps playing until its last particle is gone, and then the
  // stop action runs in that same step.
  if (playing_ && !emitting_ && particles_.empty()) FinishStop();
}

namespace detail {

void RenderWorld::SimulateParticles() {
  // The loop walks a copy because stop actions and callbacks can create or destroy systems, which
  // changes the live list.
  auto snapshot = particleSystems;
  for (auto& ref : snapshot) {
    ParticleSystem* p = ref.get();
    if (!p || !p->isActiveAndEnabled()) continue;
    float dt = p->main().useUnscaledTime ? Time::unscaledDeltaTime() : Time::deltaTime();
    float step = dt * std::max(0.0f, p->main().simulationSpeed);
    // A step of zero also takes this path, so Step is still called and a queued stop is carried
    // out while time stands still.
    if (step <= kMaxSubStep) {
      p->Step(step);
      continue;
    }
    // The active test is repeated for each part, since a stop action in one part can disable the
    // system.
    for (int i = 0; step > 0.0f && i < 10000 && p->isActiveAndEnabled(); ++i) {
      float d = std::min(step, kMaxSubStep);
      p->Step(d);
      step -= d;
    }
  }
  // Entries whose system no longer exists are removed after the walk.
  EraseRef<ParticleSystem>(particleSystems, nullptr);
}

}  // namespace detail

// ---- renderer ------------------------------------------------------------------------------------

Bounds ParticleSystemRenderer::localBounds() const { return Bounds(); }

Bounds ParticleSystemRenderer::bounds() const {
  auto* ps = GetComponent<ParticleSystem>();
  if (!ps || ps->particleCount() == 0) return Bounds(transform()->position(), Vector3::zero());
  const auto& list = ps->particles();
  // The box starts at a particle rather than the origin, so distant particles don't stretch it
  // back to zero. Each one adds a cube with its start size as edge: size 1 at x = 3 covers 2.5 to
  // 3.5.
  Bounds b(list.front().position, Vector3::zero());
  for (const auto& p : list) {
    Vector3 half{p.startSize * 0.5f, p.startSize * 0.5f, p.startSize * 0.5f};
    b.Encapsulate(p.position - half);
    b.Encapsulate(p.position + half);
  }
  return b;
}

}  // namespace engine
