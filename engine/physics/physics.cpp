/*
 * Offers physics queries and global settings as static calls on top of the current PhysicsSystem.
 * A query calls Ready, turns its direction into a unit vector, builds a filter from layer mask and
 * trigger choice, asks the world, and converts internal hit records or proxies into RaycastHit or
 * Collider pointers. Shape queries first build a QueryShape and then share a few helpers for one
 * hit, a list, a caller's buffer or a yes/no answer. Without a system, queries find nothing,
 * setters do nothing and getters return fixed defaults.
 */
#include "engine/physics/physics.h"

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/physics/collider.h"
#include "engine/physics/collision.h"
#include "engine/physics/physics_system.h"
#include "engine/physics/rigidbody.h"

namespace engine {

using physics_detail::HitRecord;
using physics_detail::QueryFilter;
using physics_detail::QueryShape;

// ---------------------------------------------------------------------------------------------
// Result records
// ---------------------------------------------------------------------------------------------
Rigidbody* RaycastHit::rigidbody() const {
  // Null both when nothing was hit and when the collider has no body, so a null result alone does
  // not mean a miss.
  Collider* c = collider();
  return c ? c->attachedRigidbody() : nullptr;
}

Transform* RaycastHit::transform() const {
  Collider* c = collider();
  if (!c) return nullptr;
  // The body's transform comes before the collider's own: a hit on a child collider of a moving
  // object reports the object that carries the Rigidbody.
  Rigidbody* rb = c->attachedRigidbody();
  return rb ? rb->transform() : c->transform();
}

SceneObject* Collision::gameObject() const {
  // Same preference as RaycastHit::transform: the body's object first, then the collider's.
  // transform() below builds on this, so the two always name the same object.
  if (Rigidbody* rb = rigidbody()) return rb->gameObject();
  Collider* c = collider();
  return c ? c->gameObject() : nullptr;
}

Transform* Collision::transform() const {
  SceneObject* o = gameObject();
  return o ? o->transform() : nullptr;
}

// ---------------------------------------------------------------------------------------------
// Helpers
// ---------------------------------------------------------------------------------------------
namespace {

// Entry point for the queries: BeforeQuery has to run before the world is asked. The settings
// accessors call Get directly because they read no shapes. Returns null when there is no system,
// which each caller must test.
PhysicsSystem* Ready() {
  PhysicsSystem* s = PhysicsSystem::Get();
  if (s) s->BeforeQuery();
  return s;
}

// Needs a non-null system, since UseGlobal reads its flag; callers test the pointer before they
// build a filter. An explicit Collide hits triggers even when queriesHitTriggers is off, and a
// choice that is neither Collide nor UseGlobal leaves them out.
QueryFilter Filter(PhysicsSystem* s, int layerMask, QueryTriggerInteraction q) {
  QueryFilter f;
  f.layerMask = layerMask;
  f.hitTriggers = q == QueryTriggerInteraction::Collide ||
                  (q == QueryTriggerInteraction::UseGlobal && s->queriesHitTriggers);
  return f;
}

RaycastHit ToHit(const HitRecord& h) {
  RaycastHit r;
  r.point = h.point;
  r.normal = h.normal;
  r.distance = h.distance;
  r.triangleIndex = h.triangleIndex;
  // The record points at a proxy; users get the component that owns it, or null when the record
  // has no proxy.
  r.collider_ = h.collider ? h.collider->owner : nullptr;
  return r;
}

// One NaN or infinite component is enough to reject the vector.
bool Usable(Vector3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Unit direction, or none for a zero or broken one.
bool Direction(Vector3 in, Vector3& out) {
  // The finite test must come first: a comparison with NaN is false, so a NaN vector would pass
  // the length test. The limit is on the squared length, so directions shorter than about 1e-6 are
  // rejected.
  if (!Usable(in) || in.sqrMagnitude() < 1e-12f) return false;
  // (0, 0, 5) becomes (0, 0, 1), so maxDistance is measured in world units whatever length the
  // caller's vector had.
  out = in.normalized();
  return true;
}

QueryShape Sphere(Vector3 center, float radius) {
  QueryShape s;
  s.kind = QueryShape::Sphere;
  s.center = center;
  // A negative radius counts by its size: -2 acts as 2.
  s.radius = std::fabs(radius);
  return s;
}

// Builds a capsule from the centres of its two end spheres. For p1 (0,0,0), p2 (0,4,0) and radius
// 1 the centre is (0,2,0) and halfHeight is 2; the radius is not part of halfHeight.
QueryShape Capsule(Vector3 p1, Vector3 p2, float radius) {
  QueryShape s;
  Vector3 axis = p2 - p1;
  float len = axis.magnitude();
  s.center = (p1 + p2) * 0.5f;
  s.radius = std::fabs(radius);
  // Points this close give no usable axis, and dividing by len would blow up. The shape is then a
  // plain sphere, with the rotation left at its default.
  if (len < 1e-6f) {
    s.kind = QueryShape::Sphere;
    return s;
  }
  s.kind = QueryShape::Capsule;
  s.halfHeight = len * 0.5f;
  // The unrotated capsule stands along up, so this turns up onto the line from p1 to p2.
  s.rotation = Quaternion::FromToRotation(Vector3::up(), axis / len);
  return s;
}

QueryShape Box(Vector3 center, Vector3 halfExtents, Quaternion orientation) {
  QueryShape s;
  s.kind = QueryShape::Box;
  s.center = center;
  // Half sizes, measured from the centre: (1, 1, 1) is a cube with edges of 2.
  s.halfExtents = halfExtents;
  s.rotation = orientation;
  return s;
}

// Nearest-hit sweep behind the single casts. hitInfo may be null for callers that only want a yes
// or no.
bool CastOne(const QueryShape& shape, Vector3 direction, RaycastHit* hitInfo, float maxDistance, int mask,
             QueryTriggerInteraction q) {
  // Cleared before any early return, so a miss or a rejected direction never leaves an earlier hit
  // in the caller's record.
  if (hitInfo) *hitInfo = RaycastHit{};
  PhysicsSystem* s = Ready();
  Vector3 dir;
  if (!s || !Direction(direction, dir)) return false;
  HitRecord h;
  if (!s->world().Sweep(shape, dir, maxDistance, Filter(s, mask, q), h)) return false;
  if (hitInfo) *hitInfo = ToHit(h);
  return true;
}

std::vector<RaycastHit> CastAll(const QueryShape& shape, Vector3 direction, float maxDistance, int mask,
                                QueryTriggerInteraction q) {
  // No system and an unusable direction both give an empty list, the same answer as a sweep that
  // meets nothing.
  std::vector<RaycastHit> out;
  PhysicsSystem* s = Ready();
  Vector3 dir;
  if (!s || !Direction(direction, dir)) return out;
  std::vector<HitRecord> hits;
  s->world().SweepAll(shape, dir, maxDistance, Filter(s, mask, q), hits);
  out.reserve(hits.size());
  for (auto& h : hits) out.push_back(ToHit(h));
  return out;
}

int CastNonAlloc(const QueryShape& shape, Vector3 direction, std::span<RaycastHit> results, float maxDistance,
                 int mask, QueryTriggerInteraction q) {
  PhysicsSystem* s = Ready();
  Vector3 dir;
  // An empty buffer is turned away before the sweep, as no hit could be stored.
  if (!s || !Direction(direction, dir) || results.empty()) return 0;
  // Kept between calls so that its capacity is reused. It is shared by all callers of this helper,
  // so calls must not overlap, and the world call has to replace the old contents.
  static std::vector<HitRecord> hits;
  s->world().SweepAll(shape, dir, maxDistance, Filter(s, mask, q), hits);
  // With 12 hits and room for 8, the first 8 are copied and 8 is returned, so a full buffer may
  // mean that more was hit. Slots past the returned count keep what they held.
  std::size_t n = std::min(hits.size(), results.size());
  for (std::size_t i = 0; i < n; ++i) results[i] = ToHit(hits[i]);
  return static_cast<int>(n);
}

std::vector<Collider*> OverlapAll(const QueryShape& shape, int mask, QueryTriggerInteraction q) {
  std::vector<Collider*> out;
  PhysicsSystem* s = Ready();
  if (!s) return out;
  static std::vector<physics_detail::ColliderProxy*> found;
  s->world().Overlap(shape, Filter(s, mask, q), found);
  for (auto* c : found)
    if (c->owner) out.push_back(c->owner);
  return out;
}

int OverlapInto(const QueryShape& shape, std::span<Collider*> results, int mask, QueryTriggerInteraction q) {
  PhysicsSystem* s = Ready();
  if (!s || results.empty()) return 0;
  static std::vector<physics_detail::ColliderProxy*> found;
  s->world().Overlap(shape, Filter(s, mask, q), found);
  std::size_t n = 0;
  for (auto* c : found) {
    // Tested before writing, so n never passes the end of the buffer. With room for 2 and found
    // holding A, an ownerless proxy, B and C, the result is A and B: the ownerless one takes no
    // slot.
    if (n == results.size()) break;
    if (c->owner) results[n++] = c->owner;
  }
  return static_cast<int>(n);
}

bool CheckAny(const QueryShape& shape, int mask, QueryTriggerInteraction q) {
  PhysicsSystem* s = Ready();
  // The null test must stay on the left, because Filter reads the system.
  return s && s->world().Check(shape, Filter(s, mask, q));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Settings
// ---------------------------------------------------------------------------------------------
Vector3 Physics::gravity() {
  PhysicsSystem* s = PhysicsSystem::Get();
  // Used when no system exists, so code that reads gravity early still gets a downward pull.
  // Values set at such a time are dropped, not stored for later.
  return s ? s->world().gravity() : Vector3{0.0f, -9.81f, 0.0f};
}
void Physics::gravity(Vector3 value) {
  if (PhysicsSystem* s = PhysicsSystem::Get()) s->world().gravity(value);
}
bool Physics::queriesHitTriggers() {
  PhysicsSystem* s = PhysicsSystem::Get();
  // On by default without a system, unlike autoSyncTransforms below, which then reads as off.
  return s ? s->queriesHitTriggers : true;
}
void Physics::queriesHitTriggers(bool value) {
  if (PhysicsSystem* s = PhysicsSystem::Get()) s->queriesHitTriggers = value;
}
bool Physics::autoSyncTransforms() {
  PhysicsSystem* s = PhysicsSystem::Get();
  return s && s->autoSyncTransforms;
}
void Physics::autoSyncTransforms(bool value) {
  if (PhysicsSystem* s = PhysicsSystem::Get()) s->autoSyncTransforms = value;
}
bool Physics::autoSimulation() {
  PhysicsSystem* s = PhysicsSystem::Get();
  // Reads as on when there is no system.
  return !s || s->autoSimulation;
}
void Physics::autoSimulation(bool value) {
  if (PhysicsSystem* s = PhysicsSystem::Get()) s->autoSimulation = value;
}
float Physics::bounceThreshold() {
  PhysicsSystem* s = PhysicsSystem::Get();
  return s ? s->world().bounceThreshold : 2.0f;
}
void Physics::bounceThreshold(float value) {
  // NaN and infinity are ignored and the old threshold stays; a negative value is stored as 0.
  if (PhysicsSystem* s = PhysicsSystem::Get(); s && std::isfinite(value)) s->world().bounceThreshold = std::max(0.0f, value);
}
float Physics::defaultContactOffset() {
  PhysicsSystem* s = PhysicsSystem::Get();
  return s ? s->world().contactOffset : 0.01f;
}
void Physics::defaultContactOffset(float value) {
  // Zero and negative offsets are ignored, not clamped, so the last positive value stays in force.
  if (PhysicsSystem* s = PhysicsSystem::Get(); s && std::isfinite(value) && value > 0.0f) s->world().contactOffset = value;
}
int Physics::defaultSolverIterations() {
  PhysicsSystem* s = PhysicsSystem::Get();
  return s ? s->world().solverIterations : 10;
}
void Physics::defaultSolverIterations(int value) {
  // Kept within 1 to 255: 0 becomes 1 and 1000 becomes 255.
  if (PhysicsSystem* s = PhysicsSystem::Get()) s->world().solverIterations = std::clamp(value, 1, 255);
}
void Physics::SyncTransforms() {
  if (PhysicsSystem* s = PhysicsSystem::Get()) s->SyncTransforms();
}
void Physics::Simulate(float step) {
  // Passes the step on as given; autoSimulation is not looked at here.
  if (PhysicsSystem* s = PhysicsSystem::Get()) s->Simulate(step);
}

void Physics::IgnoreLayerCollision(int layer1, int layer2, bool ignore) {
  if (PhysicsSystem* s = PhysicsSystem::Get()) s->world().IgnoreLayerCollision(layer1, layer2, ignore);
}
bool Physics::GetIgnoreLayerCollision(int layer1, int layer2) {
  PhysicsSystem* s = PhysicsSystem::Get();
  return s && s->world().GetIgnoreLayerCollision(layer1, layer2);
}
int Physics::GetLayerCollisionMask(int layer) {
  PhysicsSystem* s = PhysicsSystem::Get();
  // The cast keeps the bits, so a mask with all 32 layers set comes back as -1. Without a system
  // no pair is ignored, hence AllLayers.
  return s ? static_cast<int>(s->world().LayerCollisionMask(layer)) : AllLayers;
}
void Physics::IgnoreCollision(Collider* a, Collider* b, bool ignore) {
  PhysicsSystem* s = PhysicsSystem::Get();
  // A null collider is passed over silently, while one without a proxy gets a warning below.
  if (!s || !a || !b) return;
  // Proxies exist from the first enable; a collider never enabled has none to remember it by.
  if (!a->proxy() || !b->proxy()) {
    Log::Warning("Physics.IgnoreCollision > both colliders must have been enabled once");
    return;
  }
  // The pair is remembered by proxy, not by component.
  s->world().IgnoreCollision(a->proxy(), b->proxy(), ignore);
}
bool Physics::GetIgnoreCollision(Collider* a, Collider* b) {
  PhysicsSystem* s = PhysicsSystem::Get();
  return s && a && b && s->world().GetIgnoreCollision(a->proxy(), b->proxy());
}

// ---------------------------------------------------------------------------------------------
// Rays
// ---------------------------------------------------------------------------------------------
bool Physics::Raycast(Vector3 origin, Vector3 direction, RaycastHit& hitInfo, float maxDistance, int layerMask,
                      QTI q) {
  // Cleared first, so each return of false leaves a default record.
  hitInfo = RaycastHit{};
  PhysicsSystem* s = Ready();
  Vector3 dir;
  if (!s || !Direction(direction, dir)) return false;
  HitRecord h;
  if (!s->world().Raycast(origin, dir, maxDistance, Filter(s, layerMask, q), h)) return false;
  hitInfo = ToHit(h);
  return true;
}
bool Physics::Raycast(Vector3 origin, Vector3 direction, float maxDistance, int layerMask, QTI q) {
  // The hit is thrown away; sharing the full overload keeps both forms agreeing on what counts as
  // a hit.
  RaycastHit hit;
  return Raycast(origin, direction, hit, maxDistance, layerMask, q);
}
bool Physics::Raycast(const Ray& ray, float maxDistance, int layerMask, QTI q) {
  return Raycast(ray.origin, ray.direction, maxDistance, layerMask, q);
}
bool Physics::Raycast(const Ray& ray, RaycastHit& hitInfo, float maxDistance, int layerMask, QTI q) {
  return Raycast(ray.origin, ray.direction, hitInfo, maxDistance, layerMask, q);
}
bool Physics::Linecast(Vector3 start, Vector3 end, int layerMask, QTI q) {
  RaycastHit hit;
  return Linecast(start, end, hit, layerMask, q);
}
bool Physics::Linecast(Vector3 start, Vector3 end, RaycastHit& hitInfo, int layerMask, QTI q) {
  Vector3 d = end - start;
  float len = d.magnitude();
  // Equal end points have no direction and would mean a division by zero, so they count as a miss.
  if (len <= 0.0f) {
    hitInfo = RaycastHit{};
    return false;
  }
  // From (0,0,0) to (0,0,8) this casts along (0,0,1) for 8 units, so nothing behind the end point
  // is reported. Dividing here also lets very short segments pass the length limit in Direction.
  return Raycast(start, d / len, hitInfo, len, layerMask, q);
}
std::vector<RaycastHit> Physics::RaycastAll(Vector3 origin, Vector3 direction, float maxDistance, int layerMask, QTI q) {
  std::vector<RaycastHit> out;
  PhysicsSystem* s = Ready();
  Vector3 dir;
  if (!s || !Direction(direction, dir)) return out;
  // A local list, unlike the static one in RaycastNonAlloc; this form allocates on each call that
  // finds something.
  std::vector<HitRecord> hits;
  s->world().RaycastAll(origin, dir, maxDistance, Filter(s, layerMask, q), hits);
  out.reserve(hits.size());
  for (auto& h : hits) out.push_back(ToHit(h));
  return out;
}
std::vector<RaycastHit> Physics::RaycastAll(const Ray& ray, float maxDistance, int layerMask, QTI q) {
  return RaycastAll(ray.origin, ray.direction, maxDistance, layerMask, q);
}
int Physics::RaycastNonAlloc(Vector3 origin, Vector3 direction, std::span<RaycastHit> results, float maxDistance,
                             int layerMask, QTI q) {
  PhysicsSystem* s = Ready();
  Vector3 dir;
  if (!s || !Direction(direction, dir) || results.empty()) return 0;
  // Separate from the buffer of the shape casts, but with the same rule: reused between calls,
  // which must not overlap.
  static std::vector<HitRecord> hits;
  s->world().RaycastAll(origin, dir, maxDistance, Filter(s, layerMask, q), hits);
  // Extra hits are dropped without a sign: a return value equal to results.size() may hide more.
  std::size_t n = std::min(hits.size(), results.size());
  for (std::size_t i = 0; i < n; ++i) results[i] = ToHit(hits[i]);
  return static_cast<int>(n);
}
int Physics::RaycastNonAlloc(const Ray& ray, std::span<RaycastHit> results, float maxDistance, int layerMask, QTI q) {
  return RaycastNonAlloc(ray.origin, ray.direction, results, maxDistance, layerMask, q);
}

// ---------------------------------------------------------------------------------------------
// Shape casts
// ---------------------------------------------------------------------------------------------
bool Physics::SphereCast(Vector3 origin, float radius, Vector3 direction, RaycastHit& hitInfo, float maxDistance,
                         int layerMask, QTI q) {
  // The shape starts at origin and is swept along direction; radius goes through Sphere, so its
  // sign does not matter.
  return CastOne(Sphere(origin, radius), direction, &hitInfo, maxDistance, layerMask, q);
}
bool Physics::SphereCast(const Ray& ray, float radius, float maxDistance, int layerMask, QTI q) {
  // This overload has no record to fill, so null is passed and the conversion of the hit is
  // skipped.
  return CastOne(Sphere(ray.origin, radius), ray.direction, nullptr, maxDistance, layerMask, q);
}
bool Physics::SphereCast(const Ray& ray, float radius, RaycastHit& hitInfo, float maxDistance, int layerMask, QTI q) {
  return CastOne(Sphere(ray.origin, radius), ray.direction, &hitInfo, maxDistance, layerMask, q);
}
std::vector<RaycastHit> Physics::SphereCastAll(Vector3 origin, float radius, Vector3 direction, float maxDistance,
                                               int layerMask, QTI q) {
  return CastAll(Sphere(origin, radius), direction, maxDistance, layerMask, q);
}
std::vector<RaycastHit> Physics::SphereCastAll(const Ray& ray, float radius, float maxDistance, int layerMask, QTI q) {
  return CastAll(Sphere(ray.origin, radius), ray.direction, maxDistance, layerMask, q);
}
int Physics::SphereCastNonAlloc(Vector3 origin, float radius, Vector3 direction, std::span<RaycastHit> results,
                                float maxDistance, int layerMask, QTI q) {
  // Returns the number of slots written, at most results.size().
  return CastNonAlloc(Sphere(origin, radius), direction, results, maxDistance, layerMask, q);
}
int Physics::SphereCastNonAlloc(const Ray& ray, float radius, std::span<RaycastHit> results, float maxDistance,
                                int layerMask, QTI q) {
  return CastNonAlloc(Sphere(ray.origin, radius), ray.direction, results, maxDistance, layerMask, q);
}

bool Physics::CapsuleCast(Vector3 p1, Vector3 p2, float radius, Vector3 direction, float maxDistance, int layerMask,
                          QTI q) {
  // p1 and p2 are the centres of the end spheres. If they coincide, Capsule yields a sphere and
  // this acts as a sphere cast.
  return CastOne(Capsule(p1, p2, radius), direction, nullptr, maxDistance, layerMask, q);
}
bool Physics::CapsuleCast(Vector3 p1, Vector3 p2, float radius, Vector3 direction, RaycastHit& hitInfo,
                          float maxDistance, int layerMask, QTI q) {
  return CastOne(Capsule(p1, p2, radius), direction, &hitInfo, maxDistance, layerMask, q);
}
std::vector<RaycastHit> Physics::CapsuleCastAll(Vector3 p1, Vector3 p2, float radius, Vector3 direction,
                                                float maxDistance, int layerMask, QTI q) {
  return CastAll(Capsule(p1, p2, radius), direction, maxDistance, layerMask, q);
}
int Physics::CapsuleCastNonAlloc(Vector3 p1, Vector3 p2, float radius, Vector3 direction, std::span<RaycastHit> results,
                                 float maxDistance, int layerMask, QTI q) {
  return CastNonAlloc(Capsule(p1, p2, radius), direction, results, maxDistance, layerMask, q);
}

bool Physics::BoxCast(Vector3 center, Vector3 halfExtents, Vector3 direction, Quaternion orientation, float maxDistance,
                      int layerMask, QTI q) {
  // The orientation turns the box only; direction stays in world space and is not rotated by it.
  return CastOne(Box(center, halfExtents, orientation), direction, nullptr, maxDistance, layerMask, q);
}
bool Physics::BoxCast(Vector3 center, Vector3 halfExtents, Vector3 direction, RaycastHit& hitInfo,
                      Quaternion orientation, float maxDistance, int layerMask, QTI q) {
  return CastOne(Box(center, halfExtents, orientation), direction, &hitInfo, maxDistance, layerMask, q);
}
std::vector<RaycastHit> Physics::BoxCastAll(Vector3 center, Vector3 halfExtents, Vector3 direction,
                                            Quaternion orientation, float maxDistance, int layerMask, QTI q) {
  return CastAll(Box(center, halfExtents, orientation), direction, maxDistance, layerMask, q);
}
int Physics::BoxCastNonAlloc(Vector3 center, Vector3 halfExtents, Vector3 direction, std::span<RaycastHit> results,
                             Quaternion orientation, float maxDistance, int layerMask, QTI q) {
  // Same buffer rules as the other NonAlloc casts: the rest of results stays untouched.
  return CastNonAlloc(Box(center, halfExtents, orientation), direction, results, maxDistance, layerMask, q);
}

// ---------------------------------------------------------------------------------------------
// Overlaps
// ---------------------------------------------------------------------------------------------
std::vector<Collider*> Physics::OverlapSphere(Vector3 position, float radius, int layerMask, QTI q) {
  // Overlaps take no direction or distance, so the list holds bare colliders with no point or
  // normal.
  return OverlapAll(Sphere(position, radius), layerMask, q);
}
int Physics::OverlapSphereNonAlloc(Vector3 position, float radius, std::span<Collider*> results, int layerMask, QTI q) {
  // The count covers colliders with an owner only, up to the size of the buffer.
  return OverlapInto(Sphere(position, radius), results, layerMask, q);
}
std::vector<Collider*> Physics::OverlapBox(Vector3 center, Vector3 halfExtents, Quaternion orientation, int layerMask,
                                           QTI q) {
  return OverlapAll(Box(center, halfExtents, orientation), layerMask, q);
}
int Physics::OverlapBoxNonAlloc(Vector3 center, Vector3 halfExtents, std::span<Collider*> results,
                                Quaternion orientation, int layerMask, QTI q) {
  return OverlapInto(Box(center, halfExtents, orientation), results, layerMask, q);
}
std::vector<Collider*> Physics::OverlapCapsule(Vector3 p0, Vector3 p1, float radius, int layerMask, QTI q) {
  // Here p0 and p1 play the parts of p1 and p2 in Capsule; swapping them leaves the volume the
  // same.
  return OverlapAll(Capsule(p0, p1, radius), layerMask, q);
}
int Physics::OverlapCapsuleNonAlloc(Vector3 p0, Vector3 p1, float radius, std::span<Collider*> results, int layerMask,
                                    QTI q) {
  return OverlapInto(Capsule(p0, p1, radius), results, layerMask, q);
}
bool Physics::CheckSphere(Vector3 position, float radius, int layerMask, QTI q) {
  // Answers yes or no without building a collider list, so prefer it when the colliders themselves
  // are not needed.
  return CheckAny(Sphere(position, radius), layerMask, q);
}
bool Physics::CheckCapsule(Vector3 start, Vector3 end, float radius, int layerMask, QTI q) {
  return CheckAny(Capsule(start, end, radius), layerMask, q);
}
bool Physics::CheckBox(Vector3 center, Vector3 halfExtents, Quaternion orientation, int layerMask, QTI q) {
  return CheckAny(Box(center, halfExtents, orientation), layerMask, q);
}

// ---------------------------------------------------------------------------------------------
// Shapes against shapes
// ---------------------------------------------------------------------------------------------
bool Physics::ComputePenetration(Collider* a, Vector3 positionA, Quaternion rotationA, Collider* b, Vector3 positionB,
                                 Quaternion rotationB, Vector3& direction, float& distance) {
  // Both outputs are cleared before any test, so a refused call still leaves defined values.
  direction = Vector3::zero();
  distance = 0.0f;
  PhysicsSystem* s = Ready();
  // Both colliders need a proxy, as the world works on proxies. A missing one gives false, the
  // same answer as no overlap.
  if (!s || !a || !b || !a->proxy() || !b->proxy()) return false;
  // The poses come from the arguments, not from the colliders' transforms, so a caller can test a
  // placement before moving anything.
  return s->world().ComputePenetration(a->proxy(), {positionA, rotationA}, b->proxy(), {positionB, rotationB},
                                       direction, distance);
}

Vector3 Physics::ClosestPoint(Vector3 point, Collider* collider, Vector3 position, Quaternion rotation) {
  PhysicsSystem* s = Ready();
  // Without a usable collider the point itself comes back, so a caller that measures the distance
  // to it gets 0.
  if (!s || !collider || !collider->proxy()) return point;
  return s->world().ClosestPoint(collider->proxy(), {position, rotation}, point);
}

// ---------------------------------------------------------------------------------------------
// Batches
// ---------------------------------------------------------------------------------------------
void Physics::RaycastBatch(std::span<const RaycastCommand> commands, std::span<RaycastHit> results) {
  // Logged once per call, not once per skipped command. With 5 commands and 3 results, commands 0
  // to 2 run.
  if (results.size() < commands.size()) Log::Error("Physics.RaycastBatch > fewer results than commands; the rest are skipped");
  std::size_t n = std::min(commands.size(), results.size());
  for (std::size_t i = 0; i < n; ++i) {
    const RaycastCommand& c = commands[i];
    // The result of command i goes to slot i. The return value is not needed: Raycast resets the
    // slot first, so a miss leaves a default record there instead of an old hit. Triggers follow
    // the global setting.
    Raycast(c.from, c.direction, results[i], c.distance, c.layerMask, QTI::UseGlobal);
  }
}

void Physics::SpherecastBatch(std::span<const SpherecastCommand> commands, std::span<RaycastHit> results) {
  if (results.size() < commands.size())
    Log::Error("Physics.SpherecastBatch > fewer results than commands; the rest are skipped");
  std::size_t n = std::min(commands.size(), results.size());
  for (std::size_t i = 0; i < n; ++i) {
    const SpherecastCommand& c = commands[i];
    // Works as in RaycastBatch: CastOne clears the slot before the sweep, so misses keep their
    // place and the indices still match the commands.
    SphereCast(c.origin, c.radius, c.direction, results[i], c.distance, c.layerMask, QTI::UseGlobal);
  }
}

}  // namespace engine
