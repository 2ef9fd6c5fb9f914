#pragma once
// ParticleSystem: an emitter whose particles are real, timed state: each one is born with a
// lifetime and dies when it has lived it out, so effects end when their particles are gone.
// The system runs on the frame's time step (unscaled when the main module says so) times the
// simulation speed, after the behaviours' LateUpdate. A particle's lifetime counts from its
// moment of birth inside the step (a burst's time, or its share of the rate), not from the frame. Positions move with the start speed along
// the emitter's forward axis; what only an eye would see (sizes over life, colours over life,
// collisions, noise) is not simulated.
//
// States: stopped -> Play -> playing (emitting) -> end of a non-looping duration or Stop ->
// stopping (no emission, isPlaying still true while particles live) -> last particle gone ->
// stopped, and the main module's stopAction runs (Disable, Destroy or Callback). Pause freezes
// it. Deactivating the object stops and clears it without a stop action; activating it plays
// again when playOnAwake is set. Play, Stop, Pause, Clear and IsAlive include the systems on
// child objects unless told otherwise.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/fields.h"
#include "engine/core/event.h"
#include "engine/math/color.h"
#include "engine/math/random.h"
#include "engine/math/vector2.h"
#include "engine/math/vector3.h"
#include "engine/render/mesh.h"
#include "engine/render/renderer.h"

namespace engine {

enum class ParticleSystemCurveMode { Constant = 0, Curve = 1, TwoCurves = 2, TwoConstants = 3 };
enum class ParticleSystemGradientMode { Color = 0, Gradient = 1, TwoColors = 2, TwoGradients = 3, RandomColor = 4 };
enum class ParticleSystemStopAction { None = 0, Disable = 1, Destroy = 2, Callback = 3 };
enum class ParticleSystemStopBehavior { StopEmittingAndClear = 0, StopEmitting = 1 };
enum class ParticleSystemSimulationSpace { Local = 0, World = 1, Custom = 2 };
enum class ParticleSystemShapeType {
  Sphere = 0,
  Hemisphere = 2,
  Cone = 4,
  Box = 5,
  Mesh = 6,
  Circle = 10,
  Edge = 12,
  MeshRenderer = 13,
  SkinnedMeshRenderer = 14,
  Rectangle = 18,
};

class ParticleSystem : public Behaviour {
 public:
  // A value over the system's normalised time (0..1 of its duration): a constant, a curve (keys
  // of (time, value), linear between them), or a random pick between two constants or curves.
  struct MinMaxCurve {
    ParticleSystemCurveMode mode = ParticleSystemCurveMode::Constant;
    float constant = 0.0f;
    float constantMin = 0.0f;
    float constantMax = 0.0f;
    float curveMultiplier = 1.0f;
    std::vector<Vector2> curve;
    std::vector<Vector2> curveMin;
    std::vector<Vector2> curveMax;

    MinMaxCurve() = default;
    MinMaxCurve(float value) : constant(value) {}  // NOLINT(google-explicit-constructor)
    MinMaxCurve(float min, float max) : mode(ParticleSystemCurveMode::TwoConstants), constantMin(min), constantMax(max) {}
    // `random` in 0..1 picks between the two ends of the two-value modes.
    float Evaluate(float time, float random = 0.0f) const;
    void VisitFields(FieldVisitor& v);
  };

  struct GradientKey {
    float time = 0.0f;
    Color color = Color::white();
    void VisitFields(FieldVisitor& v) { v("time", time)("color", color); }
  };
  // Colour keys over 0..1, linear between them (alpha included).
  struct Gradient {
    std::vector<GradientKey> keys;
    Color Evaluate(float time) const;
    void VisitFields(FieldVisitor& v) { v("keys", keys); }
  };

  struct MinMaxGradient {
    ParticleSystemGradientMode mode = ParticleSystemGradientMode::Color;
    Color color = Color::white();
    Color colorMin = Color::white();
    Color colorMax = Color::white();
    Gradient gradient;
    Gradient gradientMin;
    Gradient gradientMax;

    MinMaxGradient() = default;
    MinMaxGradient(Color c) : color(c) {}  // NOLINT(google-explicit-constructor)
    MinMaxGradient(Color min, Color max) : mode(ParticleSystemGradientMode::TwoColors), colorMin(min), colorMax(max) {}
    Color Evaluate(float time, float random = 0.0f) const;
    void VisitFields(FieldVisitor& v);
  };

  struct Burst {
    float time = 0.0f;
    MinMaxCurve count{30.0f};
    int cycleCount = 1;  // 0 repeats for the whole duration
    float repeatInterval = 0.01f;
    float probability = 1.0f;
    Burst() = default;
    Burst(float t, float n) : time(t), count(n) {}
    void VisitFields(FieldVisitor& v);
  };

  struct MainModule {
    float duration = 5.0f;
    bool loop = true;
    bool prewarm = false;
    MinMaxCurve startDelay{0.0f};
    MinMaxCurve startLifetime{5.0f};
    MinMaxCurve startSpeed{5.0f};
    MinMaxCurve startSize{1.0f};
    MinMaxGradient startColor;
    float gravityModifier = 0.0f;
    ParticleSystemSimulationSpace simulationSpace = ParticleSystemSimulationSpace::Local;
    float simulationSpeed = 1.0f;
    bool useUnscaledTime = false;
    bool playOnAwake = true;
    int maxParticles = 1000;
    ParticleSystemStopAction stopAction = ParticleSystemStopAction::None;
    uint32_t randomSeed = 0;
    void VisitFields(FieldVisitor& v);
  };

  struct EmissionModule {
    bool enabled = true;
    MinMaxCurve rateOverTime{10.0f};
    std::vector<Burst> bursts;
    int burstCount() const { return static_cast<int>(bursts.size()); }
    void SetBursts(std::vector<Burst> b) { bursts = std::move(b); }
    void VisitFields(FieldVisitor& v);
  };

  struct ShapeModule {
    bool enabled = true;
    ParticleSystemShapeType shapeType = ParticleSystemShapeType::Cone;
    float radius = 1.0f;
    float angle = 25.0f;
    Vector3 position;
    Vector3 scale{1.0f, 1.0f, 1.0f};
    std::shared_ptr<Mesh> mesh;
    void VisitFields(FieldVisitor& v) {
      v("enabled", enabled)("shapeType", shapeType)("radius", radius)("angle", angle)("position", position);
      v("scale", scale)("mesh", mesh);
    }
  };

  struct Particle {
    Vector3 position;
    Vector3 velocity;
    float startLifetime = 0.0f;
    float remainingLifetime = 0.0f;
    float startSize = 1.0f;
    Color startColor = Color::white();
    float age() const { return startLifetime - remainingLifetime; }
  };

  MainModule& main() { return main_; }
  const MainModule& main() const { return main_; }
  EmissionModule& emission() { return emission_; }
  const EmissionModule& emission() const { return emission_; }
  ShapeModule& shape() { return shape_; }
  const ShapeModule& shape() const { return shape_; }

  void Play(bool withChildren = true);
  void Stop(bool withChildren = true,
            ParticleSystemStopBehavior behavior = ParticleSystemStopBehavior::StopEmitting);
  void Pause(bool withChildren = true);
  void Clear(bool withChildren = true);
  // Adds `count` particles at once, whatever the state (a stopped system then simulates them).
  void Emit(int count);
  // Advances by `t` seconds at once (as if frames had passed), optionally from a fresh start.
  void Simulate(float t, bool withChildren = true, bool restart = true);

  bool isPlaying() const { return playing_ && !paused_; }
  bool isEmitting() const { return playing_ && emitting_ && !paused_; }
  bool isStopped() const { return !playing_ && !paused_ && particles_.empty(); }
  bool isPaused() const { return paused_; }
  // Still emitting or with live particles.
  bool IsAlive(bool withChildren = true) const;
  int particleCount() const { return static_cast<int>(particles_.size()); }
  const std::vector<Particle>& particles() const { return particles_; }
  // Seconds into the current cycle (negative during the start delay).
  float time() const { return time_; }

  // Raised when the system stops with stopAction Callback.
  Event<> onSystemStopped;

  void VisitFields(FieldVisitor& v) override;
  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

  // One simulation step of this system alone (the frame system calls it).
  void Step(float dt);

 private:
  std::vector<ParticleSystem*> Family(bool withChildren) const;
  void StartCycle();
  // A particle born `age` seconds before the end of the current step.
  void EmitOne(float age);
  void EmitInterval(float from, float to, bool includeStart, float extraAge);
  void FinishStop();
  float NextRandom();

  MainModule main_;
  EmissionModule emission_;
  ShapeModule shape_;

  std::vector<Particle> particles_;
  bool playing_ = false;
  bool emitting_ = false;
  bool paused_ = false;
  bool stopPending_ = false;
  float time_ = 0.0f;
  float emitAccumulator_ = 0.0f;
  bool cycleStarted_ = false;
  Random::State random_{};
  bool randomReady_ = false;
};

// Draws a particle system's particles: bounds cover the live particles.
class ParticleSystemRenderer : public Renderer {
 public:
  Bounds bounds() const override;
  Bounds localBounds() const override;
};

}  // namespace engine

ENGINE_ENUM_NAMES(engine::ParticleSystemCurveMode, {engine::ParticleSystemCurveMode::Constant, "Constant"},
                  {engine::ParticleSystemCurveMode::Curve, "Curve"},
                  {engine::ParticleSystemCurveMode::TwoCurves, "TwoCurves"},
                  {engine::ParticleSystemCurveMode::TwoConstants, "TwoConstants"});
ENGINE_ENUM_NAMES(engine::ParticleSystemGradientMode, {engine::ParticleSystemGradientMode::Color, "Color"},
                  {engine::ParticleSystemGradientMode::Gradient, "Gradient"},
                  {engine::ParticleSystemGradientMode::TwoColors, "TwoColors"},
                  {engine::ParticleSystemGradientMode::TwoGradients, "TwoGradients"},
                  {engine::ParticleSystemGradientMode::RandomColor, "RandomColor"});
ENGINE_ENUM_NAMES(engine::ParticleSystemStopAction, {engine::ParticleSystemStopAction::None, "None"},
                  {engine::ParticleSystemStopAction::Disable, "Disable"},
                  {engine::ParticleSystemStopAction::Destroy, "Destroy"},
                  {engine::ParticleSystemStopAction::Callback, "Callback"});
ENGINE_ENUM_NAMES(engine::ParticleSystemSimulationSpace, {engine::ParticleSystemSimulationSpace::Local, "Local"},
                  {engine::ParticleSystemSimulationSpace::World, "World"},
                  {engine::ParticleSystemSimulationSpace::Custom, "Custom"});
ENGINE_ENUM_NAMES(engine::ParticleSystemShapeType, {engine::ParticleSystemShapeType::Sphere, "Sphere"},
                  {engine::ParticleSystemShapeType::Hemisphere, "Hemisphere"},
                  {engine::ParticleSystemShapeType::Cone, "Cone"}, {engine::ParticleSystemShapeType::Box, "Box"},
                  {engine::ParticleSystemShapeType::Mesh, "Mesh"}, {engine::ParticleSystemShapeType::Circle, "Circle"},
                  {engine::ParticleSystemShapeType::Edge, "Edge"},
                  {engine::ParticleSystemShapeType::MeshRenderer, "MeshRenderer"},
                  {engine::ParticleSystemShapeType::SkinnedMeshRenderer, "SkinnedMeshRenderer"},
                  {engine::ParticleSystemShapeType::Rectangle, "Rectangle"});

namespace engine {
// Shorthands in files: a number is a constant curve, [min, max] two constants; a colour
// ([r,g,b,a] or "#RRGGBB") is a single-colour gradient; objects are the full records.
template <>
struct FieldCodec<ParticleSystem::MinMaxCurve> {
  static bool Read(FieldVisitor& v, const Json& j, ParticleSystem::MinMaxCurve& out);
  static Json Write(FieldVisitor& v, const ParticleSystem::MinMaxCurve& value);
};
template <>
struct FieldCodec<ParticleSystem::MinMaxGradient> {
  static bool Read(FieldVisitor& v, const Json& j, ParticleSystem::MinMaxGradient& out);
  static Json Write(FieldVisitor& v, const ParticleSystem::MinMaxGradient& value);
};
}  // namespace engine
