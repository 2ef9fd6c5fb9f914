/*
 * Keeps the scene graph of one or more worlds and drives the lifecycle of the behaviours in it,
 * with one world current at a time. RefreshActive walks an object tree and runs Awake, OnEnable
 * and OnDisable; enabling queues a behaviour for RunPendingStarts, and ProcessDestroyQueue carries
 * out the destructions that have fallen due. Behaviours sit in parallel per-world arrays where
 * removal leaves a null hole, so places hold until CompactBehaviours renumbers them. Callbacks can
 * change or destroy the objects being walked, so the tree walks hold Refs and test them again
 * after calling out.
 */
#include "engine/core/world.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "engine/core/component_epoch.h"
#include "engine/core/log.h"
#include "engine/core/object_api.h"
#include "engine/core/transform.h"

namespace engine::detail {
namespace {
World* g_world = nullptr;
std::vector<World*> g_worlds;  // every live world, in creation order

Behaviour* AsBehaviour(Component* c) { return dynamic_cast<Behaviour*>(c); }

template <class T>
void EraseValue(std::vector<T>& v, const T& value) {
  auto it = std::find(v.begin(), v.end(), value);
  if (it != v.end()) v.erase(it);
}
}  // namespace

World::World(WorldId worldId, Clock& sharedClock, int& sceneHandles)
    : id(worldId), clock(sharedClock), nextSceneHandle(sceneHandles) {
  g_worlds.push_back(this);
}
World::~World() {
  EraseValue(g_worlds, this);
  // No other world is chosen here, so RequireWorld aborts until one is made current; a WorldSwitch
  // that saved this world falls back to the first one left.
  if (g_world == this) g_world = nullptr;
}

// The scene starts neither live nor listed, so its objects stay inactive until a caller sets the
// flags. The map owns the record through a unique_ptr, which keeps the returned pointer valid
// while other scenes come and go.
SceneData* World::NewScene(std::string name, std::string path) {
  auto s = std::make_unique<SceneData>();
  s->world = this;
  s->handle = nextSceneHandle++;
  s->name = std::move(name);
  s->path = std::move(path);
  SceneData* raw = s.get();
  scenes[raw->handle] = std::move(s);
  return raw;
}

SceneData* World::KeepScene() {
  if (!keepScene) {
    // Made on first use and kept out of loadedScenes. It must be live, or the roots moved into it
    // would be switched off by ShouldBeActive.
    keepScene = NewScene("DontDestroyOnLoad", "");
    keepScene->live = true;
    keepScene->listed = true;
    keepScene->isKeepAcrossLoads = true;
  }
  return keepScene;
}

SceneData* World::TargetScene() {
  if (activeScene) return activeScene;
  if (!loadedScenes.empty()) return loadedScenes.front();
  SceneData* s = NewScene("Untitled", "");
  s->listed = true;
  s->live = true;
  loadedScenes.push_back(s);
  ObjectTreeChanged();
  activeScene = s;
  return s;
}

World* CurrentWorld() { return g_world; }
void SetCurrentWorld(World* w) { g_world = w; }

const std::vector<World*>& Worlds() { return g_worlds; }

World* FirstWorld() { return g_worlds.empty() ? nullptr : g_worlds.front(); }

bool IsLiveWorld(const World* w) { return w && std::find(g_worlds.begin(), g_worlds.end(), w) != g_worlds.end(); }

// A component is traced through its object to the scene. A null `o` fails both casts and gives the
// current world, which may itself be null.
World* WorldOf(const Object* o) {
  const SceneObject* so = dynamic_cast<const SceneObject*>(o);
  if (!so) {
    if (auto* c = dynamic_cast<const Component*>(o)) so = c->gameObject();
  }
  SceneData* s = so ? SceneOf(so) : nullptr;
  return s && s->world ? s->world : g_world;
}

World& RequireWorld() {
  if (!g_world) {
    std::fprintf(stderr, "engine: no Runtime exists; create an engine::Runtime before using scene objects\n");
    std::abort();
  }
  return *g_world;
}

// ---- object graph ----------------------------------------------------------------------------

SceneObject* NewObject(std::string name, SceneData* scene, Transform* parent) {
  SceneObject* o = SceneObjectAccess::New();
  o->name(std::move(name));
  // The transform has to exist before the parent branch below, which links through o->transform().
  o->AttachComponent(std::make_unique<Transform>());
  // A parent decides the scene and the `scene` argument is then ignored. Only parentless objects
  // enter a scene's root list.
  if (parent) {
    SceneObjectAccess::scene(o) = SceneOf(parent->gameObject());
    TransformAccess::parent(o->transform()) = parent;
    TransformAccess::children(parent).push_back(o->transform());
  } else {
    SceneObjectAccess::scene(o) = scene;
    if (scene) scene->roots.push_back(o);
  }
  return o;
}

SceneData* SceneOf(const SceneObject* o) { return SceneObjectAccess::scene(const_cast<SceneObject*>(o)); }

void AssignSceneRecursive(SceneObject* o, SceneData* scene) {
  SceneObjectAccess::scene(o) = scene;
  for (Transform* c : o->transform()->children()) AssignSceneRecursive(c->gameObject(), scene);
}

// Expects a root, since it edits root lists and never looks at a parent link. The scene pointers
// of the whole tree change before RefreshActive, because that reads the new scene's live flag:
// moving from a scene that is not live to a live one can run Awake and OnEnable here.
void SetScene(SceneObject* root, SceneData* scene) {
  SceneData* old = SceneOf(root);
  if (old == scene) return;
  if (old) EraseValue(old->roots, root);
  if (scene) scene->roots.push_back(root);
  AssignSceneRecursive(root, scene);
  RefreshActive(root);
  ObjectTreeChanged();
}

void RegisterBehaviour(Behaviour* b) {
  World* home = WorldOf(b->gameObject());
  if (!home) home = &RequireWorld();
  World& w = *home;
  BehaviourAccess::world(b) = home;
  BehaviourAccess::order(b) = w.nextOrder++;
  // The place is the size before the push. The three arrays must grow together, as one index
  // serves them all.
  BehaviourAccess::listIndex(b) = w.behaviours.size();
  w.behaviours.push_back(b);
  w.behaviourSteps.push_back(b->overriddenSteps());
  w.behaviourRunning.push_back(0);
  RefreshRunning(b);
}

namespace {
// Sets the running steps of the behaviour at place i, keeping the frame steps' lists in step.
void SetRunning(World& w, std::size_t i, uint16_t steps) {
  const uint16_t was = w.behaviourRunning[i];
  if (was == steps) return;
  w.behaviourRunning[i] = steps;
  for (World::RunningList& list : w.runningLists) {
    // The XOR leaves the bits that differ. Going from 0b01 to 0b11 leaves 0b10, so only the list
    // for that bit is edited.
    if (((was ^ steps) & list.step) == 0) continue;
    // Finds the place or where it belongs, which keeps the list ascending: 7 goes into {2, 5, 9}
    // before the 9. The erase relies on the old bit having put i in the list.
    auto at = std::lower_bound(list.places.begin(), list.places.end(), i);
    if (steps & list.step) list.places.insert(at, i);
    else list.places.erase(at);
    ++list.changes;
  }
}
}  // namespace

void RefreshRunning(Behaviour* b) {
  World* w = BehaviourAccess::world(b);
  if (!IsLiveWorld(w)) return;
  std::size_t i = BehaviourAccess::listIndex(b);
  // An unregistered behaviour still remembers its old place, so the slot must be seen to hold b
  // before it is written.
  if (i >= w->behaviours.size() || w->behaviours[i] != b) return;
  bool running = BehaviourAccess::callbackEnabled(b) && BehaviourAccess::started(b);
  SetRunning(*w, i, running ? w->behaviourSteps[i] : 0);
}

// Leaves a hole instead of erasing, so the places stored in other behaviours and in the running
// lists stay right. A second call finds null in the slot and does nothing, which keeps the hole
// count exact.
void UnregisterBehaviour(Behaviour* b) {
  World* w = BehaviourAccess::world(b);
  if (!IsLiveWorld(w)) return;
  std::size_t i = BehaviourAccess::listIndex(b);
  if (i < w->behaviours.size() && w->behaviours[i] == b) {
    SetRunning(*w, i, 0);
    w->behaviours[i] = nullptr;
    w->behaviourSteps[i] = 0;
    ++w->behaviourHoles;
  }
}

// Closes the holes in the current world only, keeping creation order. `out` never passes i, so no
// unread entry is overwritten: {A, null, C} moves C from place 2 to 1. Places change here, so it
// must not run inside a ForEachRunning pass, which resumes by place number.
void CompactBehaviours() {
  World& w = RequireWorld();
  if (w.behaviourHoles == 0) return;
  std::size_t out = 0;
  for (std::size_t i = 0; i < w.behaviours.size(); ++i) {
    Behaviour* b = w.behaviours[i];
    if (!b) continue;
    BehaviourAccess::listIndex(b) = out;
    w.behaviourSteps[out] = w.behaviourSteps[i];
    w.behaviourRunning[out] = w.behaviourRunning[i];
    w.behaviours[out++] = b;
  }
  w.behaviours.resize(out);
  w.behaviourSteps.resize(out);
  w.behaviourRunning.resize(out);
  w.behaviourHoles = 0;
  // The old lists name places from before the move, so they are rebuilt from behaviourRunning.
  for (World::RunningList& list : w.runningLists) {
    list.places.clear();
    for (std::size_t i = 0; i < out; ++i)
      if (w.behaviourRunning[i] & list.step) list.places.push_back(i);
    ++list.changes;
  }
}

// ---- lifecycle ------------------------------------------------------------------------------

static World* HomeOf(Behaviour* b) {
  World* w = BehaviourAccess::world(b);
  return IsLiveWorld(w) ? w : nullptr;
}

void AwakeBehaviour(Behaviour* b) {
  if (BehaviourAccess::awoken(b)) return;
  // Set before the call, so an Awake that leads back here does not run twice.
  BehaviourAccess::awoken(b) = true;
  WorldSwitch in(HomeOf(b));
  b->Awake();
}

void EnableBehaviour(Behaviour* b) {
  if (BehaviourAccess::callbackEnabled(b)) return;
  BehaviourAccess::callbackEnabled(b) = true;
  RefreshRunning(b);
  WorldSwitch in(HomeOf(b));
  // Comes after the switch so that the entry lands in the behaviour's own world. Turning off and
  // on again before the first Start queues it twice; the started flag lets only one entry through.
  if (!BehaviourAccess::started(b)) RequireWorld().pendingStart.emplace_back(b);
  b->OnEnable();
}

void DisableBehaviour(Behaviour* b) {
  if (!BehaviourAccess::callbackEnabled(b)) return;
  // Cleared before OnDisable, so a nested disable returns at once. A pending start stays queued
  // and is skipped when its turn comes.
  BehaviourAccess::callbackEnabled(b) = false;
  RefreshRunning(b);
  WorldSwitch in(HomeOf(b));
  b->OnDisable();
}

static bool ShouldBeActive(SceneObject* o) {
  if (!o->activeSelf() || SceneObjectAccess::destroying(o)) return false;
  Transform* p = o->transform()->parent();
  // Reads the parent's stored state instead of climbing to the root, so a parent must be brought
  // up to date before its children.
  if (p) return p->gameObject()->activeInHierarchy();
  SceneData* s = SceneOf(o);
  return s && s->live;
}

void RefreshActive(SceneObject* o) {
  bool should = ShouldBeActive(o);
  if (should == o->activeInHierarchy()) return;
  WorldSwitch in(WorldOf(o));
  // Set before the callbacks, so they see the new state and a nested RefreshActive compares
  // against it.
  SceneObjectAccess::activeInHierarchy(o) = should;
  Ref<SceneObject> self(o);
  auto& comps = SceneObjectAccess::components(o);
  if (should) {
    // Walks by index because a callback may add components and move the vector's storage; the
    // added ones are reached too.
    for (std::size_t i = 0; i < comps.size(); ++i) {
      if (!self || !o->activeInHierarchy()) return;  // deactivated or destroyed by a callback
      Behaviour* b = AsBehaviour(comps[i].get());
      if (!b) continue;
      Ref<Behaviour> bref(b);
      AwakeBehaviour(b);
      if (!self || !o->activeInHierarchy()) return;
      // Awake runs even for a behaviour that is switched off, but OnEnable does not. Awake may
      // also have removed b or changed its flag, so both are looked at afterwards.
      if (bref && b->enabled()) EnableBehaviour(b);
    }
  } else {
    for (std::size_t i = 0; i < comps.size(); ++i) {
      if (!self) return;
      Behaviour* b = AsBehaviour(comps[i].get());
      if (!b) continue;
      StopRoutinesOf(b);
      DisableBehaviour(b);
    }
  }
  // If a callback flipped the object again, the nested call has dealt with the children for the
  // newer state.
  if (!self || o->activeInHierarchy() != should) return;
  // Works from a copy because callbacks may reparent or destroy children. One that has left this
  // parent meanwhile is skipped.
  std::vector<Ref<SceneObject>> kids;
  for (Transform* c : o->transform()->children()) kids.emplace_back(c->gameObject());
  for (auto& k : kids) {
    SceneObject* child = k.get();
    if (!child || child->transform()->parent() != o->transform()) continue;
    RefreshActive(child);
    if (!self) return;
  }
}

void RunPendingStarts() {
  World& w = RequireWorld();
  // A Start that enables further behaviours appends to this queue, and the index loop starts those
  // in the same run.
  for (std::size_t i = 0; i < w.pendingStart.size(); ++i) {
    Behaviour* b = w.pendingStart[i].get();
    // A behaviour that is inactive now loses its entry in the clear below; EnableBehaviour queues
    // it again later.
    if (!b || BehaviourAccess::started(b) || !b->isActiveAndEnabled()) continue;
    BehaviourAccess::started(b) = true;
    RefreshRunning(b);
    b->Start();
  }
  w.pendingStart.clear();
}

void StopRoutinesOf(Behaviour* b) {
  // The list is taken out first, so stopping a routine cannot disturb the loop through b's own
  // list.
  auto list = std::move(BehaviourAccess::routines(b));
  BehaviourAccess::routines(b).clear();
  for (auto& r : list) StopRoutineState(r);
}

// ---- destruction ------------------------------------------------------------------------------

static void CollectTree(SceneObject* o, std::vector<SceneObject*>& out) {
  out.push_back(o);
  for (Transform* c : o->transform()->children()) CollectTree(c->gameObject(), out);
}

// Frees children before their parent. The lifecycle calls must be done by now, as DestroyTreeNow
// does them.
static void DeleteTree(SceneObject* o) {
  auto kids = o->transform()->children();
  for (Transform* c : kids) DeleteTree(c->gameObject());
  auto& comps = SceneObjectAccess::components(o);
  for (auto& c : comps) {
    if (auto* b = AsBehaviour(c.get())) {
      StopRoutinesOf(b);
      // Must come before the component is freed, or the world's array would keep a dangling
      // pointer.
      UnregisterBehaviour(b);
    }
    ObjectAccess::Release(c.get());
  }
  ObjectAccess::Release(o);
  // Components go in reverse order, the transform last; the children are already gone.
  TransformAccess::children(o->transform()).clear();
  while (!comps.empty()) comps.pop_back();
  ComponentListsChanged();
  delete o;
}

void DestroyTreeNow(SceneObject* o) {
  if (!o || !o->alive() || SceneObjectAccess::destroying(o)) return;
  Ref<SceneObject> self(o);
  std::vector<SceneObject*> tree;
  CollectTree(o, tree);
  std::vector<Ref<SceneObject>> refs(tree.begin(), tree.end());
  // The whole tree is marked before the first callback. ShouldBeActive then refuses to switch
  // these objects on again, and DestroyNow leaves their components to this call.
  for (SceneObject* t : tree) SceneObjectAccess::destroying(t) = true;
  // OnDisable down the tree, as a deactivation would.
  for (auto& r : refs) {
    SceneObject* t = r.get();
    if (!t) continue;
    SceneObjectAccess::activeInHierarchy(t) = false;
    auto& comps = SceneObjectAccess::components(t);
    for (std::size_t i = 0; i < comps.size(); ++i) {
      if (auto* b = AsBehaviour(comps[i].get())) {
        StopRoutinesOf(b);
        DisableBehaviour(b);
      }
    }
  }
  // OnDestroy for every behaviour that was ever awoken.
  for (auto& r : refs) {
    SceneObject* t = r.get();
    if (!t) continue;
    auto& comps = SceneObjectAccess::components(t);
    for (std::size_t i = 0; i < comps.size(); ++i) {
      auto* b = AsBehaviour(comps[i].get());
      if (!b || !BehaviourAccess::awoken(b) || BehaviourAccess::destroyedCalled(b)) continue;
      BehaviourAccess::destroyedCalled(b) = true;
      // OnDisable may have started routines since the first stop.
      StopRoutinesOf(b);
      WorldSwitch in(HomeOf(b));
      b->OnDestroy();
    }
  }
  if (!self) return;
  // Unlink and free.
  Transform* parent = o->transform()->parent();
  if (parent) {
    // DeleteTree does not touch the parent's list, so the link has to go first.
    EraseValue(TransformAccess::children(parent), o->transform());
    TransformAccess::parent(o->transform()) = nullptr;
  } else if (SceneData* s = SceneOf(o)) {
    EraseValue(s->roots, o);
  }
  DeleteTree(o);
}

static void DestroyComponentNow(Component* c) {
  if (dynamic_cast<Transform*>(c)) {
    Log::Error("Destroy > a Transform cannot be destroyed; destroy its gameObject instead");
    return;
  }
  SceneObject* owner = c->gameObject();
  // OnDisable and OnDestroy may themselves destroy c, so this is tested after each of them before
  // c is used again.
  Ref<Component> self(c);
  if (auto* b = AsBehaviour(c)) {
    StopRoutinesOf(b);
    DisableBehaviour(b);
    if (self && BehaviourAccess::awoken(b) && !BehaviourAccess::destroyedCalled(b)) {
      BehaviourAccess::destroyedCalled(b) = true;
      WorldSwitch in(HomeOf(b));
      b->OnDestroy();
    }
    if (!self) return;
    StopRoutinesOf(b);
    UnregisterBehaviour(b);
  }
  if (!self) return;
  auto owned = owner->DetachComponent(c);
  owned.reset();
}

void DestroyNow(Object* o) {
  if (!o || !o->alive()) return;
  // Components unregister from their own world's modules, whichever world is current.
  WorldSwitch in(WorldOf(o));
  if (auto* so = dynamic_cast<SceneObject*>(o)) {
    DestroyTreeNow(so);
  } else if (auto* c = dynamic_cast<Component*>(o)) {
    if (SceneObjectAccess::destroying(c->gameObject())) return;
    DestroyComponentNow(c);
  }
}

void ProcessDestroyQueue() {
  World& w = RequireWorld();
  // Timed destructions whose time has come join the queue.
  double now = w.clock.time;
  // i advances only past kept entries, since an erase moves the next one into place i. The small
  // tolerance absorbs rounding: a due time of 2.0 is met at a clock of 1.9999999995.
  for (std::size_t i = 0; i < w.delayedDestroy.size();) {
    auto& d = w.delayedDestroy[i];
    if (!d.target) {
      w.delayedDestroy.erase(w.delayedDestroy.begin() + static_cast<std::ptrdiff_t>(i));
    } else if (d.at <= now + 1e-9) {
      // Taken before the erase, which ends the life of what `d` refers to.
      Object* t = d.target.get();
      w.delayedDestroy.erase(w.delayedDestroy.begin() + static_cast<std::ptrdiff_t>(i));
      Destroy(t);
    } else {
      ++i;
    }
  }
  // OnDestroy may destroy more; keep going until the queue is empty.
  for (std::size_t i = 0; i < w.destroyQueue.size(); ++i) {
    Object* o = w.destroyQueue[i].get();
    // An entry whose object has already gone, for instance with its parent's tree, reads as null
    // and is passed over.
    if (o) DestroyNow(o);
  }
  w.destroyQueue.clear();
}

}  // namespace engine::detail
