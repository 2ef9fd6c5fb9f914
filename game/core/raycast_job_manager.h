#pragma once
// RaycastJobManager: collects ray and sphere casts during a frame, runs them as one batch of
// each kind after the frame's updates, and hands each result to its requester in the next
// frame, before any component's Update.
//
// Cycle: requests are accepted from the next frame's delivery until the end-of-frame
// scheduling; between the two (Start, FixedUpdate, contact calls, and OnHit itself) the manager
// is busy and refuses them. The batch reads the physics world as it stands at scheduling, and a
// hit whose collider is destroyed before delivery reads as empty.
//
// A requester that is destroyed (or, for a plain object, deleted) before delivery is skipped.
#include <vector>

#include "engine/math/vector3.h"
#include "engine/physics/layer_mask.h"
#include "engine/physics/physics.h"
#include "engine/physics/raycast_hit.h"
#include "engine/time/runtime.h"
#include "game/core/singleton_behaviour.h"

// The receiver of one batched cast.
class IRayacstJob {
 public:
  // `hit` is empty (false) when nothing was hit.
  virtual void OnHit(const engine::RaycastHit& hit) = 0;

 protected:
  IRayacstJob() = default;
  IRayacstJob(const IRayacstJob&) = default;
  IRayacstJob& operator=(const IRayacstJob&) = default;
  // Withdraws this receiver's pending casts, so a deleted receiver is never called.
  virtual ~IRayacstJob();
};

class RaycastJobManager : public SingletonGenerateBehaviour<RaycastJobManager> {
 public:
  struct RaycastData {
    engine::Vector3 origin;
    engine::Vector3 direction;
    float radius = 0.0f;
    float distance = 0.0f;
    engine::LayerMask mask;
    IRayacstJob* target = nullptr;
    // Set when the target is an engine object, so a destroyed one is skipped.
    engine::Ref<IRayacstJob> targetRef;
    bool targetIsObject = false;
  };

  static constexpr int kInitialCapacity = 100;

  std::vector<RaycastData> raycastJobs;
  std::vector<RaycastData> sphareCastJobs;
  std::vector<engine::RaycastCommand> rayCommands;
  std::vector<engine::RaycastHit> rayHits;
  std::vector<engine::SpherecastCommand> sphareCommands;
  std::vector<engine::RaycastHit> sphareHits;
  bool rayJob = false;     // a ray batch was scheduled and not yet read
  bool sphareJob = false;  // the same for sphere casts
  bool isBusy = false;

  RaycastJobManager();
  ~RaycastJobManager() override;

  // A sphere cast when radius > 0, else a ray. False (with the warning "Busy Job") while busy,
  // and false for a none target.
  bool RequestCast(IRayacstJob* target, engine::Vector3 origin, engine::Vector3 direction, float radius,
                   float distance, engine::LayerMask mask);

  void Awake() override;
  void OnDestroy() override;

  // The two halves of the cycle; the registered instance runs them from the frame loop.
  void ScheduleBatches();
  void CompleteBatches();

  // Engine internals: drops every pending cast of `target` on every live manager.
  static void ForgetTarget(const IRayacstJob* target);

 private:
  void Deliver(std::vector<RaycastData>& jobs, std::vector<engine::RaycastHit>& hits);
  void ReleaseBuffers();

  engine::Runtime* runtime_ = nullptr;
  engine::SystemId scheduleSystem_ = 0;
  engine::SystemId completeSystem_ = 0;
};
