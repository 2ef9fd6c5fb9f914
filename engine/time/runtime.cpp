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
  world_ = std::make_unique<detail::World>();
  detail::SetCurrentWorld(world_.get());
  g_runtime = this;
  frameDelta(options.frameDelta);
  // An empty scene to start in, as engines open with one.
  detail::SceneData* s = world_->NewScene("Untitled", "");
  s->listed = true;
  s->live = true;
  world_->loadedScenes.push_back(s);
  world_->activeScene = s;
  wallStart_ = WallSeconds();
}

Runtime::~Runtime() {
  detail::TeardownWorld(*world_);
  systems_.clear();
  while (!services_.empty()) services_.pop_back();
  detail::SetCurrentWorld(nullptr);
  world_.reset();
  g_runtime = nullptr;
}

Runtime* Runtime::current() { return g_runtime; }

double Runtime::frameDelta() const { return world_->clock.frameDelta; }

void Runtime::frameDelta(double seconds) {
  if (!(seconds > 0.0) || seconds > 10.0) {
    Log::Error("Runtime.frameDelta > must be above 0 and at most 10 s");
    return;
  }
  options_.frameDelta = seconds;
  world_->clock.frameDelta = seconds;
}

SystemId Runtime::AddSystem(Phase phase, std::function<void()> fn, int order, std::string name) {
  auto s = std::make_shared<System>();
  s->id = nextSystem_++;
  s->phase = phase;
  s->order = order;
  s->name = std::move(name);
  s->fn = std::move(fn);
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
  std::vector<std::shared_ptr<System>> run;
  for (auto& s : systems_)
    if (s->phase == phase) run.push_back(s);
  for (auto& s : run)
    if (!s->removed) s->fn();
}

void Runtime::Step() {
  if (stepping_) {
    Log::Error("Runtime.Step > called from inside a frame; ignored");
    return;
  }
  stepping_ = true;
  double frameWallStart = WallSeconds();
  detail::World& w = *world_;
  detail::Clock& c = w.clock;
  using detail::FramePhase;

  ++c.frameCount;
  c.unscaledDelta = c.frameDelta;
  c.delta = std::min(c.frameDelta, c.maximumDeltaTime) * c.timeScale;
  c.unscaledTime += c.unscaledDelta;
  c.time += c.delta;
  c.realtime = options_.paced ? frameWallStart - wallStart_ : c.unscaledTime;

  c.phase = FramePhase::FrameStart;
  RunSystems(Phase::FrameStart);
  detail::RunPendingStarts();

  c.phase = FramePhase::Fixed;
  // Fixed steps follow scaled time; the small slack keeps 0.02 steps from slipping a frame.
  while (c.fixedTime + c.fixedDelta <= c.time + 1e-9) {
    c.fixedTime += c.fixedDelta;
    c.fixedUnscaledTime = c.unscaledTime;
    c.inFixedStep = true;
    detail::RunPendingStarts();
    detail::ForEachRunning([](Behaviour* b) { b->FixedUpdate(); });
    RunSystems(Phase::FixedUpdate);
    RunSystems(Phase::Physics);
    ++c.fixedCount;
    detail::ResumeRoutines(detail::RoutinePass::Fixed);
    c.inFixedStep = false;
  }

  c.phase = FramePhase::Update;
  detail::RunPendingStarts();
  RunSystems(Phase::PreUpdate);
  detail::ForEachRunning([](Behaviour* b) { b->Update(); });
  RunSystems(Phase::Update);

  c.phase = FramePhase::Routines;
  detail::ResumeRoutines(detail::RoutinePass::Frame);
  RunSystems(Phase::AfterRoutines);

  c.phase = FramePhase::LateUpdate;
  detail::ForEachRunning([](Behaviour* b) { b->LateUpdate(); });
  RunSystems(Phase::LateUpdate);

  c.phase = FramePhase::EndOfFrame;
  detail::ResumeRoutines(detail::RoutinePass::EndOfFrame);
  RunSystems(Phase::EndOfFrame);

  c.phase = FramePhase::Cleanup;
  detail::ProcessDestroyQueue();
  detail::ProcessSceneOps();
  detail::ProcessDestroyQueue();
  detail::PruneRoutines();
  detail::CompactBehaviours();
  c.phase = FramePhase::Idle;
  stepping_ = false;

  if (options_.paced) {
    double wait = c.frameDelta - (WallSeconds() - frameWallStart);
    if (wait > 0) std::this_thread::sleep_for(std::chrono::duration<double>(wait));
  }
}

void Runtime::RunFrames(int64_t frames) {
  for (int64_t i = 0; i < frames && !quitRequested_; ++i) Step();
}

void Runtime::RunFor(double seconds) {
  if (!(seconds > 0.0)) return;
  auto frames = static_cast<int64_t>(std::ceil(seconds / world_->clock.frameDelta - 1e-6));
  RunFrames(frames);
}

bool Runtime::RunUntil(const std::function<bool()>& pred, double timeoutSeconds) {
  double start = world_->clock.unscaledTime;
  while (!pred()) {
    if (quitRequested_ || world_->clock.unscaledTime - start >= timeoutSeconds - 1e-9) return pred();
    Step();
  }
  return true;
}

namespace {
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
  Broadcast(*world_, false, [hasFocus](Behaviour* b) { b->OnApplicationFocus(hasFocus); });
}

void Runtime::SendApplicationPause(bool paused) {
  Broadcast(*world_, false, [paused](Behaviour* b) { b->OnApplicationPause(paused); });
}

void Runtime::Quit() {
  if (quitRequested_) return;
  quitRequested_ = true;
  Broadcast(*world_, true, [](Behaviour* b) { b->OnApplicationQuit(); });
}

}  // namespace engine
