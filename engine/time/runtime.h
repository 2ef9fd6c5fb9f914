#pragma once
// Runtime: owns the engine's clock and worlds and runs the frame loop. Exactly one exists at a
// time; make it first (tests: one per test). It starts with one world, the main world; several
// game clients in one process (multi-client tests) each get a world of their own (CreateWorld):
// its scenes, objects, routines and module services (physics world, navigation, UI, audio, ...),
// so no client's objects meet another's, all on the one clock. Static lookups (scene queries,
// physics casts, FindObjectOfType) resolve to the current world; WorldScope switches it, and the
// frame loop makes each world current while it runs that world's part of a phase.
// Step() runs one frame, each phase for every world in creation order:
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
#include <deque>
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
struct Clock;
using ServiceList = std::vector<std::pair<std::type_index, std::shared_ptr<void>>>;
}  // namespace detail

// A world of the running Runtime; 0 names none.
using WorldId = uint32_t;

// Where a module's per-frame work plugs into the frame.
enum class Phase { FrameStart, FixedUpdate, Physics, PreUpdate, Update, AfterRoutines, LateUpdate, EndOfFrame };

using SystemId = uint64_t;

class Runtime {
 public:
  struct Options {
    double frameDelta = 1.0 / 60.0;  // simulated seconds per frame
    bool paced = false;              // sleep so frames keep to real time
    double paceRate = 1.0;           // when paced: simulated seconds per wall second
  };

  Runtime();
  explicit Runtime(Options options);
  // Destroys every scene (OnDisable/OnDestroy run), then the services in reverse order.
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // The Runtime in use, or nullptr.
  static Runtime* current();
  // A number no other Runtime of this process had: a holder of a WorldId can tell its Runtime.
  uint64_t serial() const { return serial_; }

  // ---- worlds ----
  static constexpr WorldId kMainWorld = 1;  // made with the Runtime, lives as long as it does
  // A new empty world (with an empty active scene), on this Runtime's clock.
  WorldId CreateWorld();
  // Tears the world down as the Runtime's end would (OnDisable/OnDestroy of its objects, then its
  // services); at the end of the frame when called during one. The main world is refused.
  void DestroyWorld(WorldId id);
  bool HasWorld(WorldId id) const;
  // The world static lookups and new objects resolve to now.
  WorldId currentWorld() const;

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

  // One instance per type for the current world's life, made on first use (a module's world
  // state: physics world, mixer, event system). Destroyed after the world's scenes, newest first.
  // Systems a service adds while it is made run with its world current.
  template <class T>
  T& Service() {
    return Make<T>(CurrentServices());
  }
  template <class T>
  T* FindService() const {
    return Find<T>(const_cast<Runtime*>(this)->CurrentServices());
  }
  // One instance per type for the whole Runtime, shared by every world: a stand-in for something
  // outside the game clients (an embedded server). Made with the main world current, so the
  // systems it adds run once a frame; destroyed after every world.
  template <class T>
  T& SharedService() {
    if (T* t = Find<T>(sharedServices_)) return *t;
    WorldId saved = EnterWorld(kMainWorld);
    T& made = Make<T>(sharedServices_);
    EnterWorld(saved);
    return made;
  }

  // Application events, sent to every enabled behaviour on an active object.
  void SendApplicationFocus(bool hasFocus);
  void SendApplicationPause(bool paused);
  // Sends OnApplicationQuit and marks the run as ending (RunFrames/RunFor/RunUntil stop early).
  void Quit();
  bool quitRequested() const { return quitRequested_; }

 private:
  friend class WorldScope;
  struct System {
    SystemId id = 0;
    Phase phase = Phase::Update;
    int order = 0;
    std::string name;
    std::function<void()> fn;
    detail::World* world = nullptr;  // runs while that world's part of its phase runs
    bool removed = false;
  };
  template <class T>
  static T* Find(const detail::ServiceList& list) {
    const std::type_index wanted(typeid(T));
    // Services are looked up many times a frame: their type names compare by address first,
    // since a type's name has one copy in the program; the full comparison covers the rest.
    for (auto& [type, ptr] : list)
      if (type.name() == wanted.name()) return static_cast<T*>(ptr.get());
    for (auto& [type, ptr] : list)
      if (type == wanted) return static_cast<T*>(ptr.get());
    return nullptr;
  }
  template <class T>
  static T& Make(detail::ServiceList& list) {
    if (T* t = Find<T>(list)) return *t;
    auto p = std::make_shared<T>();
    T* raw = p.get();
    list.emplace_back(std::type_index(typeid(T)), std::shared_ptr<void>(p));
    return *raw;
  }
  detail::ServiceList& CurrentServices();
  // Makes `id` current (when it exists); returns the world that was current.
  WorldId EnterWorld(WorldId id);
  detail::World* FindWorld(WorldId id) const;
  // Calls fn with each world current in turn (those existing when the pass began).
  template <class F>
  void ForEachWorld(F&& fn);
  void RunSystems(Phase phase);
  void TeardownWorld(detail::World& w);
  void DestroyPendingWorlds();

  Options options_;
  std::unique_ptr<detail::Clock> clock_;
  int sceneHandles_ = 1;
  std::vector<std::unique_ptr<detail::World>> worlds_;  // the main world first
  WorldId nextWorld_ = kMainWorld;
  std::vector<WorldId> worldsToDestroy_;
  uint64_t serial_ = 0;
  std::vector<std::shared_ptr<System>> systems_;
  // RunSystems' lists of the systems to run, one per nesting depth, kept for their capacity.
  std::deque<std::vector<std::shared_ptr<System>>> runLists_;
  std::size_t runDepth_ = 0;
  SystemId nextSystem_ = 1;
  detail::ServiceList sharedServices_;
  bool stepping_ = false;
  bool quitRequested_ = false;
  double wallStart_ = 0.0;
};

// Makes a world of the current Runtime current until the scope ends, then restores the one that
// was (the main world when that one has gone meanwhile). Nothing happens without a Runtime or
// for a world that does not exist.
class WorldScope {
 public:
  explicit WorldScope(WorldId id);
  ~WorldScope();
  WorldScope(const WorldScope&) = delete;
  WorldScope& operator=(const WorldScope&) = delete;

 private:
  uint64_t runtime_ = 0;
  WorldId saved_ = 0;
};

}  // namespace engine
