#pragma once
// PhysicsSystem: the physics module's service for one world of the Runtime (Runtime::Service),
// so each client world of a multi-client test has a physics world of its own. It owns the
// PhysicsWorld, knows every enabled collider, rigidbody and joint, and runs the physics step
// right after each FixedUpdate:
//   sync     transforms -> world: moved objects teleport, re-parented colliders re-attach,
//            rescaled colliders rebuild, layers refresh;
//   step     one world step of the fixed delta (contacts are only gathered here);
//   write    world -> transforms for dynamic bodies and kinematic bodies moved by MovePosition;
//   deliver  trigger calls, then collision calls, to the behaviours of both colliders' objects
//            (and of each rigidbody's object when the collider sits on a child);
//   joints   broken joints tell JointBreakHandler behaviours, then are destroyed.
// Handlers run after the step, so whatever they destroy or move takes effect from the next one.
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/core/ref.h"
#include "engine/math/vector3.h"
#include "engine/physics/physics_world.h"
#include "engine/time/runtime.h"

namespace engine {

class Behaviour;
class Collider;
class Component;
class Rigidbody;
class Joint;
class SceneObject;
class Transform;

class PhysicsSystem {
 public:
  PhysicsSystem();
  ~PhysicsSystem();
  PhysicsSystem(const PhysicsSystem&) = delete;
  PhysicsSystem& operator=(const PhysicsSystem&) = delete;

  // The current world's system, made on first use; nullptr without a Runtime.
  static PhysicsSystem* Get();
  // True while `s` is the live system (components check before touching their proxies).
  static bool Alive(const PhysicsSystem* s);

  physics_detail::PhysicsWorld& world() { return *world_; }
  const physics_detail::PhysicsWorld& world() const { return *world_; }

  // One physics step of `dt` with its calls (the Runtime's fixed step calls it with the fixed
  // delta). Re-entrant calls from inside a handler are refused.
  void Simulate(float dt);
  // Pushes every transform change into the world now (queries see it without waiting a step).
  void SyncTransforms();
  // Called by every query: applies structural changes, and syncs when autoSyncTransforms.
  void BeforeQuery();
  bool autoSyncTransforms = false;
  bool queriesHitTriggers = true;
  // Skips the automatic step in the Runtime's fixed phase (tests drive Simulate themselves).
  bool autoSimulation = true;

  // Hash of every body's pose and velocities, for determinism checks.
  uint64_t StateHash() const { return world_->StateHash(); }
  int64_t stepsSimulated() const { return steps_; }
  // Wall time of the last step's phases, in seconds (bench); `bullet` is the part of `step`
  // spent inside Bullet's own step.
  struct Timing {
    double sync = 0, step = 0, writeBack = 0, deliver = 0, bullet = 0;
  };
  const Timing& lastTiming() const { return timing_; }

  // Settings from content/settings.json "physics" (gravity, layer matrix, materials, ...).
  void LoadSettings();

  // ---- for the components ----
  void Register(Collider* c);
  void Unregister(Collider* c);
  void Register(Rigidbody* b);
  void Unregister(Rigidbody* b);
  void Register(Joint* j);
  void Unregister(Joint* j);
  // Colliders re-resolve their rigidbody at the next sync (a body came or went).
  void BodiesChanged();
  uint64_t bodyEpoch() const { return bodyEpoch_; }
  // Resolves the collider's attachment and pose now.
  void SyncCollider(Collider* c);
  void SyncBody(Rigidbody* b);

  // World pose and lossy scale of a transform, walked up its parents once.
  static physics_detail::Pose WorldPose(const Transform* t, Vector3* lossyScale = nullptr);

 private:
  void FixedStep();
  void WriteBack();
  void Deliver();
  struct Receivers;
  // The behaviours of an active object that get contact calls (see Deliver); none for a missing
  // or inactive object.
  const Receivers* ReceiversOf(SceneObject* o);
  // Every contact step that some behaviour of the collider's object or of its body's object
  // overrides, active or not: an event whose step is not among either side's is told to nobody.
  uint16_t ContactStepsOf(Collider* c);
  void HandleBrokenJoints();

  // An object's contact receivers, good while it is the same object with the same components
  // (by instance id, never reused): contacts are delivered every step, and sorting the
  // components out each time was most of the delivery.
  struct Receiver {
    Behaviour* behaviour = nullptr;
    uint32_t handle = 0, generation = 0;  // its handle slot, checked before every call
    uint16_t steps = 0;                   // the contact steps its class overrides
  };
  struct Receivers {
    int64_t ownerId = 0;
    uint64_t checkedEpoch = ~0ull;  // the component lists' epoch when `parts` was last compared
    std::vector<int64_t> parts;
    std::vector<Receiver> receivers;
    uint16_t steps = 0;  // every receiver's steps together
  };

  std::unique_ptr<physics_detail::PhysicsWorld> world_;
  Runtime* runtime_ = nullptr;
  SystemId systemId_ = 0;
  std::vector<Collider*> colliders_;
  std::vector<Rigidbody*> bodies_;
  std::vector<Joint*> joints_;
  uint64_t bodyEpoch_ = 1;
  bool stepping_ = false;
  int64_t steps_ = 0;
  Timing timing_;
  std::vector<std::unique_ptr<Receivers>> receivers_;  // by the object's handle slot
  // ContactStepsOf's answers by the collider's handle slot, good while the same collider hangs
  // on the same body and no component list anywhere changed.
  struct KnownSteps {
    int64_t colliderId = 0;
    uint64_t epoch = ~0ull;
    const Rigidbody* body = nullptr;
    uint16_t steps = 0;
  };
  std::vector<KnownSteps> contactSteps_;
};

}  // namespace engine
