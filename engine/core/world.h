#pragma once
// Engine-internal: the state behind the scene graph and lifecycle of one world of the running
// Runtime, and the clock its worlds share. Game code never includes this; modules use the public
// headers. Every object belongs to the world of its scene; lifecycle calls run with that world
// current, so what they register (physics, UI, navigation) lands in the object's own world.
#include <algorithm>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/event.h"
#include "engine/core/scene.h"
#include "engine/core/scene_manager.h"
#include "engine/time/runtime.h"

namespace engine {
class Template;
namespace detail {

struct World;

struct SceneData {
  World* world = nullptr;  // the world the scene and its objects belong to
  int handle = 0;
  std::string name;
  std::string path;
  std::vector<SceneObject*> roots;
  bool live = false;      // objects in it may be active (false while loading, and for templates)
  bool listed = false;    // visible through SceneManager (loaded)
  bool isAssets = false;  // holds loaded template prototypes
  bool isKeepAcrossLoads = false;
};

enum class FramePhase { Idle, FrameStart, Fixed, Update, Routines, LateUpdate, EndOfFrame, Cleanup };

struct Clock {
  double frameDelta = 1.0 / 60.0;  // unscaled delta of every simulated frame
  double maximumDeltaTime = 1.0 / 3.0;
  double fixedDelta = 0.02;
  double unscaledDelta = 0.0;
  double delta = 0.0;
  double time = 0.0;
  double unscaledTime = 0.0;
  double fixedTime = 0.0;
  double fixedUnscaledTime = 0.0;
  double realtime = 0.0;  // realtimeSinceStartup: wall clock when paced, else unscaledTime
  float timeScale = 1.0f;
  int64_t frameCount = 0;
  int64_t fixedCount = 0;
  bool inFixedStep = false;
  FramePhase phase = FramePhase::Idle;
  double currentTime() const { return inFixedStep ? fixedTime : time; }
};

struct SceneOp;  // scene_manager.cpp

struct World {
  // The clock and the scene-handle counter are the Runtime's, shared by all its worlds.
  World(WorldId id, Clock& clock, int& sceneHandles);
  ~World();
  World(const World&) = delete;
  World& operator=(const World&) = delete;

  WorldId id;
  Clock& clock;
  bool tearingDown = false;
  // Module state of this world (Runtime::Service): physics world, navigation, UI, ...
  ServiceList services;

  // Scenes.
  int& nextSceneHandle;  // handles are unique across worlds, so a Scene never names another's
  std::vector<SceneData*> loadedScenes;  // listed scenes in load order (keep-across-loads excluded)
  std::map<int, std::unique_ptr<SceneData>> scenes;  // every scene by handle, pending ones too
  SceneData* activeScene = nullptr;
  SceneData* keepScene = nullptr;
  SceneData* assetScene = nullptr;
  std::deque<std::shared_ptr<SceneOp>> sceneOps;
  Event<Scene, LoadSceneMode> sceneLoaded;
  Event<Scene> sceneUnloaded;
  Event<Scene, Scene> activeSceneChanged;

  // Templates loaded through Resources, by normalised path.
  std::map<std::string, std::shared_ptr<Template>> templates;
  std::vector<std::string> templateLoadStack;  // cycle guard

  // Lifecycle.
  std::vector<Behaviour*> behaviours;  // creation order; null where one was removed
  std::vector<uint16_t> behaviourSteps;  // beside `behaviours`: each one's overridden steps, 0 in a hole
  // Beside `behaviours` too: the overridden steps of each one enabled for calls and started, else
  // 0 (pooled and switched-off objects).
  std::vector<uint16_t> behaviourRunning;
  // The places in `behaviours` of the running ones whose class overrides a frame step, ascending,
  // one list per frame step: a frame pass visits these instead of scanning every behaviour.
  // `changes` counts the list's edits, so a pass whose calls edited it finds its place again.
  struct RunningList {
    uint16_t step;
    std::vector<std::size_t> places;
    uint64_t changes = 0;
  };
  RunningList runningLists[3] = {{kStepFixedUpdate, {}, 0}, {kStepUpdate, {}, 0}, {kStepLateUpdate, {}, 0}};
  RunningList* RunningListOf(uint16_t step) {
    for (RunningList& l : runningLists)
      if (l.step == step) return &l;
    return nullptr;
  }
  std::size_t behaviourHoles = 0;
  int64_t nextOrder = 1;
  std::vector<Ref<Behaviour>> pendingStart;
  std::vector<std::shared_ptr<RoutineState>> routines;
  std::vector<Ref<Object>> destroyQueue;
  struct Delayed {
    Ref<Object> target;
    double at = 0.0;
  };
  std::vector<Delayed> delayedDestroy;

  SceneData* NewScene(std::string name, std::string path);
  SceneData* KeepScene();
  // Where new root objects go: the active scene, else the first loaded one, else a new empty one.
  SceneData* TargetScene();
};

}  // namespace detail
// Friends' access to the private lifecycle state.
struct BehaviourAccess {
  static bool& awoken(Behaviour* b) { return b->awoken_; }
  static bool& started(Behaviour* b) { return b->started_; }
  static bool& enabled(Behaviour* b) { return b->enabled_; }
  static bool& callbackEnabled(Behaviour* b) { return b->callbackEnabled_; }
  static bool& destroyedCalled(Behaviour* b) { return b->destroyedCalled_; }
  static int64_t& order(Behaviour* b) { return b->order_; }
  static std::size_t& listIndex(Behaviour* b) { return b->listIndex_; }
  static std::vector<std::shared_ptr<detail::RoutineState>>& routines(Behaviour* b) { return b->routines_; }
  static detail::World*& world(Behaviour* b) { return b->world_; }
};
struct SceneObjectAccess {
  static bool& activeInHierarchy(SceneObject* o) { return o->activeInHierarchy_; }
  static bool& destroying(SceneObject* o) { return o->destroying_; }
  static detail::SceneData*& scene(SceneObject* o) { return o->scene_; }
  static std::vector<std::unique_ptr<Component>>& components(SceneObject* o) { return o->components_; }
  static Transform*& transform(SceneObject* o) { return o->transform_; }
  static SceneObject* New() { return new SceneObject(); }
};
struct TransformAccess {
  static Transform*& parent(Transform* t) { return t->parent_; }
  static std::vector<Transform*>& children(Transform* t) { return t->children_; }
};
struct ComponentAccess {
  static void SetOwner(Component* c, SceneObject* o) { c->gameObject_ = o; }
};
namespace detail {

World* CurrentWorld();
void SetCurrentWorld(World* w);
// The running world; aborts with a clear message when no Runtime exists.
World& RequireWorld();
// Every world that exists, in creation order.
const std::vector<World*>& Worlds();
bool IsLiveWorld(const World* w);
World* FirstWorld();
// The world an object (or a component's object) belongs to; the current one for an object that
// has no scene yet.
World* WorldOf(const Object* o);

// Makes `w` current until the scope ends (no change for nullptr). For lifecycle calls made on an
// object of another world than the current one.
class WorldSwitch {
 public:
  explicit WorldSwitch(World* w) : saved_(CurrentWorld()) {
    if (w) SetCurrentWorld(w);
  }
  // Back to the saved world, or to the first one when that world was destroyed meanwhile.
  ~WorldSwitch() { SetCurrentWorld(IsLiveWorld(saved_) || !saved_ ? saved_ : FirstWorld()); }
  WorldSwitch(const WorldSwitch&) = delete;
  WorldSwitch& operator=(const WorldSwitch&) = delete;

 private:
  World* saved_;
};

// Object graph primitives (no lifecycle calls).
SceneObject* NewObject(std::string name, SceneData* scene, Transform* parent);
SceneData* SceneOf(const SceneObject* o);
void SetScene(SceneObject* root, SceneData* scene);  // moves a root (and its tree) to a scene
void AssignSceneRecursive(SceneObject* o, SceneData* scene);  // scene pointer only, no lists
void RegisterBehaviour(Behaviour* b);
void UnregisterBehaviour(Behaviour* b);
// Brings b's entry in its world's behaviourRunning up to date after its enabled or started state
// changed.
void RefreshRunning(Behaviour* b);

// Lifecycle.
// Brings activeInHierarchy of o and its tree up to date, running Awake/OnEnable/OnDisable.
void RefreshActive(SceneObject* o);
void AwakeBehaviour(Behaviour* b);
void EnableBehaviour(Behaviour* b);
void DisableBehaviour(Behaviour* b);
void RunPendingStarts();
void DestroyNow(Object* o);
void DestroyTreeNow(SceneObject* o);
void ProcessDestroyQueue();
void CompactBehaviours();
void StopRoutinesOf(Behaviour* b);

// Calls f on every running behaviour whose class overrides `step` (a frame step's bit), in
// creation order. A behaviour added meanwhile waits for the next pass; one that starts or stops
// running during the pass is called or skipped as its state is when the pass reaches its place.
template <class F>
void ForEachRunning(uint16_t step, F&& f) {
  World& w = RequireWorld();
  World::RunningList& list = *w.RunningListOf(step);
  const std::size_t n = w.behaviours.size();
  for (std::size_t k = 0; k < list.places.size();) {
    const std::size_t i = list.places[k];
    if (i >= n) break;
    const uint64_t changes = list.changes;
    Behaviour* b = w.behaviours[i];
    if (b && b->isActiveAndEnabled() && BehaviourAccess::started(b)) f(b);
    if (list.changes == changes) ++k;
    else k = static_cast<std::size_t>(std::upper_bound(list.places.begin(), list.places.end(), i) - list.places.begin());
  }
}

// Routines.
enum class RoutinePass { Frame, Fixed, EndOfFrame };
void ResumeRoutines(RoutinePass pass);
void PruneRoutines();

// Scenes (scene_manager.cpp).
void ProcessSceneOps();
void TeardownWorld(World& w);

}  // namespace detail
}  // namespace engine
