#pragma once
// Runtime: owns the engine's world (scenes, objects, clock) and runs the frame loop. Exactly one
// exists at a time; make it first (tests: one per test). Step() runs one frame:
//   FrameStart systems; pending Starts
//   fixed steps while fixed time lags scaled time (0.02 s each, none at timeScale 0):
//     FixedUpdate, FixedUpdate systems, Physics systems (step + contact calls), FixedStep waits
//   PreUpdate systems, Update, Update systems
//   routines resumed, AfterRoutines systems (animation, timelines)
//   LateUpdate, LateUpdate systems
//   EndOfFrame waits, EndOfFrame systems
//   deferred destruction, scene loads and unloads
// Behaviours run in creation order (scene load order, then creation order).
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <utility>
#include <vector>

#include "engine/time/time.h"

namespace engine {

namespace detail {
struct World;
}

// Where a module's per-frame work plugs into the frame.
enum class Phase { FrameStart, FixedUpdate, Physics, PreUpdate, Update, AfterRoutines, LateUpdate, EndOfFrame };

using SystemId = uint64_t;

class Runtime {
 public:
  struct Options {
    double frameDelta = 1.0 / 60.0;  // simulated seconds per frame
    bool paced = false;              // sleep so frames keep to real time
  };

  Runtime();
  explicit Runtime(Options options);
  // Destroys every scene (OnDisable/OnDestroy run), then the services in reverse order.
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // The Runtime in use, or nullptr.
  static Runtime* current();

  void Step();
  void RunFrames(int64_t frames);
  // Runs frames until `seconds` of unscaled simulated time have passed.
  void RunFor(double seconds);
  // Steps until pred() holds (tested before each frame) or timeoutSeconds of unscaled simulated
  // time pass; returns whether it held.
  bool RunUntil(const std::function<bool()>& pred, double timeoutSeconds);

  double frameDelta() const;
  void frameDelta(double seconds);
  bool paced() const { return options_.paced; }
  void paced(bool value) { options_.paced = value; }

  // Per-frame hooks for engine modules; within a phase lower `order` runs first, then by age.
  // Safe to add or remove from inside a system.
  SystemId AddSystem(Phase phase, std::function<void()> fn, int order = 0, std::string name = {});
  void RemoveSystem(SystemId id);

  // One instance per type for this Runtime's life, made on first use (a module's world state:
  // physics world, mixer, event system). Destroyed after the scenes, newest first.
  template <class T>
  T& Service() {
    if (T* t = FindService<T>()) return *t;
    auto p = std::make_shared<T>();
    T* raw = p.get();
    services_.emplace_back(std::type_index(typeid(T)), std::shared_ptr<void>(p));
    return *raw;
  }
  template <class T>
  T* FindService() const {
    for (auto& [type, ptr] : services_)
      if (type == std::type_index(typeid(T))) return static_cast<T*>(ptr.get());
    return nullptr;
  }

  // Application events, sent to every enabled behaviour on an active object.
  void SendApplicationFocus(bool hasFocus);
  void SendApplicationPause(bool paused);
  // Sends OnApplicationQuit and marks the run as ending (RunFrames/RunFor/RunUntil stop early).
  void Quit();
  bool quitRequested() const { return quitRequested_; }

 private:
  struct System {
    SystemId id = 0;
    Phase phase = Phase::Update;
    int order = 0;
    std::string name;
    std::function<void()> fn;
    bool removed = false;
  };
  void RunSystems(Phase phase);

  Options options_;
  std::unique_ptr<detail::World> world_;
  std::vector<std::shared_ptr<System>> systems_;
  SystemId nextSystem_ = 1;
  std::vector<std::pair<std::type_index, std::shared_ptr<void>>> services_;
  bool stepping_ = false;
  bool quitRequested_ = false;
  double wallStart_ = 0.0;
};

}  // namespace engine
