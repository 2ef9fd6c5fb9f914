#include "game/core/raycast_job_manager.h"

#include <algorithm>

#include "engine/core/component_registry.h"
#include "engine/core/log.h"

ENGINE_REGISTER_COMPONENT(RaycastJobManager, "RaycastJobManager");

namespace {

// Every manager alive, so a receiver's destructor can withdraw its casts. Never freed: a
// receiver may be deleted during static destruction.
std::vector<RaycastJobManager*>& LiveManagers() {
  static auto* managers = new std::vector<RaycastJobManager*>();
  return *managers;
}

// Order of the manager's two steps within their phases: after everything else at the end of
// the frame, before other pre-update work at the start.
constexpr int kScheduleOrder = 1000;
constexpr int kCompleteOrder = -1000;

}  // namespace

IRayacstJob::~IRayacstJob() { RaycastJobManager::ForgetTarget(this); }

RaycastJobManager::RaycastJobManager() {
  raycastJobs.reserve(kInitialCapacity);
  sphareCastJobs.reserve(kInitialCapacity);
  LiveManagers().push_back(this);
}

RaycastJobManager::~RaycastJobManager() {
  auto& live = LiveManagers();
  live.erase(std::remove(live.begin(), live.end(), this), live.end());
  if (runtime_ == engine::Runtime::current() && runtime_) {
    runtime_->RemoveSystem(scheduleSystem_);
    runtime_->RemoveSystem(completeSystem_);
  }
}

void RaycastJobManager::Awake() {
  SingletonGenerateBehaviour::Awake();
  if (!isThisInstanced() || runtime_) return;
  // Casts of the game never report trigger volumes.
  engine::Physics::queriesHitTriggers(false);
  runtime_ = engine::Runtime::current();
  if (!runtime_) return;
  scheduleSystem_ = runtime_->AddSystem(engine::Phase::EndOfFrame, [this] { ScheduleBatches(); }, kScheduleOrder,
                                        "RaycastJobManager.schedule");
  completeSystem_ = runtime_->AddSystem(engine::Phase::PreUpdate, [this] { CompleteBatches(); }, kCompleteOrder,
                                        "RaycastJobManager.complete");
}

void RaycastJobManager::OnDestroy() {
  SingletonGenerateBehaviour::OnDestroy();
  if (runtime_) {
    runtime_->RemoveSystem(scheduleSystem_);
    runtime_->RemoveSystem(completeSystem_);
    runtime_ = nullptr;
  }
  ReleaseBuffers();
}

bool RaycastJobManager::RequestCast(IRayacstJob* target, engine::Vector3 origin, engine::Vector3 direction,
                                    float radius, float distance, engine::LayerMask mask) {
  if (isBusy) {
    engine::Log::Warning("Busy Job");
    return false;
  }
  if (!target) {
    engine::Log::Warning("RaycastJobManager.RequestCast > no target; the cast is not queued");
    return false;
  }
  RaycastData data;
  data.origin = origin;
  data.direction = direction;
  data.radius = radius;
  data.distance = distance;
  data.mask = mask;
  data.target = target;
  data.targetIsObject = dynamic_cast<const engine::Object*>(target) != nullptr;
  data.targetRef = target;
  (radius > 0.0f ? sphareCastJobs : raycastJobs).push_back(data);
  return true;
}

void RaycastJobManager::ScheduleBatches() {
  if (isBusy) return;
  if (!raycastJobs.empty()) {
    rayCommands.assign(raycastJobs.size(), engine::RaycastCommand{});
    rayHits.assign(raycastJobs.size(), engine::RaycastHit{});
    for (std::size_t i = 0; i < raycastJobs.size(); ++i) {
      const RaycastData& d = raycastJobs[i];
      rayCommands[i] = engine::RaycastCommand{d.origin, d.direction, d.distance, d.mask.value};
    }
    // The engine runs the batch at once, on this thread: the physics world is never shared.
    engine::Physics::RaycastBatch(rayCommands, rayHits);
    rayJob = true;
  }
  if (!sphareCastJobs.empty()) {
    sphareCommands.assign(sphareCastJobs.size(), engine::SpherecastCommand{});
    sphareHits.assign(sphareCastJobs.size(), engine::RaycastHit{});
    for (std::size_t i = 0; i < sphareCastJobs.size(); ++i) {
      const RaycastData& d = sphareCastJobs[i];
      sphareCommands[i] = engine::SpherecastCommand{d.origin, d.radius, d.direction, d.distance, d.mask.value};
    }
    engine::Physics::SpherecastBatch(sphareCommands, sphareHits);
    sphareJob = true;
  }
  isBusy = true;
}

void RaycastJobManager::CompleteBatches() {
  // Requests made before the first scheduling wait for it; nothing is read yet.
  if (!isBusy) return;
  if (rayJob) Deliver(raycastJobs, rayHits);
  rayCommands.clear();
  rayHits.clear();
  rayJob = false;
  if (sphareJob) Deliver(sphareCastJobs, sphareHits);
  sphareCommands.clear();
  sphareHits.clear();
  sphareJob = false;
  raycastJobs.clear();
  sphareCastJobs.clear();
  isBusy = false;
}

void RaycastJobManager::Deliver(std::vector<RaycastData>& jobs, std::vector<engine::RaycastHit>& hits) {
  // By index and re-read each time: a handler may delete another receiver, which clears its entry.
  const std::size_t n = std::min(jobs.size(), hits.size());
  for (std::size_t i = 0; i < n; ++i) {
    IRayacstJob* target = jobs[i].target;
    if (!target || (jobs[i].targetIsObject && !jobs[i].targetRef)) continue;
    target->OnHit(hits[i]);
  }
}

void RaycastJobManager::ReleaseBuffers() {
  rayCommands.clear();
  rayHits.clear();
  sphareCommands.clear();
  sphareHits.clear();
  rayJob = false;
  sphareJob = false;
}

void RaycastJobManager::ForgetTarget(const IRayacstJob* target) {
  for (RaycastJobManager* m : LiveManagers()) {
    for (RaycastData& d : m->raycastJobs)
      if (d.target == target) d.target = nullptr;
    for (RaycastData& d : m->sphareCastJobs)
      if (d.target == target) d.target = nullptr;
  }
}
