/*
 * Runs the frame loop over a list of worlds that share one clock. Step advances the clock, then
 * goes through the frame phase by phase; within a phase ForEachWorld makes the worlds current in
 * turn, and RunSystems and the detail calls work on whichever world is current. A client world
 * asked to go during a frame is queued and torn down once the phases are done. Systems and
 * per-world services belong to the world that was current when they were made, so the right world
 * must be current before either is asked for.
 */
#include "engine/time/runtime.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "engine/core/log.h"
#include "engine/core/world.h"

namespace engine {
namespace {
Runtime* g_runtime = nullptr;
// Starts at 1 so that 0, the value a WorldScope holds when it entered nothing, matches no Runtime.
uint64_t g_nextSerial = 1;
bool g_ending = false;  // the Runtime is tearing its worlds down

double WallSeconds() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}
}  // namespace

Runtime::Runtime() : Runtime(Options{}) {}

Runtime::Runtime(Options options) : options_(options) {
  if (g_runtime || detail::CurrentWorld()) {
    std::fprintf(stderr, "engine: a second Runtime was created while one exists; only one may live at a time\n");
    std::abort();
  }
  g_runtime = this;
  serial_ = g_nextSerial++;
  clock_ = std::make_unique<detail::Clock>();
  CreateWorld();
  detail::SetCurrentWorld(worlds_.front().get());
  frameDelta(options.frameDelta);
  wallStart_ = WallSeconds();
}

Runtime::~Runtime() {
  // Client worlds first (newest first), then the main world, then what they all shared.
  // A world asked to go while the Runtime ends (its owner freed by a teardown) goes here anyway.
  g_ending = true;
  while (worlds_.size() > 1) {
    TeardownWorld(*worlds_.back());
    worlds_.pop_back();
  }
  detail::SetCurrentWorld(worlds_.front().get());
  TeardownWorld(*worlds_.front());
  systems_.clear();
  while (!sharedServices_.empty()) sharedServices_.pop_back();
  // The main world stays current and allocated while the shared services go, so the pointer is
  // cleared just before the worlds are freed.
  detail::SetCurrentWorld(nullptr);
  worlds_.clear();
  g_runtime = nullptr;
  g_ending = false;
}

Runtime* Runtime::current() { return g_runtime; }

// ---- worlds ---------------------------------------------------------------------------------

WorldId Runtime::CreateWorld() {
  WorldId id = nextWorld_++;
  auto w = std::make_unique<detail::World>(id, *clock_, sceneHandles_);
  // An empty scene to start in, as engines open with one.
  detail::SceneData* s = w->NewScene("Untitled", "");
  s->listed = true;
  s->live = true;
  w->loadedScenes.push_back(s);
  w->activeScene = s;
  worlds_.push_back(std::move(w));
  return id;
}

detail::World* Runtime::FindWorld(WorldId id) const {
  for (auto& w : worlds_)
    if (w->id == id) return w.get();
  return nullptr;
}

bool Runtime::HasWorld(WorldId id) const { return FindWorld(id) != nullptr; }

WorldId Runtime::currentWorld() const {
  detail::World* w = detail::CurrentWorld();
  return w ? w->id : 0;
}

WorldId Runtime::EnterWorld(WorldId id) {
  WorldId was = currentWorld();
  if (detail::World* w = FindWorld(id)) detail::SetCurrentWorld(w);
  return was;
}

detail::ServiceList& Runtime::CurrentServices() {
  detail::World* w = detail::CurrentWorld();
  return (w ? w : worlds_.front().get())->services;
}

void Runtime::TeardownWorld(detail::World& w) {
  detail::WorldSwitch in(&w);
  // Scenes go before services, since OnDisable and OnDestroy code may still use them; popping from
  // the back destroys the newest service first.
  detail::TeardownWorld(w);
  while (!w.services.empty()) w.services.pop_back();
  // Whatever else registered into this world's phases goes with it.
  for (auto& s : systems_)
    if (s->world == &w) s->removed = true;
  // A RunSystems pass in progress holds its own references to these systems, so erasing them here
  // would not stop it; the removed flag set above does.
  std::erase_if(systems_, [&w](const auto& s) { return s->world == &w; });
}

void Runtime::DestroyWorld(WorldId id) {
  if (id == kMainWorld) {
    Log::Error("Runtime.DestroyWorld > the main world lives as long as the Runtime");
    return;
  }
  detail::World* target = FindWorld(id);
  if (!target || target->tearingDown || g_ending) return;
  // The running frame may still be using this world, so its id waits, once however often it is
  // asked for, until Step ends.
  if (stepping_) {
    if (std::find(worldsToDestroy_.begin(), worldsToDestroy_.end(), id) == worldsToDestroy_.end())
      worldsToDestroy_.push_back(id);
    return;
  }
  detail::World* w = FindWorld(id);
  bool wasCurrent = detail::CurrentWorld() == w;
  TeardownWorld(*w);
  std::erase_if(worlds_, [w](const auto& p) { return p.get() == w; });
  if (wasCurrent) detail::SetCurrentWorld(worlds_.front().get());
}

void Runtime::DestroyPendingWorlds() {
  auto ids = std::move(worldsToDestroy_);
  worldsToDestroy_.clear();
  for (WorldId id : ids) DestroyWorld(id);
}

// Walks a copy of the ids and looks each one up again, so fn may create or destroy worlds without
// upsetting the loop. The last world visited stays current; callers hold a WorldScope to get their
// own back.
template <class F>
void Runtime::ForEachWorld(F&& fn) {
  std::vector<WorldId> ids;
  ids.reserve(worlds_.size());
  for (auto& w : worlds_) ids.push_back(w->id);
  for (WorldId id : ids) {
    detail::World* w = FindWorld(id);
    if (!w) continue;
    detail::SetCurrentWorld(w);
    fn();
  }
}

WorldScope::WorldScope(WorldId id) {
  Runtime* rt = Runtime::current();
  if (!rt || !rt->HasWorld(id)) return;
  runtime_ = rt->serial();
  saved_ = rt->EnterWorld(id);
}

WorldScope::~WorldScope() {
  Runtime* rt = Runtime::current();
  // Comparing serials covers a Runtime that ended, or was replaced by a new one, inside the scope:
  // world ids start over in a new Runtime and could match by accident.
  if (!rt || rt->serial() != runtime_) return;
  rt->EnterWorld(rt->HasWorld(saved_) ? saved_ : Runtime::kMainWorld);
}

// ---- clock and systems ------------------------------------------------------------------------

double Runtime::frameDelta() const { return clock_->frameDelta; }

void Runtime::frameDelta(double seconds) {
  if (!(seconds > 0.0) || seconds > 10.0) {
    Log::Error("Runtime.frameDelta > must be above 0 and at most 10 s");
    return;
  }
  options_.frameDelta = seconds;
  clock_->frameDelta = seconds;
}

SystemId Runtime::AddSystem(Phase phase, std::function<void()> fn, int order, std::string name) {
  auto s = std::make_shared<System>();
  s->id = nextSystem_++;
  s->phase = phase;
  s->order = order;
  s->name = std::move(name);
  s->fn = std::move(fn);
  s->world = detail::CurrentWorld() ? detail::CurrentWorld() : worlds_.front().get();
  // Keeps systems_ sorted by phase, then order, then id, which is what gives RunSystems its order.
  // With orders 0 and 5 present in a phase, a new system of order 0 lands between them.
  auto at = std::upper_bound(systems_.begin(), systems_.end(), s, [](const auto& a, const auto& b) {
    if (a->phase != b->phase) return a->phase < b->phase;
    if (a->order != b->order) return a->order < b->order;
    return a->id < b->id;
  });
  SystemId id = s->id;
  systems_.insert(at, std::move(s));
  return id;
}

void Runtime::RemoveSystem(SystemId id) {
  for (auto it = systems_.begin(); it != systems_.end(); ++it) {
    if ((*it)->id == id) {
      (*it)->removed = true;
      systems_.erase(it);
      return;
    }
  }
}

void Runtime::RunSystems(Phase phase) {
  detail::World* w = detail::CurrentWorld();
  // The list holds its systems alive while they run, so one may remove another (or itself).
  if (runLists_.size() <= runDepth_) runLists_.emplace_back();
  // A system may cause a nested RunSystems, which uses the next list; runLists_ is a deque because
  // growing it at the end leaves this reference valid.
  std::vector<std::shared_ptr<System>>& run = runLists_[runDepth_];
  ++runDepth_;
  struct Leave {
    std::vector<std::shared_ptr<System>>& run;
    std::size_t& depth;
    ~Leave() {
      run.clear();
      --depth;
    }
  } leave{run, runDepth_};
  for (auto& s : systems_)
    if (s->phase == phase && s->world == w) run.push_back(s);
  for (auto& s : run)
    if (!s->removed) s->fn();
}

void Runtime::Step() {
  if (stepping_) {
    Log::Error("Runtime.Step > called from inside a frame; ignored");
    return;
  }
  stepping_ = true;
  // Each world's part of a phase runs with that world current; the caller's comes back after.
  WorldScope keep(currentWorld());
  double frameWallStart = WallSeconds();
  detail::Clock& c = *clock_;
  using detail::FramePhase;

  ++c.frameCount;
  c.unscaledDelta = c.frameDelta;
  // The cap applies before the scale: with a frame delta of 0.5, a maximum of 0.25 and a timeScale
  // of 3, delta is 0.75.
  c.delta = std::min(c.frameDelta, c.maximumDeltaTime) * c.timeScale;
  c.unscaledTime += c.unscaledDelta;
  c.time += c.delta;
  c.realtime = options_.paced ? (frameWallStart - wallStart_) * options_.paceRate : c.unscaledTime;

  c.phase = FramePhase::FrameStart;
  ForEachWorld([this] {
    RunSystems(Phase::FrameStart);
    detail::RunPendingStarts();
  });

  c.phase = FramePhase::Fixed;
  // Fixed steps follow scaled time; the small slack keeps 0.02 steps from slipping a frame.
  while (c.fixedTime + c.fixedDelta <= c.time + 1e-9) {
    // With 0.02 s steps and 1/60 s frames from zero, frame 1 (0.0167) runs no step, frame 2
    // (0.0333) runs one and frame 3 (0.05) a second. The time moves first, so callbacks read the
    // step's own time.
    c.fixedTime += c.fixedDelta;
    c.fixedUnscaledTime = c.unscaledTime;
    c.inFixedStep = true;
    ForEachWorld([this] {
      detail::RunPendingStarts();
      detail::ForEachRunning(detail::kStepFixedUpdate, [](Behaviour* b) { b->FixedUpdate(); });
      RunSystems(Phase::FixedUpdate);
      RunSystems(Phase::Physics);
    });
    ++c.fixedCount;
    ForEachWorld([] { detail::ResumeRoutines(detail::RoutinePass::Fixed); });
    c.inFixedStep = false;
  }

  c.phase = FramePhase::Update;
  ForEachWorld([this] {
    detail::RunPendingStarts();
    RunSystems(Phase::PreUpdate);
    detail::ForEachRunning(detail::kStepUpdate, [](Behaviour* b) { b->Update(); });
    RunSystems(Phase::Update);
  });

  c.phase = FramePhase::Routines;
  ForEachWorld([this] {
    detail::ResumeRoutines(detail::RoutinePass::Frame);
    RunSystems(Phase::AfterRoutines);
  });

  c.phase = FramePhase::LateUpdate;
  ForEachWorld([this] {
    detail::ForEachRunning(detail::kStepLateUpdate, [](Behaviour* b) { b->LateUpdate(); });
    RunSystems(Phase::LateUpdate);
  });

  c.phase = FramePhase::EndOfFrame;
  ForEachWorld([this] {
    detail::ResumeRoutines(detail::RoutinePass::EndOfFrame);
    RunSystems(Phase::EndOfFrame);
  });

  c.phase = FramePhase::Cleanup;
  ForEachWorld([] {
    detail::ProcessDestroyQueue();
    detail::ProcessSceneOps();
    detail::ProcessDestroyQueue();
    detail::PruneRoutines();
    detail::CompactBehaviours();
  });
  c.phase = FramePhase::Idle;
  // Must be false before the pending worlds go, or DestroyWorld would just queue them again.
  stepping_ = false;
  DestroyPendingWorlds();

  if (options_.paced) {
    // At 1/60 s and a paceRate of 2 a frame gets 8.3 ms of wall time, less what it has used; a
    // late frame is not made up for later.
    double wait = c.frameDelta / options_.paceRate - (WallSeconds() - frameWallStart);
    if (wait > 0) std::this_thread::sleep_for(std::chrono::duration<double>(wait));
  }
}

void Runtime::RunFrames(int64_t frames) {
  for (int64_t i = 0; i < frames && !quitRequested_; ++i) Step();
}

void Runtime::RunFor(double seconds) {
  if (!(seconds > 0.0)) return;
  // Part frames round up: 0.11 s at 0.05 s a frame is 2.2, so 3 frames. The slack keeps a quotient
  // just above a whole number from adding one.
  auto frames = static_cast<int64_t>(std::ceil(seconds / clock_->frameDelta - 1e-6));
  RunFrames(frames);
}

bool Runtime::RunUntil(const std::function<bool()>& pred, double timeoutSeconds) {
  double start = clock_->unscaledTime;
  while (!pred()) {
    if (quitRequested_ || clock_->unscaledTime - start >= timeoutSeconds - 1e-9) return pred();
    Step();
  }
  return true;
}

namespace {
// Picks the targets before calling any, because a callback may add or destroy behaviours; one
// destroyed meanwhile reads as null and is skipped. With awokenOnActive, disabled behaviours that
// have awoken are included if their object is active.
template <class F>
void Broadcast(detail::World& w, bool awokenOnActive, F&& f) {
  std::vector<Ref<Behaviour>> targets;
  for (Behaviour* b : w.behaviours) {
    if (!b) continue;
    bool wanted = awokenOnActive ? (BehaviourAccess::awoken(b) && b->gameObject()->activeInHierarchy())
                                 : b->isActiveAndEnabled();
    if (wanted) targets.emplace_back(b);
  }
  for (auto& r : targets)
    if (Behaviour* b = r.get()) f(b);
}
}  // namespace

void Runtime::SendApplicationFocus(bool hasFocus) {
  WorldScope keep(currentWorld());
  ForEachWorld([hasFocus] {
    Broadcast(detail::RequireWorld(), false, [hasFocus](Behaviour* b) { b->OnApplicationFocus(hasFocus); });
  });
}

void Runtime::SendApplicationPause(bool paused) {
  WorldScope keep(currentWorld());
  ForEachWorld([paused] {
    Broadcast(detail::RequireWorld(), false, [paused](Behaviour* b) { b->OnApplicationPause(paused); });
  });
}

void Runtime::Quit() {
  if (quitRequested_) return;
  // Set before the event goes out, so a handler that calls Quit returns at once.
  quitRequested_ = true;
  WorldScope keep(currentWorld());
  ForEachWorld([] { Broadcast(detail::RequireWorld(), true, [](Behaviour* b) { b->OnApplicationQuit(); }); });
}

}  // namespace engine
