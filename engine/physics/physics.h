#pragma once
// Physics: the scene-wide queries and settings of the running Runtime's physics world.
//
// Queries see the world as of the last physics step (or the last SyncTransforms; set
// autoSyncTransforms to sync before every query). Directions need not be unit length. Results
// never include colliders a ray starts inside; single shape casts skip colliders the shape
// overlaps at its start, the All/NonAlloc forms report them with distance 0, point zero and the
// normal against the cast. All-hit results are sorted nearest first (one hit per collider);
// NonAlloc forms fill at most results.size() and return the count. Layer masks select
// colliders by their object's layer; QueryTriggerInteraction::UseGlobal follows
// queriesHitTriggers.
//
// Cost (bench/physics, party stage of ~470 colliders): a ray or sphere cast about 2 us, a box or
// capsule cast about 4 us, an overlap about 3 us. A shape cast that starts inside a collider its
// mask lets through pays for a penetration solve (tens of microseconds): keep the caster's own
// layer out of its mask. Batch casts where the game casts every step (RaycastBatch).
#include <span>
#include <vector>

#include "engine/math/mathf.h"
#include "engine/math/quaternion.h"
#include "engine/math/vector3.h"
#include "engine/physics/layer_mask.h"
#include "engine/physics/physics_types.h"
#include "engine/physics/raycast_hit.h"

namespace engine {

class Collider;

// One ray or sphere cast of a batch (RaycastBatch / SpherecastBatch).
struct RaycastCommand {
  Vector3 from;
  Vector3 direction{0.0f, 0.0f, 1.0f};
  float distance = Mathf::Infinity;
  int layerMask = -5;
};
struct SpherecastCommand {
  Vector3 origin;
  float radius = 0.5f;
  Vector3 direction{0.0f, 0.0f, 1.0f};
  float distance = Mathf::Infinity;
  int layerMask = -5;
};

class Physics {
 public:
  static constexpr int IgnoreRaycastLayer = 1 << 2;
  static constexpr int DefaultRaycastLayers = ~IgnoreRaycastLayer;
  static constexpr int AllLayers = ~0;
  using QTI = QueryTriggerInteraction;

  // ---- settings ----
  static Vector3 gravity();
  static void gravity(Vector3 value);
  static bool queriesHitTriggers();
  static void queriesHitTriggers(bool value);
  static bool autoSyncTransforms();
  static void autoSyncTransforms(bool value);
  static bool autoSimulation();
  static void autoSimulation(bool value);
  static float bounceThreshold();
  static void bounceThreshold(float value);
  static float defaultContactOffset();
  static void defaultContactOffset(float value);
  static int defaultSolverIterations();
  static void defaultSolverIterations(int value);
  static void SyncTransforms();
  // One step with its contact calls, for runs that switched autoSimulation off.
  static void Simulate(float step);

  static void IgnoreLayerCollision(int layer1, int layer2, bool ignore = true);
  static bool GetIgnoreLayerCollision(int layer1, int layer2);
  static int GetLayerCollisionMask(int layer);
  static void IgnoreCollision(Collider* collider1, Collider* collider2, bool ignore = true);
  static bool GetIgnoreCollision(Collider* collider1, Collider* collider2);

  // ---- rays ----
  static bool Raycast(Vector3 origin, Vector3 direction, float maxDistance = Mathf::Infinity,
                      int layerMask = DefaultRaycastLayers, QTI q = QTI::UseGlobal);
  static bool Raycast(Vector3 origin, Vector3 direction, RaycastHit& hitInfo, float maxDistance = Mathf::Infinity,
                      int layerMask = DefaultRaycastLayers, QTI q = QTI::UseGlobal);
  static bool Raycast(const Ray& ray, float maxDistance = Mathf::Infinity, int layerMask = DefaultRaycastLayers,
                      QTI q = QTI::UseGlobal);
  static bool Raycast(const Ray& ray, RaycastHit& hitInfo, float maxDistance = Mathf::Infinity,
                      int layerMask = DefaultRaycastLayers, QTI q = QTI::UseGlobal);
  static bool Linecast(Vector3 start, Vector3 end, int layerMask = DefaultRaycastLayers, QTI q = QTI::UseGlobal);
  static bool Linecast(Vector3 start, Vector3 end, RaycastHit& hitInfo, int layerMask = DefaultRaycastLayers,
                       QTI q = QTI::UseGlobal);
  static std::vector<RaycastHit> RaycastAll(Vector3 origin, Vector3 direction, float maxDistance = Mathf::Infinity,
                                            int layerMask = DefaultRaycastLayers, QTI q = QTI::UseGlobal);
  static std::vector<RaycastHit> RaycastAll(const Ray& ray, float maxDistance = Mathf::Infinity,
                                            int layerMask = DefaultRaycastLayers, QTI q = QTI::UseGlobal);
  static int RaycastNonAlloc(Vector3 origin, Vector3 direction, std::span<RaycastHit> results,
                             float maxDistance = Mathf::Infinity, int layerMask = DefaultRaycastLayers,
                             QTI q = QTI::UseGlobal);
  static int RaycastNonAlloc(const Ray& ray, std::span<RaycastHit> results, float maxDistance = Mathf::Infinity,
                             int layerMask = DefaultRaycastLayers, QTI q = QTI::UseGlobal);

  // ---- sphere casts ----
  static bool SphereCast(Vector3 origin, float radius, Vector3 direction, RaycastHit& hitInfo,
                         float maxDistance = Mathf::Infinity, int layerMask = DefaultRaycastLayers,
                         QTI q = QTI::UseGlobal);
  static bool SphereCast(const Ray& ray, float radius, float maxDistance = Mathf::Infinity,
                         int layerMask = DefaultRaycastLayers, QTI q = QTI::UseGlobal);
  static bool SphereCast(const Ray& ray, float radius, RaycastHit& hitInfo, float maxDistance = Mathf::Infinity,
                         int layerMask = DefaultRaycastLayers, QTI q = QTI::UseGlobal);
  static std::vector<RaycastHit> SphereCastAll(Vector3 origin, float radius, Vector3 direction,
                                               float maxDistance = Mathf::Infinity,
                                               int layerMask = DefaultRaycastLayers, QTI q = QTI::UseGlobal);
  static std::vector<RaycastHit> SphereCastAll(const Ray& ray, float radius, float maxDistance = Mathf::Infinity,
                                               int layerMask = DefaultRaycastLayers, QTI q = QTI::UseGlobal);
  static int SphereCastNonAlloc(Vector3 origin, float radius, Vector3 direction, std::span<RaycastHit> results,
                                float maxDistance = Mathf::Infinity, int layerMask = DefaultRaycastLayers,
                                QTI q = QTI::UseGlobal);
  static int SphereCastNonAlloc(const Ray& ray, float radius, std::span<RaycastHit> results,
                                float maxDistance = Mathf::Infinity, int layerMask = DefaultRaycastLayers,
                                QTI q = QTI::UseGlobal);

  // ---- capsule casts (point1, point2: centres of the two end spheres) ----
  static bool CapsuleCast(Vector3 point1, Vector3 point2, float radius, Vector3 direction,
                          float maxDistance = Mathf::Infinity, int layerMask = DefaultRaycastLayers,
                          QTI q = QTI::UseGlobal);
  static bool CapsuleCast(Vector3 point1, Vector3 point2, float radius, Vector3 direction, RaycastHit& hitInfo,
                          float maxDistance = Mathf::Infinity, int layerMask = DefaultRaycastLayers,
                          QTI q = QTI::UseGlobal);
  static std::vector<RaycastHit> CapsuleCastAll(Vector3 point1, Vector3 point2, float radius, Vector3 direction,
                                                float maxDistance = Mathf::Infinity,
                                                int layerMask = DefaultRaycastLayers, QTI q = QTI::UseGlobal);
  static int CapsuleCastNonAlloc(Vector3 point1, Vector3 point2, float radius, Vector3 direction,
                                 std::span<RaycastHit> results, float maxDistance = Mathf::Infinity,
                                 int layerMask = DefaultRaycastLayers, QTI q = QTI::UseGlobal);

  // ---- box casts ----
  static bool BoxCast(Vector3 center, Vector3 halfExtents, Vector3 direction,
                      Quaternion orientation = Quaternion::identity(), float maxDistance = Mathf::Infinity,
                      int layerMask = DefaultRaycastLayers, QTI q = QTI::UseGlobal);
  static bool BoxCast(Vector3 center, Vector3 halfExtents, Vector3 direction, RaycastHit& hitInfo,
                      Quaternion orientation = Quaternion::identity(), float maxDistance = Mathf::Infinity,
                      int layerMask = DefaultRaycastLayers, QTI q = QTI::UseGlobal);
  static std::vector<RaycastHit> BoxCastAll(Vector3 center, Vector3 halfExtents, Vector3 direction,
                                            Quaternion orientation = Quaternion::identity(),
                                            float maxDistance = Mathf::Infinity,
                                            int layerMask = DefaultRaycastLayers, QTI q = QTI::UseGlobal);
  static int BoxCastNonAlloc(Vector3 center, Vector3 halfExtents, Vector3 direction, std::span<RaycastHit> results,
                             Quaternion orientation = Quaternion::identity(), float maxDistance = Mathf::Infinity,
                             int layerMask = DefaultRaycastLayers, QTI q = QTI::UseGlobal);

  // ---- overlaps (colliders in creation order) ----
  static std::vector<Collider*> OverlapSphere(Vector3 position, float radius, int layerMask = AllLayers,
                                              QTI q = QTI::UseGlobal);
  static int OverlapSphereNonAlloc(Vector3 position, float radius, std::span<Collider*> results,
                                   int layerMask = AllLayers, QTI q = QTI::UseGlobal);
  static std::vector<Collider*> OverlapBox(Vector3 center, Vector3 halfExtents,
                                           Quaternion orientation = Quaternion::identity(),
                                           int layerMask = AllLayers, QTI q = QTI::UseGlobal);
  static int OverlapBoxNonAlloc(Vector3 center, Vector3 halfExtents, std::span<Collider*> results,
                                Quaternion orientation = Quaternion::identity(), int layerMask = AllLayers,
                                QTI q = QTI::UseGlobal);
  static std::vector<Collider*> OverlapCapsule(Vector3 point0, Vector3 point1, float radius,
                                               int layerMask = AllLayers, QTI q = QTI::UseGlobal);
  static int OverlapCapsuleNonAlloc(Vector3 point0, Vector3 point1, float radius, std::span<Collider*> results,
                                    int layerMask = AllLayers, QTI q = QTI::UseGlobal);
  static bool CheckSphere(Vector3 position, float radius, int layerMask = DefaultRaycastLayers,
                          QTI q = QTI::UseGlobal);
  static bool CheckCapsule(Vector3 start, Vector3 end, float radius, int layerMask = DefaultRaycastLayers,
                           QTI q = QTI::UseGlobal);
  static bool CheckBox(Vector3 center, Vector3 halfExtents, Quaternion orientation = Quaternion::identity(),
                       int layerMask = DefaultRaycastLayers, QTI q = QTI::UseGlobal);

  // ---- shapes against shapes ----
  // Whether colliderA at (positionA, rotationA) overlaps colliderB at (positionB, rotationB);
  // when so, the direction and distance that move A out of B.
  static bool ComputePenetration(Collider* colliderA, Vector3 positionA, Quaternion rotationA, Collider* colliderB,
                                 Vector3 positionB, Quaternion rotationB, Vector3& direction, float& distance);
  // Nearest point of `collider` placed at (position, rotation) to `point`.
  static Vector3 ClosestPoint(Vector3 point, Collider* collider, Vector3 position, Quaternion rotation);

  // ---- batches: every command runs, results[i] answers commands[i] (none when no hit) ----
  static void RaycastBatch(std::span<const RaycastCommand> commands, std::span<RaycastHit> results);
  static void SpherecastBatch(std::span<const SpherecastCommand> commands, std::span<RaycastHit> results);
};

}  // namespace engine
