// The physics world over Bullet. Sections, in order: conversions and constants; built geometry;
// Bullet plumbing (dispatcher, pair filter, solver, world); world lifetime and settings;
// colliders; closest point and penetration; bodies; joints; pair judgement (near callback) and
// materials; stepping; queries.
#include "engine/physics/physics_world.h"

#include <btBulletDynamicsCommon.h>
#include <BulletCollision/CollisionDispatch/btInternalEdgeUtility.h>
#include <BulletCollision/CollisionShapes/btTriangleInfoMap.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkPairDetector.h>
#include <BulletCollision/NarrowPhaseCollision/btPointCollector.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstring>

#include "engine/core/log.h"
#include "engine/core/scene_object.h"

namespace engine::physics_detail {

// ---------------------------------------------------------------------------------------------
// Conversions and constants
// ---------------------------------------------------------------------------------------------
namespace {

// Tags kept in a Bullet object's user index that say what its user pointer is: a BodyProxy or a
// ColliderProxy. The casts in this code rest on the tag, so both must be set before the object
// enters the world. An object with neither tag, such as the temporary query objects, belongs to
// nobody and is passed over.
constexpr int kBodyObject = 1;
constexpr int kColliderObject = 2;

// Broadphase groups: static solids never pair with each other or with kinematic solids, static
// triggers need a body, so those pairs are never even considered.
constexpr int kGroupDynamic = 1;
constexpr int kGroupStatic = 2;
constexpr int kGroupKinematic = 4;
constexpr int kGroupStaticTrigger = 16;
constexpr int kGroupBodyTrigger = 32;
// The groups are single bits, so they can be joined into masks. The sum here is 1 + 2 + 4 + 16 +
// 32 = 55.
constexpr int kGroupAll = kGroupDynamic | kGroupStatic | kGroupKinematic | kGroupStaticTrigger | kGroupBodyTrigger;

// A pair is formed when each side's group is in the other side's mask, so these masks have to stay
// symmetric. For example static (2) has the mask 1 + 32 = 33 and kinematic (4) has 1 + 16 + 32 =
// 49. Neither holds the other's bit, so the two never pair. Dynamic bodies and body triggers take
// the default and may meet any group.
int MaskOf(int group) {
  switch (group) {
    case kGroupStatic: return kGroupDynamic | kGroupBodyTrigger;
    case kGroupStaticTrigger: return kGroupDynamic | kGroupKinematic | kGroupBodyTrigger;
    case kGroupKinematic: return kGroupDynamic | kGroupStaticTrigger | kGroupBodyTrigger;
    default: return kGroupAll;
  }
}

// Ray and sweep lengths are clamped to the world's extent; an infinite ray would wreck the
// float precision of the hit fraction.
constexpr float kMaxQueryLength = 1e5f;
// An upper bound, not the margin itself: BuildShape lowers it for thin boxes.
constexpr float kBoxMargin = 0.04f;
// Bullet grows a hull by this much on all sides. ClosestPoint takes it off again so that its
// answers lie on the real hull.
constexpr float kHullMargin = 0.01f;
constexpr float kQueryBoxMargin = 0.001f;
constexpr float kBroadphaseSlack = 0.25f;
// Hinge angles and motor speeds are positive when the body turns about +axis relative to the
// connected body; Bullet's hinge (body as A) already counts that way.
constexpr float kHingeSign = 1.0f;

btVector3 ToBt(Vector3 v) { return {v.x, v.y, v.z}; }
Vector3 FromBt(const btVector3& v) { return {v.x(), v.y(), v.z()}; }
// Normalised on the way in, so the rotations handed to Bullet have unit length even when a
// transform's quaternion has drifted. The way back copies the components as they are.
btQuaternion ToBt(Quaternion q) {
  Quaternion n = Quaternion::Normalize(q);
  return {n.x, n.y, n.z, n.w};
}
Quaternion FromBt(const btQuaternion& q) { return {q.x(), q.y(), q.z(), q.w()}; }
btTransform ToBt(const Pose& p) { return btTransform(ToBt(p.rotation), ToBt(p.position)); }
Pose FromBt(const btTransform& t) { return {FromBt(t.getOrigin()), FromBt(t.getRotation())}; }

bool Finite(Vector3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
bool Finite(Quaternion q) { return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w); }
Vector3 Abs(Vector3 v) { return {std::fabs(v.x), std::fabs(v.y), std::fabs(v.z)}; }

// One key for a pair whichever way round it is named: the smaller id goes into the high half.
// PairKey(7, 3) and PairKey(3, 7) both give (3 << 32) | 7. DestroyCollider takes the key apart the
// same way, and the event order of GatherEvents sorts by it.
uint64_t PairKey(uint32_t a, uint32_t b) {
  if (a > b) std::swap(a, b);
  return (static_cast<uint64_t>(a) << 32) | b;
}

// Poses that differ by less than float noise count as unchanged.
bool PoseNear(const Pose& a, const Pose& b) {
  // The comparison is per component with a fixed tolerance. A quaternion and its negative are the
  // same rotation but count as different here, which costs a needless update and nothing else. Far
  // out the tolerance is finer than a float can hold: near 100 neighbouring floats are about
  // 7.6e-6 apart, so there only equal positions count as unchanged. A NaN counts as changed.
  auto near = [](float x, float y, float tolerance) { return std::fabs(x - y) <= tolerance; };
  return near(a.position.x, b.position.x, 1e-6f) && near(a.position.y, b.position.y, 1e-6f) &&
         near(a.position.z, b.position.z, 1e-6f) && near(a.rotation.x, b.rotation.x, 1e-7f) &&
         near(a.rotation.y, b.rotation.y, 1e-7f) && near(a.rotation.z, b.rotation.z, 1e-7f) &&
         near(a.rotation.w, b.rotation.w, 1e-7f);
}

// The rotation that turns +Z onto the given axis, needed because Bullet's hinge turns about the Z
// axis of its frames. An axis shorter than 1e-6 has no usable direction and is replaced by +X.
btQuaternion ZTo(btVector3 axis) {
  if (axis.length2() < 1e-12f) axis = btVector3(1, 0, 0);
  axis.normalize();
  btVector3 z(0, 0, 1);
  // For an axis pointing straight at -Z the shortest arc has no single turning axis, so a half
  // turn about X is given outright.
  if (axis.dot(z) < -0.99999f) return btQuaternion(btVector3(1, 0, 0), SIMD_PI);
  return shortestArcQuat(z, axis);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Built geometry
// ---------------------------------------------------------------------------------------------
struct BulletShape {
  std::unique_ptr<btCollisionShape> shape;  // centred at `offset` in the collider object's frame
  btTransform offset = btTransform::getIdentity();
  // Set for a mesh that is not marked convex, an empty one included. It makes ForBody swap in the
  // hull and makes AddStaticObject ask for the edge correction of ContactAdded.
  bool concave = false;
  // Weighs the part in RebuildBody, for its share of the body's mass and its pull on the centre of
  // mass. Meshes give the volume of their bounding box, not of the mesh.
  float volume = 1.0f;
  // Triangle mesh storage (the Bullet mesh interface points into these).
  std::vector<btScalar> vertices;
  // The mesh interface keeps raw pointers into both vectors, so they must be complete before it is
  // made and must not be resized afterwards.
  std::vector<int> indices;
  std::unique_ptr<btTriangleIndexVertexArray> meshInterface;
  std::unique_ptr<btTriangleInfoMap> triangleInfo;
  std::unique_ptr<btConvexHullShape> hull;  // stands in for a triangle mesh on a moving body
  std::vector<Vector3> worldlessVertices;   // scaled vertices, for closest-point queries

  // Only a dynamic body takes the hull; a kinematic body or a static collider keeps the triangles.
  // The answer therefore changes when a body switches between kinematic and dynamic, which is one
  // reason why SetKinematic asks for a rebuild.
  btCollisionShape* ForBody(bool dynamic) const {
    if (concave && dynamic && hull) return hull.get();
    return shape.get();
  }
};

namespace {

// Builds the Bullet shape with the scale baked into its dimensions, so a new scale means a new
// shape and goes through SetShape. Bullet's primitives are centred on their own origin, so the
// collider's centre is returned in `offset`, and whoever places the shape has to multiply it in.
// Non-finite input is replaced: scale by one, centre by zero, size by one, radius by 0.5, height
// by 2.
std::unique_ptr<BulletShape> BuildShape(const ShapeDesc& d, Vector3 scale) {
  auto s = std::make_unique<BulletShape>();
  if (!Finite(scale)) scale = Vector3::one();
  Vector3 as = Abs(scale);
  // The centre uses the signed scale while the extents use the absolute one. On an object mirrored
  // with x scale -2, a centre of (1, 0, 0) lands at x = -2 and the shape keeps positive
  // dimensions.
  Vector3 center = Finite(d.center) ? Vector3::Scale(d.center, scale) : Vector3::zero();
  s->offset = btTransform(btQuaternion::getIdentity(), ToBt(center));
  switch (d.kind) {
    case ShapeKind::Box: {
      Vector3 size = Finite(d.size) ? Abs(d.size) : Vector3::one();
      Vector3 he = Vector3::Scale(size, as) * 0.5f;
      // A box with a zero side, such as a flat floor, still gets half an extent of 0.1 mm, so its
      // volume and its margin stay above zero.
      he = Vector3::Max(he, {1e-4f, 1e-4f, 1e-4f});
      auto box = std::make_unique<btBoxShape>(ToBt(he));
      // The margin is limited to a quarter of the thinnest half extent so that it cannot swallow a
      // thin box. Half extents of (0.5, 0.1, 0.5) give 0.025, and a cube with half extents of 1
      // gets the full 0.04.
      box->setMargin(std::min(kBoxMargin, 0.25f * std::min({he.x, he.y, he.z})));
      s->volume = 8.0f * he.x * he.y * he.z;
      s->shape = std::move(box);
      break;
    }
    case ShapeKind::Sphere: {
      // A sphere cannot be stretched, so the largest axis scale wins: radius 0.5 at scale (1, 2,
      // 1) becomes a sphere of radius 1.
      float r = std::max(1e-4f, std::fabs(std::isfinite(d.radius) ? d.radius : 0.5f) * std::max({as.x, as.y, as.z}));
      s->shape = std::make_unique<btSphereShape>(r);
      s->volume = 4.18879f * r * r * r;
      break;
    }
    case ShapeKind::Capsule: {
      int axis = std::clamp(d.direction, 0, 2);
      float axisScale = as[axis];
      // The radius follows the larger scale of the two axes across the capsule, found by stepping
      // round modulo 3. For direction 1 (Y) those are axes 2 and 0.
      float radial = std::max(as[(axis + 1) % 3], as[(axis + 2) % 3]);
      float r = std::max(1e-4f, std::fabs(std::isfinite(d.radius) ? d.radius : 0.5f) * radial);
      float h = std::fabs(std::isfinite(d.height) ? d.height : 2.0f) * axisScale;
      // Bullet's capsule height is the distance between the cap centres, while `height` counts
      // from tip to tip. Radius 0.5 and height 2 on Y with scale (1, 3, 1) give r = 0.5, h = 6 and
      // a cylinder of 5. When h is less than two radii the cylinder is 0 and the shape is a
      // sphere.
      float cylinder = std::max(0.0f, h - 2.0f * r);
      if (axis == 0) s->shape = std::make_unique<btCapsuleShapeX>(r, cylinder);
      else if (axis == 2) s->shape = std::make_unique<btCapsuleShapeZ>(r, cylinder);
      else s->shape = std::make_unique<btCapsuleShape>(r, cylinder);
      s->volume = 3.14159265f * r * r * cylinder + 4.18879f * r * r * r;
      break;
    }
    case ShapeKind::Mesh: {
      std::vector<Vector3> verts;
      std::vector<int> tris;
      if (d.mesh) {
        verts.reserve(d.mesh->vertices.size());
        // A non-finite vertex becomes the origin instead of being dropped, because dropping it
        // would shift the index of all vertices after it.
        for (Vector3 v : d.mesh->vertices) verts.push_back(Finite(v) ? Vector3::Scale(v, scale) : Vector3::zero());
        const auto& t = d.mesh->triangles;
        int n = static_cast<int>(verts.size());
        for (std::size_t i = 0; i + 2 < t.size(); i += 3) {
          // Bullet reads vertices by these indices without a check of its own, so a triangle that
          // points outside the list is left out here.
          if (t[i] < 0 || t[i] >= n || t[i + 1] < 0 || t[i + 1] >= n || t[i + 2] < 0 || t[i + 2] >= n) continue;
          tris.insert(tris.end(), {t[i], t[i + 1], t[i + 2]});
        }
        // Compares what was kept with the number of whole triangles. With 7 indices the loop sees
        // two triangles and the odd index is caught by the second test; with a bad index in one of
        // them `tris` is 3 short and the first test catches it.
        if (tris.size() != (t.size() / 3) * 3 || t.size() % 3 != 0)
          Log::Warning("MeshCollider > triangle list has out-of-range indices or a partial triangle; those were dropped");
      }
      Vector3 mn = Vector3::positiveInfinity(), mx = Vector3::negativeInfinity();
      for (Vector3 v : verts) { mn = Vector3::Min(mn, v); mx = Vector3::Max(mx, v); }
      Vector3 ext = verts.empty() ? Vector3::zero() : mx - mn;
      // The floor of 1e-6 gives a flat or empty mesh some weight, so a body made of nothing else
      // does not end up with a total volume of zero.
      s->volume = std::max(1e-6f, ext.x * ext.y * ext.z);
      s->worldlessVertices = verts;
      auto hull = std::make_unique<btConvexHullShape>();
      // False puts off the bounding box update, which would otherwise run once per point. It is
      // caught up by recalcLocalAabb after the loop.
      for (Vector3 v : verts) hull->addPoint(ToBt(v), false);
      // An empty mesh still gets a hull with one point at the origin, so the hull is never without
      // vertices.
      if (verts.empty()) hull->addPoint(btVector3(0, 0, 0), false);
      hull->recalcLocalAabb();
      hull->setMargin(kHullMargin);
      if (d.convex) {
        s->shape = std::move(hull);
        s->indices = tris;  // kept for nothing but symmetry of ClosestPoint; hull answers it
      } else if (tris.empty()) {
        // With no triangles there is nothing to build a tree from. The empty shape touches
        // nothing, and ClosestPoint returns the query point for it because `indices` is empty.
        s->shape = std::make_unique<btEmptyShape>();
        s->concave = true;
        s->hull = std::move(hull);
      } else {
        s->concave = true;
        s->hull = std::move(hull);
        s->vertices.reserve(verts.size() * 3);
        for (Vector3 v : verts) s->vertices.insert(s->vertices.end(), {v.x, v.y, v.z});
        s->indices = tris;
        // The strides must fit the packed layout above: three ints per triangle and three scalars
        // per vertex, without padding.
        s->meshInterface = std::make_unique<btTriangleIndexVertexArray>(
            static_cast<int>(tris.size() / 3), s->indices.data(), 3 * static_cast<int>(sizeof(int)),
            static_cast<int>(verts.size()), s->vertices.data(), 3 * static_cast<int>(sizeof(btScalar)));
        auto mesh = std::make_unique<btBvhTriangleMeshShape>(s->meshInterface.get(), true);
        s->triangleInfo = std::make_unique<btTriangleInfoMap>();
        // Works out which edges are shared by neighbouring triangles and ties the result to the
        // mesh shape. The shape does not own it, so `triangleInfo` has to live as long as the
        // shape does. ContactAdded reads it through btAdjustInternalEdgeContacts.
        btGenerateInternalEdgeInfo(mesh.get(), s->triangleInfo.get());
        s->shape = std::move(mesh);
      }
      break;
    }
  }
  return s;
}

// Internal edges of static triangle meshes would otherwise bump things sliding over seams.
bool ContactAdded(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int partId0, int index0,
                  const btCollisionObjectWrapper* w1, int partId1, int index1) {
  // Bullet calls this for contacts on objects that carry the custom material flag, which
  // AddStaticObject sets on concave shapes. The triangle may be on either side of the contact, so
  // both sides are tried and the triangle's side is passed first.
  if (w1->getCollisionShape()->getShapeType() == TRIANGLE_SHAPE_PROXYTYPE &&
      (w1->getCollisionObject()->getCollisionFlags() & btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK)) {
    btAdjustInternalEdgeContacts(cp, w1, w0, partId1, index1);
  } else if (w0->getCollisionShape()->getShapeType() == TRIANGLE_SHAPE_PROXYTYPE &&
             (w0->getCollisionObject()->getCollisionFlags() & btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK)) {
    btAdjustInternalEdgeContacts(cp, w0, w1, partId0, index0);
  }
  return false;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Bullet plumbing: dispatcher, pair filter, solver, world
// ---------------------------------------------------------------------------------------------
namespace {

class Dispatcher : public btCollisionDispatcher {
 public:
  Dispatcher(btCollisionConfiguration* config, PhysicsWorld* owner) : btCollisionDispatcher(config), owner_(owner) {
    // The callback is a plain function pointer and cannot carry an object, hence the static Near
    // that finds its world again through the dispatcher it is called with.
    setNearCallback(&Dispatcher::Near);
  }
  static void Near(btBroadphasePair& pair, btCollisionDispatcher& d, const btDispatcherInfo& info) {
    // The downcast holds because Near is installed by this class's own constructor on itself.
    static_cast<Dispatcher&>(d).owner_->NearCallback(pair, d, info);
  }

 private:
  PhysicsWorld* owner_;
};

// Group/mask test, "never pair a body with its own trigger volumes" and the layer matrix.
class PairFilter : public btOverlapFilterCallback {
 public:
  explicit PairFilter(const PhysicsWorld* owner) : owner_(owner) {}
  // Asked when the broadphase is about to form a pair, not on each step. A later change of layer
  // or matrix therefore has no effect on standing pairs until Refilter makes a new proxy for the
  // object.
  bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
    if (!(p0->m_collisionFilterGroup & p1->m_collisionFilterMask) || !(p1->m_collisionFilterGroup & p0->m_collisionFilterMask))
      return false;
    auto* a = static_cast<btCollisionObject*>(p0->m_clientObject);
    auto* b = static_cast<btCollisionObject*>(p1->m_clientObject);
    // The body's solids and each of its triggers are separate Bullet objects that overlap all the
    // time, so they must not pair. The null test keeps two colliders without a body from counting
    // as one body.
    if (BodyOf(a) != nullptr && BodyOf(a) == BodyOf(b)) return false;
    return owner_->LayersCanMeet(a, b);
  }
  // Also finds the body of a trigger volume, through its collider. Null means a collider of its
  // own in the world, or an object that is not ours.
  static const BodyProxy* BodyOf(const btCollisionObject* o) {
    if (o->getUserIndex() == kBodyObject) return static_cast<const BodyProxy*>(o->getUserPointer());
    if (o->getUserIndex() == kColliderObject) return static_cast<const ColliderProxy*>(o->getUserPointer())->body;
    return nullptr;
  }

 private:
  const PhysicsWorld* owner_;
};

// Clamps the position-correction speed per body (maxDepenetrationVelocity) before it is written.
class Solver : public btSequentialImpulseConstraintSolver {
 protected:
  // Push velocity is what split impulse uses to move overlapping bodies apart, apart from their
  // real velocity. The base class writes it into the transforms, so the limit has to be applied
  // before that call. With a limit of 3 and a push of length 12 the push is scaled by 0.25, which
  // keeps its direction.
  btScalar solveGroupCacheFriendlyFinish(btCollisionObject** bodies, int numBodies, const btContactSolverInfo& info) override {
    for (int i = 0; i < m_tmpSolverBodyPool.size(); ++i) {
      btSolverBody& sb = m_tmpSolverBodyPool[i];
      if (!sb.m_originalBody || sb.m_originalBody->getUserIndex() != kBodyObject) continue;
      auto* proxy = static_cast<const BodyProxy*>(sb.m_originalBody->getUserPointer());
      float limit = proxy->maxDepenetrationVelocity;
      // Values from 1e30 up mean no limit; the negated test lets a NaN through as no limit as
      // well.
      if (!(limit < 1e30f)) continue;
      btScalar len = sb.m_pushVelocity.length();
      if (len > limit && len > 0) sb.m_pushVelocity *= limit / len;
    }
    return btSequentialImpulseConstraintSolver::solveGroupCacheFriendlyFinish(bodies, numBodies, info);
  }
};

class DynamicsWorld : public btDiscreteDynamicsWorld {
 public:
  DynamicsWorld(btDispatcher* d, btBroadphaseInterface* b, btConstraintSolver* s, btCollisionConfiguration* c, PhysicsWorld* owner)
      : btDiscreteDynamicsWorld(d, b, s, c), owner_(owner) {}
  // Materials are combined per contact point right before the solver reads them.
  void solveConstraints(btContactSolverInfo& info) override {
    owner_->ApplyMaterials();
    btDiscreteDynamicsWorld::solveConstraints(info);
  }
  // The boxes of moving objects, but not of the bodies the last step's end already boxed where
  // they still are (a discrete body's box only decides which pairs the narrow phase looks at),
  // nor of the trigger volumes riding on those or on sleeping bodies (they never sleep
  // themselves, but stay where their body is).
  void updateAabbs() override {
    for (int i = 0; i < m_collisionObjects.size(); ++i) {
      btCollisionObject* o = m_collisionObjects[i];
      // Static colliders are put to sleep when they are added, so they are skipped here. Whoever
      // moves one has to refresh its box by hand, as UpdateOwnObjectPose does.
      if (!o->isActive()) continue;
      if (o->getUserIndex() == kBodyObject && static_cast<const BodyProxy*>(o->getUserPointer())->aabbFresh) continue;
      if (o->getUserIndex() == kColliderObject) {
        const BodyProxy* b = static_cast<const ColliderProxy*>(o->getUserPointer())->body;
        if (b && b->rigid && (b->aabbFresh || !b->rigid->isActive())) continue;
      }
      updateSingleAabb(o);
    }
  }

 private:
  PhysicsWorld* owner_;
};

// The broadphase, with a second tree beside its own holding only the solid objects (bodies, and
// colliders with objects of their own that are not triggers), boxed as exactly as the broadphase
// was told. Queries that skip triggers walk that tree: among the broadphase's leaves the
// characters' sensor volumes are the most and the largest, so a query near a crowd met dozens of
// them only to drop them. A collider that becomes or stops being a trigger gets a new object, so
// an object's kind is settled when its proxy is made.
class QueryBroadphase : public btDbvtBroadphase {
 public:
  btBroadphaseProxy* createProxy(const btVector3& aabbMin, const btVector3& aabbMax, int shapeType, void* userPtr, int group,
                                 int mask, btDispatcher* dispatcher) override {
    btBroadphaseProxy* proxy = btDbvtBroadphase::createProxy(aabbMin, aabbMax, shapeType, userPtr, group, mask, dispatcher);
    const auto* o = static_cast<const btCollisionObject*>(userPtr);
    // Reads `isTrigger` through the object's user pointer, so the tag, the pointer and the flag
    // must be final before the object is added to the world.
    bool trigger = o && o->getUserIndex() == kColliderObject && static_cast<const ColliderProxy*>(o->getUserPointer())->isTrigger;
    if (proxy && !trigger) LeafSlot(proxy) = solids_.insert(btDbvtVolume::FromMM(aabbMin, aabbMax), proxy);
    return proxy;
  }
  void destroyProxy(btBroadphaseProxy* proxy, btDispatcher* dispatcher) override {
    // The leaf goes first: its data points at the proxy, which the base class frees, and its slot
    // is found by the proxy's id.
    if (btDbvtNode*& leaf = LeafSlot(proxy)) {
      solids_.remove(leaf);
      leaf = nullptr;
    }
    btDbvtBroadphase::destroyProxy(proxy, dispatcher);
  }
  void setAabb(btBroadphaseProxy* proxy, const btVector3& aabbMin, const btVector3& aabbMax, btDispatcher* dispatcher) override {
    btDbvtBroadphase::setAabb(proxy, aabbMin, aabbMax, dispatcher);
    btDbvtNode* leaf = LeafSlot(proxy);
    // Re-sorting a leaf costs a removal and an insertion, so an unchanged box is left alone.
    // Resting objects are often given the same box again.
    if (leaf && !(leaf->volume.Mins() == aabbMin && leaf->volume.Maxs() == aabbMax)) {
      btDbvtVolume box = btDbvtVolume::FromMM(aabbMin, aabbMax);
      solids_.update(leaf, box);
    }
  }
  const btDbvt& solids() const { return solids_; }

 private:
  // Proxy ids count up from 1 and are never reused; a slot per id made is small beside the
  // objects themselves and costs no lookup on the broadphase's hot path.
  btDbvtNode*& LeafSlot(const btBroadphaseProxy* proxy) {
    // The vector grows to the highest id seen. The returned reference is good until a later call
    // with a larger id makes the vector grow again.
    auto id = static_cast<std::size_t>(proxy->m_uniqueId);
    if (id >= solidLeaves_.size()) solidLeaves_.resize(id + 1, nullptr);
    return solidLeaves_[id];
  }
  btDbvt solids_;
  std::vector<btDbvtNode*> solidLeaves_;  // by proxy id; none for triggers
};

}  // namespace

// The order of the members matters: the world is built from pointers to all the others and comes
// last, so it is also destroyed first, while what it points at still exists. The dispatcher needs
// the configuration in the same way.
struct PhysicsWorld::Impl {
  btDefaultCollisionConfiguration config;
  Dispatcher dispatcher;
  QueryBroadphase broadphase;
  PairFilter filter;
  Solver solver;
  DynamicsWorld world;
  // A count and not a flag, because two joints may hold the same pair of bodies. The pair may
  // collide again when the last of them is removed.
  std::unordered_map<uint64_t, int> jointIgnoredBodies;  // body pairs joined without collision

  explicit Impl(PhysicsWorld* owner)
      : dispatcher(&config, owner), filter(owner), world(&dispatcher, &broadphase, &solver, &config, owner) {
    broadphase.getOverlappingPairCache()->setOverlapFilterCallback(&filter);
  }
};

ColliderProxy::ColliderProxy() = default;
// The live layer of the scene object, or the stored one when there is none, cut to 0..31 so that
// it can be used as a shift. The `layer` field is the copy that the broadphase filter works with;
// RefreshLayer and the code that adds objects bring the two together.
int ColliderProxy::Layer() const { return (sceneObject ? sceneObject->layer() : layer) & 31; }
ColliderProxy::~ColliderProxy() = default;
BodyProxy::BodyProxy() = default;
BodyProxy::~BodyProxy() = default;
JointProxy::JointProxy() = default;
JointProxy::~JointProxy() = default;

// ---------------------------------------------------------------------------------------------
// World lifetime and settings
// ---------------------------------------------------------------------------------------------
PhysicsWorld::PhysicsWorld() : impl_(std::make_unique<Impl>(this)) {
  // This callback, the sleep time and the tree margin are globals of Bullet, shared by all worlds
  // in the process. Each new world writes the same values, so several worlds can live side by
  // side.
  gContactAddedCallback = &ContactAdded;
  // Bodies fall asleep after half a second at rest (Bullet's default of two keeps piles awake).
  gDeactivationTime = 0.5f;
  // Broadphase boxes are kept this much larger than their objects, so a body moving a few
  // centimetres a step is re-sorted into the tree only every few steps (Bullet's 5 cm meant
  // every step for a running character and each of its sensors).
  gDbvtMargin = kBroadphaseSlack;
  // All bits set means that every layer meets every layer, until IgnoreLayerCollision clears some.
  for (auto& row : layerMatrix_) row = 0xFFFFFFFFu;
  auto& w = impl_->world;
  w.setGravity(ToBt(gravity_));
  btContactSolverInfo& info = w.getSolverInfo();
  info.m_numIterations = solverIterations;
  info.m_solverMode |= SOLVER_USE_2_FRICTION_DIRECTIONS;
  info.m_restitutionVelocityThreshold = bounceThreshold;
  // Split impulse keeps position correction in a push velocity of its own, apart from the body's
  // real velocity. That is the value Solver clamps, so maxDepenetrationVelocity depends on this
  // setting.
  info.m_splitImpulse = 1;
  w.setForceUpdateAllAabbs(false);
}

PhysicsWorld::~PhysicsWorld() {
  auto& w = impl_->world;
  // Taken down from the outside in: constraints refer to bodies, and bodies' compounds refer to
  // shapes owned by colliders. All of them leave the Bullet world before the first body or
  // collider is deleted.
  for (JointProxy* j : joints_) {
    if (j->constraint && j->inWorld) w.removeConstraint(j->constraint.get());
    delete j;
  }
  for (BodyProxy* b : bodies_) {
    if (b->rigid && b->inWorld) w.removeRigidBody(b->rigid.get());
  }
  for (ColliderProxy* c : colliders_) {
    if (c->object && c->object->getBroadphaseHandle()) w.removeCollisionObject(c->object.get());
  }
  for (BodyProxy* b : bodies_) delete b;
  for (ColliderProxy* c : colliders_) delete c;
}

void PhysicsWorld::gravity(Vector3 g) {
  if (!Finite(g)) return;
  gravity_ = g;
  impl_->world.setGravity(ToBt(g));
  // Bullet's own setter passes over sleeping bodies, so the setting is written to each body here.
  // Nothing is woken: a sleeping body feels the new gravity once something else wakes it.
  for (BodyProxy* b : bodies_) ApplyGravitySetting(b);
}

void PhysicsWorld::IgnoreLayerCollision(int a, int b, bool ignore) {
  if (a < 0 || a > 31 || b < 0 || b > 31) {
    Log::Error("Physics.IgnoreLayerCollision > layers must be 0..31");
    return;
  }
  // The matrix is kept symmetric, so row `a` alone tells whether anything changed. Ignoring layers
  // 3 and 5 clears bit 5 in row 3 and bit 3 in row 5. A call that changes nothing returns before
  // the costly refiltering.
  uint32_t before = layerMatrix_[a];
  if (ignore) {
    layerMatrix_[a] &= ~(1u << b);
    layerMatrix_[b] &= ~(1u << a);
  } else {
    layerMatrix_[a] |= 1u << b;
    layerMatrix_[b] |= 1u << a;
  }
  if (layerMatrix_[a] == before) return;
  // Every changed pair has a moving object on one of the two layers: refilter and wake those.
  RefilterLayer(a);
  if (b != a) RefilterLayer(b);
}

// Only bodies and their triggers are refiltered. Two static colliders never pair, so any pair that
// a layer change can touch has one of these on at least one side.
void PhysicsWorld::RefilterLayer(int layer) {
  for (BodyProxy* b : bodies_) {
    if (!b->inWorld || !b->rigid) continue;
    bool touched = false;
    if (b->solidLayerBits & (1u << layer)) {
      Refilter(b->rigid.get());
      touched = true;
    }
    for (ColliderProxy* t : b->triggers) {
      if (t->layer != layer || !t->object) continue;
      Refilter(t->object.get());
      touched = true;
    }
    if (touched) WakeBody(b);
  }
}

void PhysicsWorld::Refilter(btCollisionObject* o) {
  if (!o || !o->getBroadphaseHandle()) return;
  // Bullet removes the proxy and makes a new one with the same group and mask. The old pairs go
  // with the old proxy and new ones are formed through PairFilter with the present layers.
  impl_->world.refreshBroadphaseProxy(o);
  // The fresh proxy has the bare shape box; the coming step pads it as usual.
  if (o->getUserIndex() == kBodyObject) static_cast<BodyProxy*>(o->getUserPointer())->aabbFresh = false;
}

// Kinematic bodies are left out because they are kept in a state that never falls asleep.
void PhysicsWorld::WakeBody(BodyProxy* b) {
  if (b && b->rigid && !b->isKinematic) b->rigid->activate(true);
}

namespace {
// Wakes every body (and so its island) whose broadphase box meets [mn, mx].
void WakeBodiesIn(btBroadphaseInterface& broadphase, const btVector3& mn, const btVector3& mx) {
  struct Waker : btBroadphaseAabbCallback {
    bool process(const btBroadphaseProxy* proxy) override {
      auto* o = static_cast<btCollisionObject*>(proxy->m_clientObject);
      if (o->getUserIndex() == kBodyObject) o->activate(true);
      // True tells the broadphase to go on, so that all overlapping bodies are woken and not just
      // the first.
      return true;
    }
  } waker;
  btVector3 slack(0.05f, 0.05f, 0.05f);  // bodies resting on it sit within their contact margin
  broadphase.aabbTest(mn - slack, mx + slack, waker);
}
}  // namespace

// Works from the object's box as the broadphase has it now. It must be called before the object is
// removed or moved to reach the old neighbours, and after the move to reach the new ones.
void PhysicsWorld::WakeAround(const btCollisionObject* o) {
  if (!o || !o->getBroadphaseHandle()) return;
  WakeBodiesIn(impl_->broadphase, o->getBroadphaseHandle()->m_aabbMin, o->getBroadphaseHandle()->m_aabbMax);
}

namespace {
// The layers an object stands for, as bits. A body has one bit for each layer among its solids, a
// collider with its own object has one bit. Zero, as for a body without solids, meets nothing.
uint32_t LayerBits(const btCollisionObject* o) {
  if (o->getUserIndex() == kBodyObject) return static_cast<const BodyProxy*>(o->getUserPointer())->solidLayerBits;
  if (o->getUserIndex() == kColliderObject) return 1u << (static_cast<const ColliderProxy*>(o->getUserPointer())->layer & 31);
  return 0;
}
}  // namespace

bool PhysicsWorld::LayersCanMeet(const btCollisionObject* a, const btCollisionObject* b) const {
  uint32_t other = LayerBits(b);
  // Takes the set bits of `a` one by one: bits &= bits - 1 clears the lowest one, so 0b10100
  // visits layers 2 and 4. A body of mixed layers passes as soon as one layer can meet the other
  // side; Judge then asks for its parts to be tested singly.
  for (uint32_t bits = LayerBits(a); bits; bits &= bits - 1)
    if (layerMatrix_[std::countr_zero(bits)] & other) return true;
  return false;
}

bool PhysicsWorld::GetIgnoreLayerCollision(int a, int b) const {
  if (a < 0 || a > 31 || b < 0 || b > 31) return false;
  return (layerMatrix_[a] & (1u << b)) == 0;
}

uint32_t PhysicsWorld::LayerCollisionMask(int layer) const {
  // A set bit is a layer that does collide, the opposite sense of GetIgnoreLayerCollision. A layer
  // out of range collides with nothing.
  return layer < 0 || layer > 31 ? 0u : layerMatrix_[layer];
}

// Pairs are stored by collider id, so they outlast shape changes and re-parenting. The counter on
// each collider lets PartsMeet and Judge skip the set lookup for the many colliders that ignore
// nobody. Repeating a call with the same value changes no counter and wakes nothing.
void PhysicsWorld::IgnoreCollision(ColliderProxy* a, ColliderProxy* b, bool ignore) {
  if (!a || !b || a == b) return;
  uint64_t key = PairKey(a->id, b->id);
  bool had = ignoredPairs_.count(key) != 0;
  if (ignore && !had) {
    ignoredPairs_.insert(key);
    ++a->ignoreCount;
    ++b->ignoreCount;
  } else if (!ignore && had) {
    ignoredPairs_.erase(key);
    --a->ignoreCount;
    --b->ignoreCount;
  } else {
    return;
  }
  // NearCallback leaves the contacts of a sleeping pair as they were, so the new rule would go
  // unseen until something else woke the bodies.
  WakeBody(a->body);
  WakeBody(b->body);
}

bool PhysicsWorld::GetIgnoreCollision(const ColliderProxy* a, const ColliderProxy* b) const {
  return a && b && ignoredPairs_.count(PairKey(a->id, b->id)) != 0;
}

// ---------------------------------------------------------------------------------------------
// Colliders
// ---------------------------------------------------------------------------------------------
ColliderProxy* PhysicsWorld::CreateCollider(Collider* owner) {
  // The world owns the proxy until DestroyCollider or its own destructor. The shape is built from
  // the default description at once, so `shape` is not null even before SetShape. The collider
  // takes part in nothing until Place is called. Ids count up and also decide the order of parts,
  // events and equal hits.
  auto* c = new ColliderProxy();
  c->id = nextColliderId_++;
  c->owner = owner;
  colliders_.push_back(c);
  colliderById_[c->id] = c;
  c->shape = BuildShape(c->desc, c->scale);
  return c;
}

void PhysicsWorld::DestroyCollider(ColliderProxy* c) {
  if (!c) return;
  // Asked before Remove, which clears the collider's body.
  bool wasAttached = c->body != nullptr;
  Remove(c);
  for (auto it = ignoredPairs_.begin(); it != ignoredPairs_.end();) {
    uint32_t a = static_cast<uint32_t>(*it >> 32), b = static_cast<uint32_t>(*it & 0xFFFFFFFFu);
    if (a == c->id || b == c->id) {
      ColliderProxy* other = FindCollider(a == c->id ? b : a);
      // The partner's counter must go down together with the pair, or it would go on paying for
      // lookups in PartsMeet.
      if (other) --other->ignoreCount;
      it = ignoredPairs_.erase(it);
    } else {
      ++it;
    }
  }
  colliderById_.erase(c->id);
  colliders_.erase(std::find(colliders_.begin(), colliders_.end(), c));
  // The geometry is kept alive in `retired_` until Flush has rebuilt the body; deleting it here
  // would leave the compound with a dangling child.
  if (wasAttached && c->shape) retired_.push_back(std::move(c->shape));  // its body's compound still points at it
  delete c;
}

ColliderProxy* PhysicsWorld::FindCollider(uint32_t id) const {
  auto it = colliderById_.find(id);
  return it == colliderById_.end() ? nullptr : it->second;
}

void PhysicsWorld::SetShape(ColliderProxy* c, const ShapeDesc& desc, Vector3 lossyScale) {
  c->desc = desc;
  c->scale = lossyScale;
  bool hadObject = c->object && c->object->getBroadphaseHandle();
  // What rested against the old shape, and what the new one reaches, must not sleep through it.
  if (hadObject && !c->body) WakeAround(c->object.get());
  // The object leaves the world while its shape is exchanged, so that pairs and contacts made for
  // the old geometry go with it. A static collider is put back below; a trigger on a body is put
  // back by RebuildBody.
  if (hadObject) impl_->world.removeCollisionObject(c->object.get());
  // A body's shape points at the old geometry until its rebuild.
  if (c->body && c->shape) retired_.push_back(std::move(c->shape));
  c->shape = BuildShape(desc, lossyScale);
  if (c->body) {
    // Bodies resting on it would sleep on in the air if it shrank (its own rebuild drops their
    // pairs, and with them the island that would wake them).
    if (!c->isTrigger && c->body->rigid) WakeAround(c->body->rigid.get());
    WakeBody(c->body);
    MarkBodyDirty(c->body);
  } else if (c->object) {
    c->object->setCollisionShape(c->shape->shape.get());
    // The offset belongs to the shape, so a new centre or scale moves the object even when the
    // collider's pose is the same.
    c->object->setWorldTransform(ToBt(c->pose) * c->shape->offset);
    if (hadObject) {
      int group = c->isTrigger ? kGroupStaticTrigger : kGroupStatic;
      impl_->world.addCollisionObject(c->object.get(), group, MaskOf(group));
      WakeAround(c->object.get());
    }
  }
}

// Solids and triggers live in different places: a body's solids are children of its compound,
// while triggers have objects of their own. Switching therefore moves the collider from one list
// to the other and asks for a rebuild. DetachFromBody leaves `c->body` set, which the code after
// it relies on.
void PhysicsWorld::SetTrigger(ColliderProxy* c, bool isTrigger) {
  if (c->isTrigger == isTrigger) return;
  c->isTrigger = isTrigger;
  if (!c->inWorld) return;
  // What rested on it as a solid falls through it as a trigger, and the other way round.
  WakeAround(c->body ? c->body->rigid.get() : c->object.get());
  if (c->body) {
    WakeBody(c->body);
    DetachFromBody(c);
    (isTrigger ? c->body->triggers : c->body->solids).push_back(c);
    MarkBodyDirty(c->body);
  } else {
    // A new object instead of a changed flag: the group differs, and QueryBroadphase settles
    // whether an object is a trigger when its proxy is made.
    RemoveOwnObject(c);
    AddStaticObject(c);
  }
}

void PhysicsWorld::RefreshLayer(ColliderProxy* c) {
  int layer = c->Layer();
  if (layer == c->layer) return;
  // Stored even for a collider outside the world, so the next comparison is made against the
  // present layer.
  c->layer = layer;
  if (!c->inWorld) return;
  BodyProxy* b = c->body;
  if (!b) {
    Refilter(c->object.get());
    WakeAround(c->object.get());
    return;
  }
  WakeBody(b);
  if (c->isTrigger) {
    Refilter(c->object.get());
    return;
  }
  WakeAround(b->rigid.get());  // what rests on it may no longer meet it
  // Works out the body's layer union again, and its uniform layer. -1 stands for mixed layers and
  // makes Judge test the parts one by one.
  uint32_t bits = 0;
  int uniform = b->solids.empty() ? -1 : b->solids[0]->layer;
  for (const ColliderProxy* part : b->solids) {
    bits |= 1u << part->layer;
    if (part->layer != uniform) uniform = -1;
  }
  b->uniformLayer = uniform;
  // With the same union the broadphase would decide as before, so no new proxy is needed. For
  // solids on layers 2, 2 and 5, moving one from 2 to 5 leaves the bits of 2 and 5 set; only the
  // judgement per part changes.
  if (bits == b->solidLayerBits) return;
  b->solidLayerBits = bits;
  Refilter(b->rigid.get());
}

// Puts a collider where it belongs, on a body or as an object of its own. `pose` is its world pose
// and `localPose` its pose relative to the body. With an unchanged attachment this is the cheap
// path run at each sync: a body's collider needs a rebuild only when it moved within the body,
// since the body's own motion carries it along.
void PhysicsWorld::Place(ColliderProxy* c, BodyProxy* body, const Pose& pose, const Pose& localPose) {
  Pose safePose = pose;
  // A pose with a NaN or an infinity is replaced by the identity, since one such value in the
  // broadphase tree would spoil its boxes.
  if (!Finite(safePose.position) || !Finite(safePose.rotation)) safePose = {};
  if (c->inWorld && c->body == body) {
    if (body) {
      c->pose = safePose;
      if (!PoseNear(c->localPose, localPose)) {
        c->localPose = localPose;
        // Makes LocalFrame convert the new local pose at its next use; without this the trigger
        // would stay at its old place on the body.
        c->localFrameKnown = false;
        MarkBodyDirty(body);
      }
    } else if (!PoseNear(c->pose, safePose)) {
      c->pose = safePose;
      UpdateOwnObjectPose(c, true);
    }
    return;
  }
  // Attachment changes keep the collider's pair records: an object re-parented while inside a
  // trigger stays inside it (no second enter).
  if (c->inWorld) {
    if (c->body) DetachFromBody(c);
    else RemoveOwnObject(c);
  }
  c->body = body;
  c->pose = safePose;
  c->localPose = localPose;
  c->localFrameKnown = false;
  c->inWorld = true;
  if (body) {
    (c->isTrigger ? body->triggers : body->solids).push_back(c);
    MarkBodyDirty(body);
  } else {
    AddStaticObject(c);
  }
}

void PhysicsWorld::Remove(ColliderProxy* c) {
  if (!c->inWorld) return;
  // Bodies resting on it must not sleep on in the air.
  if (!c->isTrigger) WakeAround(c->body ? c->body->rigid.get() : c->object.get());
  if (c->body) DetachFromBody(c);
  else RemoveOwnObject(c);
  // Cleared after the detaching, which finds the body through this pointer.
  c->body = nullptr;
  c->inWorld = false;
  // A collider leaving the world drops its pairs without exit calls.
  std::erase_if(pairs_, [c](const PairState& p) { return p.ca == c || p.cb == c; });
}

// Takes the collider out of its body's lists and drops the trigger object it may have. It leaves
// `c->body` as it is: Remove clears it, Place overwrites it and SetTrigger goes on using it. A
// solid remains a child of the compound until the body is rebuilt.
void PhysicsWorld::DetachFromBody(ColliderProxy* c) {
  BodyProxy* b = c->body;
  if (!b) return;
  auto drop = [c](std::vector<ColliderProxy*>& v) { v.erase(std::remove(v.begin(), v.end(), c), v.end()); };
  drop(b->solids);
  drop(b->triggers);
  if (c->object) {
    if (c->object->getBroadphaseHandle()) impl_->world.removeCollisionObject(c->object.get());
    c->object.reset();
  }
  // -1 makes ColliderBounds fall back to the stored pose, since the old index may mean another
  // part after the rebuild.
  c->childIndex = -1;
  MarkBodyDirty(b);
}

void PhysicsWorld::AddStaticObject(ColliderProxy* c) {
  c->object = std::make_unique<btCollisionObject>();
  btCollisionObject* o = c->object.get();
  // The pointer and the tag come before addCollisionObject, because both the proxy creation and
  // the pair filter read them while the object goes in.
  o->setUserPointer(c);
  o->setUserIndex(kColliderObject);
  o->setCollisionShape(c->shape->shape.get());
  o->setWorldTransform(ToBt(c->pose) * c->shape->offset);
  o->setInterpolationWorldTransform(o->getWorldTransform());
  int flags = btCollisionObject::CF_STATIC_OBJECT;
  if (c->isTrigger) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
  // Makes Bullet call ContactAdded for this object, which smooths contacts on edges shared by two
  // triangles.
  if (c->shape->concave) flags |= btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK;
  o->setCollisionFlags(flags);
  int group = c->isTrigger ? kGroupStaticTrigger : kGroupStatic;
  c->layer = c->Layer();  // read by the broadphase filter as the object goes in
  impl_->world.addCollisionObject(o, group, MaskOf(group));
  // Statics sleep: a pair of a static and a sleeping body is not even looked at.
  o->forceActivationState(ISLAND_SLEEPING);
}

void PhysicsWorld::RemoveOwnObject(ColliderProxy* c) {
  if (!c->object) return;
  if (c->object->getBroadphaseHandle()) impl_->world.removeCollisionObject(c->object.get());
  c->object.reset();
}

// Moves a collider that has no body. With `wakeNeighbours` the bodies near it are woken twice,
// before and after the move, because the lookup goes by the box the object has at that moment.
void PhysicsWorld::UpdateOwnObjectPose(ColliderProxy* c, bool wakeNeighbours) {
  if (!c->object) return;
  // A static collider moved by its transform wakes the bodies at its old place (which would
  // keep sleeping in the air) and at its new one (which it moved into).
  if (wakeNeighbours) WakeAround(c->object.get());
  btTransform t = ToBt(c->pose) * c->shape->offset;
  c->object->setWorldTransform(t);
  c->object->setInterpolationWorldTransform(t);
  if (!c->object->getBroadphaseHandle()) return;
  // The object sleeps, so the box pass of the step skips it. Without this call it would be found
  // at its old place for good.
  impl_->world.updateSingleAabb(c->object.get());
  if (wakeNeighbours) WakeAround(c->object.get());
}

Bounds PhysicsWorld::ColliderBoundsAt(const ColliderProxy* c, const Pose& pose) const {
  btVector3 mn, mx;
  // Reads nothing but the shape, so it answers for a pose the collider has not taken yet.
  c->shape->shape->getAabb(ToBt(pose) * c->shape->offset, mn, mx);
  Bounds b;
  b.SetMinMax(FromBt(mn), FromBt(mx));
  return b;
}

// The pose comes from the best source there is: the collider's own object, else its place in the
// body, else the last pose it was given. In the second case a body without a compound collides the
// part itself, so the body's transform is already the part's.
Bounds PhysicsWorld::ColliderBounds(const ColliderProxy* c) const {
  btTransform t;
  if (c->object) {
    t = c->object->getWorldTransform();
  } else if (c->body && c->body->rigid && c->childIndex >= 0) {
    t = c->body->rigid->getWorldTransform();
    if (c->body->compound) t = t * c->body->compound->getChildTransform(c->childIndex);
  } else {
    t = ToBt(c->pose) * c->shape->offset;
  }
  btVector3 mn, mx;
  c->shape->shape->getAabb(t, mn, mx);
  Bounds b;
  b.SetMinMax(FromBt(mn), FromBt(mx));
  return b;
}

// ---------------------------------------------------------------------------------------------
// Closest point and penetration
// ---------------------------------------------------------------------------------------------
namespace {

Vector3 ClosestOnSegment(Vector3 a, Vector3 b, Vector3 p) {
  Vector3 ab = b - a;
  float len2 = ab.sqrMagnitude();
  // Both ends in one place, as in a capsule without a cylinder: the answer is that point, and the
  // division below is avoided.
  if (len2 <= 0.0f) return a;
  // The position along the segment, 0 at `a` and 1 at `b`. On a segment of length 4 a point that
  // projects to 6 gives 1.5 and is held at 1, the end `b`.
  float t = std::clamp(Vector3::Dot(p - a, ab) / len2, 0.0f, 1.0f);
  return a + ab * t;
}

// Nearest point of triangle abc to p (Ericson, Real-Time Collision Detection 5.1.5).
Vector3 ClosestOnTriangle(Vector3 p, Vector3 a, Vector3 b, Vector3 c) {
  // The regions are tried in turn: corner a, corner b, edge ab, corner c, edge ac, edge bc, and
  // the inside last. Each test relies on the earlier ones having failed, so the order cannot be
  // changed freely.
  Vector3 ab = b - a, ac = c - a, ap = p - a;
  float d1 = Vector3::Dot(ab, ap), d2 = Vector3::Dot(ac, ap);
  if (d1 <= 0 && d2 <= 0) return a;
  Vector3 bp = p - b;
  float d3 = Vector3::Dot(ab, bp), d4 = Vector3::Dot(ac, bp);
  if (d3 >= 0 && d4 <= d3) return b;
  float vc = d1 * d4 - d3 * d2;
  // The edge answer is the projection onto ab. With ab = (2, 0, 0) and a point 1.5 along it, d1 =
  // 3 and d3 = -1, so the fraction is 3 / (3 + 1) = 0.75.
  if (vc <= 0 && d1 >= 0 && d3 <= 0) return a + ab * (d1 / (d1 - d3));
  Vector3 cp = p - c;
  float d5 = Vector3::Dot(ab, cp), d6 = Vector3::Dot(ac, cp);
  if (d6 >= 0 && d5 <= d6) return c;
  float vb = d5 * d2 - d1 * d6;
  if (vb <= 0 && d2 >= 0 && d6 <= 0) return a + ac * (d2 / (d2 - d6));
  float va = d3 * d6 - d5 * d4;
  if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0) return b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));
  // Inside the face, va, vb and vc are in proportion to the weights of a, b and c. Dividing by
  // their sum gives the weights, and that of a follows from the other two.
  float denom = 1.0f / (va + vb + vc);
  return a + ab * (vb * denom) + ac * (vc * denom);
}

}  // namespace

// The nearest point of the collider as it would lie at `pose`, which need not be its place in the
// world. A point inside a box, sphere, capsule or hull is its own answer. A triangle mesh is
// treated as a surface, so a point within it is still moved onto the nearest triangle.
Vector3 PhysicsWorld::ClosestPoint(const ColliderProxy* c, const Pose& pose, Vector3 point) const {
  if (!Finite(point)) return point;
  const BulletShape& s = *c->shape;
  btTransform world = ToBt(pose) * s.offset;
  Vector3 center = FromBt(world.getOrigin());
  Quaternion rot = FromBt(world.getRotation());
  Quaternion inv = Quaternion::Inverse(rot);
  switch (s.shape->getShapeType()) {
    case BOX_SHAPE_PROXYTYPE: {
      Vector3 he = FromBt(static_cast<const btBoxShape*>(s.shape.get())->getHalfExtentsWithMargin());
      // In the box's own frame each axis can be clamped by itself. With half extents of 1 the
      // local point (3, 0.5, 0) becomes (1, 0.5, 0), and an inner point stays as it is.
      Vector3 local = inv * (point - center);
      Vector3 clamped{std::clamp(local.x, -he.x, he.x), std::clamp(local.y, -he.y, he.y), std::clamp(local.z, -he.z, he.z)};
      return center + rot * clamped;
    }
    case SPHERE_SHAPE_PROXYTYPE: {
      float r = static_cast<const btSphereShape*>(s.shape.get())->getRadius();
      Vector3 d = point - center;
      float len = d.magnitude();
      // The test also covers a point exactly at the centre, where the division would be by zero.
      return len <= r ? point : center + d * (r / len);
    }
    case CAPSULE_SHAPE_PROXYTYPE: {
      auto* cap = static_cast<const btCapsuleShape*>(s.shape.get());
      int axis = cap->getUpAxis();
      Vector3 dir;
      // Bullet's half height reaches from the middle to a cap centre. The capsule is the set of
      // points within `r` of that segment, so the rest is the sphere case around the nearest point
      // `q`.
      dir[axis] = cap->getHalfHeight();
      Vector3 a = center + rot * dir, b = center - rot * dir;
      Vector3 q = ClosestOnSegment(a, b, point);
      Vector3 d = point - q;
      float len = d.magnitude();
      float r = cap->getRadius();
      return len <= r ? point : q + d * (r / len);
    }
    case CONVEX_HULL_SHAPE_PROXYTYPE: {
      // GJK compares two convex shapes, so the point is given as a sphere without radius or
      // margin.
      btSphereShape pointShape(0.0f);
      pointShape.setMargin(0.0f);
      btVoronoiSimplexSolver simplex;
      btGjkPairDetector gjk(&pointShape, static_cast<const btConvexShape*>(s.shape.get()), &simplex, nullptr);
      btGjkPairDetector::ClosestPointInput input;
      input.m_transformA = btTransform(btQuaternion::getIdentity(), ToBt(point));
      input.m_transformB = world;
      btPointCollector out;
      gjk.getClosestPoints(input, out, nullptr);
      // GJK answers for the hull grown by its margin; step back onto the hull itself.
      float margin = s.shape->getMargin();
      // The reported distance is to the hull grown by its margin, so the margin is added back:
      // 0.09 with a margin of 0.01 is a true gap of 0.10. At zero or less the point is on the hull
      // or in it.
      if (!out.m_hasResult || out.m_distance + margin <= 0.0f) return point;
      return FromBt(out.m_pointInWorld - out.m_normalOnBInWorld * margin);
    }
    default: {
      // A plain walk over all triangles with no tree, so the cost grows with the size of the mesh.
      // With no triangles the query point comes back unchanged.
      if (s.indices.empty()) return point;
      Vector3 best = point;
      float bestD = Mathf::Infinity;
      const auto& v = s.worldlessVertices;
      for (std::size_t i = 0; i + 2 < s.indices.size(); i += 3) {
        Vector3 a = center + rot * v[static_cast<std::size_t>(s.indices[i])];
        Vector3 b = center + rot * v[static_cast<std::size_t>(s.indices[i + 1])];
        Vector3 cc = center + rot * v[static_cast<std::size_t>(s.indices[i + 2])];
        Vector3 q = ClosestOnTriangle(point, a, b, cc);
        float d = (q - point).sqrMagnitude();
        if (d < bestD) { bestD = d; best = q; }
      }
      return best;
    }
  }
}

// Tests two shapes at poses of the caller's choosing, on temporary objects that are not in the
// world. Layers, ignored pairs and trigger flags therefore play no part. On success, moving `a` by
// `direction` times `distance` separates the deepest contact. On failure both outputs are zero.
bool PhysicsWorld::ComputePenetration(const ColliderProxy* a, const Pose& poseA, const ColliderProxy* b, const Pose& poseB,
                                      Vector3& direction, float& distance) const {
  direction = Vector3::zero();
  distance = 0.0f;
  if (!a || !b || !Finite(poseA.position) || !Finite(poseB.position)) return false;
  btCollisionObject oa, ob;
  oa.setCollisionShape(a->shape->shape.get());
  oa.setWorldTransform(ToBt(poseA) * a->shape->offset);
  ob.setCollisionShape(b->shape->shape.get());
  ob.setWorldTransform(ToBt(poseB) * b->shape->offset);
  struct Deepest : btCollisionWorld::ContactResultCallback {
    const btCollisionObject* objA = nullptr;
    btVector3 normal{0, 0, 0};
    btScalar depth = 0;
    btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int, const btCollisionObjectWrapper*, int, int) override {
      // Bullet gives overlap as a negative distance, so the sign is turned. Starting from a depth
      // of 0, contacts that are merely close are never taken.
      btScalar d = -cp.getDistance();
      if (d > depth) {
        depth = d;
        // The manifold normal points from body 1 towards body 0.
        normal = w0->getCollisionObject() == objA ? cp.m_normalWorldOnB : -cp.m_normalWorldOnB;
      }
      return 0;
    }
  } cb;
  cb.objA = &oa;
  const_cast<DynamicsWorld&>(impl_->world).contactPairTest(&oa, &ob, cb);
  if (cb.depth <= 0) return false;
  direction = FromBt(cb.normal).normalized();
  distance = cb.depth;
  return true;
}

// ---------------------------------------------------------------------------------------------
// Bodies
// ---------------------------------------------------------------------------------------------
BodyProxy* PhysicsWorld::CreateBody(Rigidbody* owner) {
  // A new body has no Bullet object yet: AddBody puts it into the world and the next Flush builds
  // it. Until then `rigid` is null, and the methods below either work on the stored settings or
  // answer with defaults.
  auto* b = new BodyProxy();
  b->id = nextBodyId_++;
  b->owner = owner;
  bodies_.push_back(b);
  dirty_ = true;
  return b;
}

void PhysicsWorld::DestroyBody(BodyProxy* b) {
  if (!b) return;
  RemoveBody(b);
  // Works on copies of the lists, since Remove takes the collider out of the original while the
  // loop runs. The colliders themselves live on, without a body and outside the world.
  for (ColliderProxy* c : std::vector<ColliderProxy*>(b->solids)) Remove(c);
  for (ColliderProxy* c : std::vector<ColliderProxy*>(b->triggers)) Remove(c);
  for (JointProxy* j : joints_) {
    if (j->body == b || j->connected == b) {
      RemoveJoint(j);
      // The joint proxy survives its body. The pointer is cleared so that a later flush does not
      // follow it to a deleted body; without `body` BuildJoint does nothing.
      if (j->body == b) j->body = nullptr;
      if (j->connected == b) j->connected = nullptr;
    }
  }
  bodies_.erase(std::find(bodies_.begin(), bodies_.end(), b));
  delete b;
}

void PhysicsWorld::AddBody(BodyProxy* b, const Pose& transformPose) {
  if (!b->inWorld) {
    b->inWorld = true;
    MarkBodyDirty(b);
  }
  b->movePosition = transformPose.position;
  b->moveRotation = transformPose.rotation;
  // The pose is applied by the rebuild (first flush) or at once when the body already exists.
  if (b->rigid) TeleportBody(b, transformPose);
  else b->hasMovePosition = b->hasMoveRotation = false;
  // Used up by the next RebuildBody, which prefers it to the pose the rigid has. While there is no
  // rigid, BodyPose answers from here too.
  pendingPoses_[b->id] = transformPose;
}

// Takes the body out of the world but keeps the proxy, its colliders' attachment and the Bullet
// body, so AddBody can bring it back. The neighbours are woken first, while the body's box can
// still be found.
void PhysicsWorld::RemoveBody(BodyProxy* b) {
  if (!b->inWorld) return;
  if (b->rigid) WakeAround(b->rigid.get());
  b->inWorld = false;
  if (b->rigid && b->rigid->getBroadphaseHandle()) impl_->world.removeRigidBody(b->rigid.get());
  for (ColliderProxy* c : b->triggers) {
    if (c->object && c->object->getBroadphaseHandle()) impl_->world.removeCollisionObject(c->object.get());
  }
  for (JointProxy* j : joints_) {
    // A constraint must not outlast its bodies' stay in the world. When the body returns,
    // RebuildBody marks its joints and they are built again.
    if (j->body == b || j->connected == b) RemoveJoint(j);
  }
}

void PhysicsWorld::ReaddBody(BodyProxy* b) {
  if (!b->rigid || !b->inWorld) return;
  auto& w = impl_->world;
  if (b->rigid->getBroadphaseHandle()) w.removeRigidBody(b->rigid.get());
  int group = b->isKinematic ? kGroupKinematic : kGroupDynamic;
  w.addRigidBody(b->rigid.get(), group, MaskOf(group));
  // Adding a body makes Bullet write the world's gravity into it, so the body's own setting is
  // applied once more after that.
  ApplyGravitySetting(b);
}

void PhysicsWorld::ApplyGravitySetting(BodyProxy* b) {
  if (!b->rigid) return;
  btRigidBody* r = b->rigid.get();
  // Both the flag and the value are needed. The flag keeps Bullet from writing its gravity again
  // later, and the value is what acts on the body in the step.
  if (b->useGravity) {
    r->setFlags(r->getFlags() & ~BT_DISABLE_WORLD_GRAVITY);
    r->setGravity(ToBt(gravity_));
  } else {
    r->setFlags(r->getFlags() | BT_DISABLE_WORLD_GRAVITY);
    r->setGravity(btVector3(0, 0, 0));
  }
}

// Turns the lock bits into factors of 0 or 1 per world axis, by which velocity changes are
// multiplied. FreezePosition with FreezeRotationY is 14 + 32 = 46 and gives the linear factor (0,
// 0, 0) and the angular factor (1, 0, 1).
void PhysicsWorld::ApplyFactors(BodyProxy* b) {
  if (!b->rigid) return;
  auto c = b->constraints;
  btVector3 lin(HasAny(c, RigidbodyConstraints::FreezePositionX) ? 0.0f : 1.0f,
                HasAny(c, RigidbodyConstraints::FreezePositionY) ? 0.0f : 1.0f,
                HasAny(c, RigidbodyConstraints::FreezePositionZ) ? 0.0f : 1.0f);
  btVector3 ang(HasAny(c, RigidbodyConstraints::FreezeRotationX) ? 0.0f : 1.0f,
                HasAny(c, RigidbodyConstraints::FreezeRotationY) ? 0.0f : 1.0f,
                HasAny(c, RigidbodyConstraints::FreezeRotationZ) ? 0.0f : 1.0f);
  btRigidBody* r = b->rigid.get();
  r->setLinearFactor(lin);
  r->setAngularFactor(ang);
  // The factors act on later changes only, so the speed the body already has along a locked axis
  // is removed here.
  r->setLinearVelocity(r->getLinearVelocity() * lin);
  r->setAngularVelocity(r->getAngularVelocity() * ang);
}

void PhysicsWorld::SetMass(BodyProxy* b, float mass) {
  if (!std::isfinite(mass) || mass <= 0.0f) {
    Log::Warning("Rigidbody.mass > mass must be a positive number; kept " + std::to_string(b->mass));
    return;
  }
  if (mass == b->mass) return;
  // The inertia and the parts' mass shares follow from the mass, so the body is rebuilt instead of
  // having one number changed.
  b->mass = mass;
  MarkBodyDirty(b);
}

void PhysicsWorld::SetDrag(BodyProxy* b, float drag) {
  // PreStep reads the drag on each step, so neither a rebuild nor a wake-up is needed. Negative
  // values become 0 and non-finite ones are ignored.
  if (std::isfinite(drag)) b->drag = std::max(0.0f, drag);
}
void PhysicsWorld::SetAngularDrag(BodyProxy* b, float drag) {
  if (std::isfinite(drag)) b->angularDrag = std::max(0.0f, drag);
}

void PhysicsWorld::SetUseGravity(BodyProxy* b, bool use) {
  b->useGravity = use;
  ApplyGravitySetting(b);
  // A sleeping body would otherwise stay hanging in the air. Turning gravity off wakes nothing.
  if (b->rigid && use) b->rigid->activate(true);
}

void PhysicsWorld::SetKinematic(BodyProxy* b, bool kinematic) {
  if (b->isKinematic == kinematic) return;
  b->isKinematic = kinematic;
  if (b->rigid && !kinematic) {
    // A kinematic body's velocity described its target motion, not momentum.
    b->rigid->setLinearVelocity(btVector3(0, 0, 0));
    b->rigid->setAngularVelocity(btVector3(0, 0, 0));
  }
  // A target set for the old mode is dropped, since the two modes treat it differently: a
  // kinematic body sweeps to it, a dynamic one jumps.
  b->hasMovePosition = b->hasMoveRotation = false;
  // The mass, the collision group, the sleep state and the hull standing in for a mesh all depend
  // on the mode, and RebuildBody sets them together.
  MarkBodyDirty(b);
}

void PhysicsWorld::SetDetectCollisions(BodyProxy* b, bool detect) {
  b->detectCollisions = detect;
  // Judge reads the flag, but only for pairs with something awake in them. Waking the body gets
  // its standing pairs judged again at the next step.
  if (b->rigid) b->rigid->activate(true);
}

void PhysicsWorld::SetConstraints(BodyProxy* b, RigidbodyConstraints c) {
  b->constraints = c;
  ApplyFactors(b);
}

void PhysicsWorld::SetCollisionDetectionMode(BodyProxy* b, CollisionDetectionMode mode) {
  b->collisionDetectionMode = mode;
  MarkBodyDirty(b);
}

void PhysicsWorld::SetCenterOfMass(BodyProxy* b, Vector3 local) {
  if (!Finite(local)) return;
  // From now on RebuildBody keeps the given point instead of working out the volume-weighted one,
  // until ResetCenterOfMass is called.
  b->autoCenterOfMass = false;
  b->centerOfMass = local;
  MarkBodyDirty(b);
}

void PhysicsWorld::ResetCenterOfMass(BodyProxy* b) {
  b->autoCenterOfMass = true;
  MarkBodyDirty(b);
}

void PhysicsWorld::SetSleepThreshold(BodyProxy* b, float threshold) {
  if (!std::isfinite(threshold)) return;
  // The threshold is stored because RebuildBody calls this again for a body that had no Bullet
  // object yet. A value of 0.005 gives a speed limit of sqrt(0.01) = 0.1.
  b->sleepThreshold = std::max(0.0f, threshold);
  // Bullet sleeps a body once both speeds stay below its limits: the speed whose kinetic energy
  // per unit mass (v^2 / 2) is the threshold, for the linear and (per unit inertia) angular one.
  float speed = std::sqrt(2.0f * b->sleepThreshold);
  if (b->rigid) b->rigid->setSleepingThresholds(speed, speed);
}

void PhysicsWorld::SetMaxAngularVelocity(BodyProxy* b, float v) {
  if (!std::isfinite(v)) return;
  b->maxAngularVelocity = std::max(0.0f, v);
  if (b->rigid) {
    // Applied to the present spin at once. The vector is scaled as a whole, so the axis stays: a
    // spin of length 14 under a limit of 7 is halved.
    btVector3 w = b->rigid->getAngularVelocity();
    btScalar len = w.length();
    if (len > b->maxAngularVelocity && len > 0) b->rigid->setAngularVelocity(w * (b->maxAngularVelocity / len));
  }
}

namespace {
// Bullet puts a body's origin at its centre of mass, while the engine's pose is that of the
// object, so poses are shifted both ways. It uses the centre the shape was built with, not a newer
// one still waiting for its rebuild. With a centre of (0, 0.5, 0), an unrotated object at y = 2
// has its rigid at y = 2.5, and BodyPose leads back to 2.
btTransform ComFrame(const BodyProxy* b, const Pose& transformPose) {
  return ToBt(transformPose) * btTransform(btQuaternion::getIdentity(), ToBt(b->builtCenterOfMass));
}
}  // namespace

Pose PhysicsWorld::BodyPose(const BodyProxy* b) const {
  if (!b->rigid) {
    // Before the first rebuild the pose from AddBody or TeleportBody is the body's pose. With none
    // given it is the default pose.
    auto it = pendingPoses_.find(b->id);
    return it == pendingPoses_.end() ? Pose{} : it->second;
  }
  btTransform t = b->rigid->getWorldTransform() * btTransform(btQuaternion::getIdentity(), ToBt(-b->builtCenterOfMass));
  return FromBt(t);
}

Vector3 PhysicsWorld::BodyPosition(const BodyProxy* b) const {
  if (!b->rigid) return BodyPose(b).position;
  // The origin of BodyPose's product, computed as btTransform's product computes it.
  return FromBt(b->rigid->getWorldTransform()(ToBt(-b->builtCenterOfMass)));
}

// Moves the body without touching its velocity. A non-finite pose is ignored, and a body that is
// not built yet keeps the pose for its first rebuild.
void PhysicsWorld::TeleportBody(BodyProxy* b, const Pose& transformPose) {
  if (!Finite(transformPose.position) || !Finite(transformPose.rotation)) return;
  if (!b->rigid) {
    pendingPoses_[b->id] = transformPose;
    return;
  }
  btTransform t = ComFrame(b, transformPose);
  b->rigid->setWorldTransform(t);
  // The previous transform is set as well. For a kinematic body Bullet derives a velocity from the
  // difference of the two, and the jump would otherwise hit its neighbours like a very fast push.
  b->rigid->setInterpolationWorldTransform(t);
  b->rigid->setCenterOfMassTransform(t);
  if (b->rigid->getBroadphaseHandle()) impl_->world.updateSingleAabb(b->rigid.get());
  b->rigid->activate(true);
  b->moved = true;
  for (ColliderProxy* c : b->triggers) {
    if (!c->object) continue;
    // The trigger volumes are objects of their own and do not follow by themselves. Moving them
    // here lets a query made before the next step find them at the new place.
    btTransform ct = ToBt(transformPose) * ToBt(c->localPose) * c->shape->offset;
    c->object->setWorldTransform(ct);
    if (c->object->getBroadphaseHandle()) impl_->world.updateSingleAabb(c->object.get());
  }
}

void PhysicsWorld::MovePosition(BodyProxy* b, Vector3 position) {
  if (!Finite(position)) return;
  // Only noted here and applied at the start of the next step, so of several calls before a step
  // the last one counts. Position and rotation have separate flags, and the one not given keeps
  // its present value.
  b->hasMovePosition = true;
  b->movePosition = position;
}

void PhysicsWorld::MoveRotation(BodyProxy* b, Quaternion rotation) {
  if (!Finite(rotation)) return;
  b->hasMoveRotation = true;
  b->moveRotation = Quaternion::Normalize(rotation);
}

Vector3 PhysicsWorld::WorldCenterOfMass(const BodyProxy* b) const {
  // The rigid's origin is the centre of mass itself, so nothing has to be added.
  if (b->rigid) return FromBt(b->rigid->getWorldTransform().getOrigin());
  Pose p = BodyPose(b);
  return p.position + p.rotation * b->centerOfMass;
}

Vector3 PhysicsWorld::Velocity(const BodyProxy* b) const {
  return b->rigid ? FromBt(b->rigid->getLinearVelocity()) : Vector3::zero();
}

void PhysicsWorld::SetVelocity(BodyProxy* b, Vector3 v) {
  // A kinematic body's velocity follows from its motion, and a body without a Bullet object has
  // nowhere to keep one, so both calls are ignored.
  if (!b->rigid || !Finite(v) || b->isKinematic) return;
  b->rigid->setLinearVelocity(ToBt(v) * b->rigid->getLinearFactor());
  // Setting a zero velocity does not wake a sleeping body, so code that stops a body on each frame
  // does not keep it awake.
  if (v.sqrMagnitude() > 0) b->rigid->activate(true);
}

Vector3 PhysicsWorld::AngularVelocity(const BodyProxy* b) const {
  return b->rigid ? FromBt(b->rigid->getAngularVelocity()) : Vector3::zero();
}

void PhysicsWorld::SetAngularVelocity(BodyProxy* b, Vector3 w) {
  if (!b->rigid || !Finite(w) || b->isKinematic) return;
  // Locked axes are taken out before the length is measured, so spin about an axis that is locked
  // anyway does not use up the limit.
  btVector3 v = ToBt(w) * b->rigid->getAngularFactor();
  btScalar len = v.length();
  if (len > b->maxAngularVelocity && len > 0) v *= b->maxAngularVelocity / len;
  b->rigid->setAngularVelocity(v);
  if (len > 0) b->rigid->activate(true);
}

Vector3 PhysicsWorld::PointVelocity(const BodyProxy* b, Vector3 p) const {
  if (!b->rigid) return Vector3::zero();
  // Bullet wants the point relative to the centre of mass, in world axes, and returns the linear
  // velocity plus the share from the spin.
  return FromBt(b->rigid->getVelocityInLocalPoint(ToBt(p) - b->rigid->getWorldTransform().getOrigin()));
}

// Nothing reaches Bullet here. The amounts add up by mode, and PreStep turns their sums into one
// velocity change and wakes the body then. Calls made between two steps therefore act together in
// the next one, in any order.
void PhysicsWorld::AddForce(BodyProxy* b, Vector3 f, ForceMode mode) {
  if (!Finite(f) || b->isKinematic) return;
  switch (mode) {
    case ForceMode::Force: b->pendingForce += f; break;
    case ForceMode::Acceleration: b->pendingAcceleration += f; break;
    case ForceMode::Impulse: b->pendingImpulse += f; break;
    case ForceMode::VelocityChange: b->pendingVelocityChange += f; break;
  }
}

void PhysicsWorld::AddTorque(BodyProxy* b, Vector3 t, ForceMode mode) {
  if (!Finite(t) || b->isKinematic) return;
  switch (mode) {
    case ForceMode::Force: b->pendingTorque += t; break;
    case ForceMode::Acceleration: b->pendingAngularAcceleration += t; break;
    case ForceMode::Impulse: b->pendingTorqueImpulse += t; break;
    case ForceMode::VelocityChange: b->pendingAngularVelocityChange += t; break;
  }
}

void PhysicsWorld::AddForceAtPosition(BodyProxy* b, Vector3 f, Vector3 p, ForceMode mode) {
  if (!Finite(f) || !Finite(p) || b->isKinematic) return;
  AddForce(b, f, mode);
  // A push off the centre is the same push at the centre plus a torque, the lever arm crossed with
  // the force. Both halves carry the same mode, so an acceleration also becomes an angular
  // acceleration that disregards the inertia.
  AddTorque(b, Vector3::Cross(p - WorldCenterOfMass(b), f), mode);
}

bool PhysicsWorld::IsSleeping(const BodyProxy* b) const {
  return b->rigid && b->rigid->getActivationState() == ISLAND_SLEEPING;
}

void PhysicsWorld::Sleep(BodyProxy* b) {
  if (!b->rigid || b->isKinematic) return;
  // A sleeping body keeps its velocity in Bullet and would shoot off with it when woken, so it is
  // cleared first.
  b->rigid->setLinearVelocity(btVector3(0, 0, 0));
  b->rigid->setAngularVelocity(btVector3(0, 0, 0));
  b->rigid->forceActivationState(ISLAND_SLEEPING);
  b->rigid->setActivationState(ISLAND_SLEEPING);
}

void PhysicsWorld::WakeUp(BodyProxy* b) {
  if (b->rigid) {
    // Forced, since the plain setter leaves a body in the never-sleeping state alone. Kinematic
    // bodies go back to that state and dynamic ones to the normal active state.
    b->rigid->forceActivationState(b->isKinematic ? DISABLE_DEACTIVATION : ACTIVE_TAG);
    b->rigid->activate(true);
  }
}

Bounds PhysicsWorld::BodyBounds(const BodyProxy* b) const {
  // The point box is the answer for a body without colliders. Otherwise the first collider's box
  // replaces it, so a body whose origin lies outside its colliders does not get a box stretched to
  // reach the origin.
  Bounds out(BodyPose(b).position, Vector3::zero());
  bool first = true;
  auto add = [&](const ColliderProxy* c) {
    Bounds cb = ColliderBounds(c);
    if (first) out = cb;
    else out.Encapsulate(cb);
    first = false;
  };
  for (const ColliderProxy* c : b->solids) add(c);
  for (const ColliderProxy* c : b->triggers) add(c);
  return out;
}

// Brings the Bullet body in line with the proxy's settings and colliders. The order counts: pose
// and velocity are read first, then the old objects leave the world, then shape, mass and centre
// are worked out, and then the body is placed and added again. Flush calls it for marked bodies,
// so many changes between two steps cost one rebuild.
void PhysicsWorld::RebuildBody(BodyProxy* b) {
  b->needsRebuild = false;
  auto& w = impl_->world;
  // Read before the centre of mass changes below, as BodyPose subtracts the centre the present
  // rigid was built with.
  Pose pose = BodyPose(b);
  if (auto it = pendingPoses_.find(b->id); it != pendingPoses_.end()) {
    pose = it->second;
    pendingPoses_.erase(it);
  }
  btVector3 linVel(0, 0, 0), angVel(0, 0, 0);
  int activation = ACTIVE_TAG;
  if (b->rigid) {
    linVel = b->rigid->getLinearVelocity();
    angVel = b->rigid->getAngularVelocity();
    activation = b->rigid->getActivationState();
    // Bullet's pairs and contacts belong to the old shape, and taking the body out drops them
    // before that shape is replaced.
    if (b->rigid->getBroadphaseHandle()) w.removeRigidBody(b->rigid.get());
  }
  for (ColliderProxy* c : b->triggers) {
    if (c->object && c->object->getBroadphaseHandle()) w.removeCollisionObject(c->object.get());
  }
  // A body outside the world stops here with its old objects removed. AddBody marks it again when
  // it comes back.
  if (!b->inWorld) return;

  // Sorted by id so that the result does not depend on the order in which colliders were attached.
  // The sums below, and with them the simulation, then come out alike from run to run.
  std::sort(b->solids.begin(), b->solids.end(), [](auto* x, auto* y) { return x->id < y->id; });
  std::sort(b->triggers.begin(), b->triggers.end(), [](auto* x, auto* y) { return x->id < y->id; });
  bool dynamic = !b->isKinematic;

  // Parts in the body frame, and the centre of mass (volume-weighted, as of uniform density).
  std::vector<btTransform> parts;
  float totalVolume = 0.0f;
  Vector3 weighted;
  for (ColliderProxy* c : b->solids) {
    btTransform t = ToBt(c->localPose) * c->shape->offset;
    parts.push_back(t);
    totalVolume += c->shape->volume;
    weighted += FromBt(t.getOrigin()) * c->shape->volume;
    if (c->shape->concave && dynamic)
      Log::Warning("MeshCollider > a non-convex mesh on a moving body collides as its convex hull; mark it convex");
  }
  // Each part pulls in proportion to its volume. Parts of volume 1 at x = 0 and volume 3 at x = 2
  // put the centre at 6 / 4 = 1.5. A body without solids has its centre at its origin.
  if (b->autoCenterOfMass) b->centerOfMass = totalVolume > 0 ? weighted / totalVolume : Vector3::zero();
  // The centre this shape is built around. All conversions between object pose and Bullet pose use
  // it, so it changes here and nowhere between two rebuilds.
  b->builtCenterOfMass = b->centerOfMass;
  btTransform toCom(btQuaternion::getIdentity(), ToBt(-b->centerOfMass));

  auto compound = std::make_unique<btCompoundShape>(true, static_cast<int>(b->solids.size()));
  btMatrix3x3 inertia;
  inertia.setValue(0, 0, 0, 0, 0, 0, 0, 0, 0);
  uint32_t bits = 0;
  int uniform = b->solids.empty() ? -1 : b->solids[0]->Layer();
  for (std::size_t i = 0; i < b->solids.size(); ++i) {
    ColliderProxy* c = b->solids[i];
    btCollisionShape* shape = c->shape->ForBody(dynamic);
    // The children are shifted against the centre of mass, so the compound's origin falls on it as
    // Bullet expects.
    btTransform child = toCom * parts[i];
    compound->addChildShape(child, shape);
    // The child's index equals the collider's position in `solids`. PartOf leads a contact back to
    // its collider by that, so neither list may be reordered without the other.
    c->childIndex = static_cast<int>(i);
    c->layer = c->Layer();
    bits |= 1u << c->layer;
    if (c->layer != uniform) uniform = -1;
    // The mass is shared out by volume: 10 kg over volumes 1 and 3 gives parts of 2.5 and 7.5 kg.
    float m = totalVolume > 0 ? b->mass * c->shape->volume / totalVolume : 0.0f;
    btVector3 local(0, 0, 0);
    shape->calculateLocalInertia(m, local);
    btMatrix3x3 rot(child.getRotation());
    btMatrix3x3 diag;
    diag.setValue(local.x(), 0, 0, 0, local.y(), 0, 0, 0, local.z());
    // The part's inertia is known along its own axes; this turns it into the axes of the body.
    btMatrix3x3 ri = rot * diag * rot.transpose();
    btVector3 d = child.getOrigin();
    btScalar d2 = d.length2();
    btMatrix3x3 shift;
    // The parallel axis theorem: a part away from the centre adds its mass times (d * d - the
    // outer product of d). A part of 2 kg at (3, 0, 0) adds nothing about x and 2 * 9 = 18 about y
    // and about z.
    shift.setValue(d2 - d.x() * d.x(), -d.x() * d.y(), -d.x() * d.z(), -d.y() * d.x(), d2 - d.y() * d.y(), -d.y() * d.z(),
                   -d.z() * d.x(), -d.z() * d.y(), d2 - d.z() * d.z());
    for (int r = 0; r < 3; ++r)
      for (int k = 0; k < 3; ++k) inertia[r][k] += ri[r][k] + shift[r][k] * m;
  }
  b->uniformLayer = uniform;
  b->solidLayerBits = bits;
  // Bullet takes the inertia as three values along the body's axes, so the diagonal is passed on.
  btVector3 principal(inertia[0][0], inertia[1][1], inertia[2][2]);
  if (b->solids.empty()) {
    float v = 0.1f * b->mass;  // a solid ball of radius 0.5
    principal = btVector3(v, v, v);
  }
  // Bullet reads an inertia of 0 as an axis that cannot be turned at all, so a tiny share of the
  // mass is the least it gets.
  for (int k = 0; k < 3; ++k) principal[k] = std::max(principal[k], 1e-6f * b->mass);
  b->inertia = FromBt(principal);

  btCollisionShape* bodyShape = compound.get();
  if (b->solids.empty()) {
    // Bullet needs a shape on each body. This small ball stands in for missing solids and touches
    // nothing: the body is flagged as without contact response, and Judge rejects its pairs.
    if (!b->placeholder) b->placeholder = std::make_unique<btSphereShape>(0.05f);
    bodyShape = b->placeholder.get();
    compound.reset();
  } else if (b->solids.size() == 1 && b->solids[0]->desc.kind != ShapeKind::Box &&
             compound->getChildTransform(0) == btTransform::getIdentity()) {
    // One part at the centre of mass: Bullet collides the shape itself, without a compound. A
    // lone box keeps its compound: Bullet's direct box-box test orders the contacts otherwise,
    // and bouncing boxes would tip and wander where they land straight now.
    bodyShape = compound->getChildShape(0);
    compound.reset();
  }
  // The Bullet body is made once and reused by later rebuilds, so its address stays the same and
  // only its contents change.
  if (!b->rigid) {
    btRigidBody::btRigidBodyConstructionInfo ci(dynamic ? b->mass : 0.0f, nullptr, bodyShape, dynamic ? principal : btVector3(0, 0, 0));
    b->rigid = std::make_unique<btRigidBody>(ci);
    b->rigid->setUserPointer(b);
    b->rigid->setUserIndex(kBodyObject);
  } else {
    b->rigid->setCollisionShape(bodyShape);
  }
  // Frees the previous compound, so it has to come after the rigid has been switched to its new
  // shape. The raw pointer `bodyShape` stays good, because the move hands over the object without
  // relocating it.
  b->compound = std::move(compound);
  btRigidBody* r = b->rigid.get();
  int flags = r->getCollisionFlags() & ~(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_NO_CONTACT_RESPONSE);
  if (!dynamic) flags |= btCollisionObject::CF_KINEMATIC_OBJECT;
  if (b->solids.empty()) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
  r->setCollisionFlags(flags);
  // A mass of 0 is how Bullet marks a body that forces do not move, which is what a kinematic body
  // is.
  r->setMassProps(dynamic ? b->mass : 0.0f, dynamic ? principal : btVector3(0, 0, 0));
  r->updateInertiaTensor();
  SetSleepThreshold(b, b->sleepThreshold);
  r->setDamping(0, 0);
  btTransform t = ComFrame(b, pose);
  r->setWorldTransform(t);
  r->setInterpolationWorldTransform(t);
  r->setCenterOfMassTransform(t);
  if (dynamic) {
    r->setLinearVelocity(linVel);
    r->setAngularVelocity(angVel);
    // A sleeping body stays asleep through the rebuild. One that was kinematic comes with the
    // never-sleeping state, which is swapped for the normal one, or it would stay awake for the
    // rest of its life.
    r->forceActivationState(activation == DISABLE_DEACTIVATION ? ACTIVE_TAG : activation);
    if (activation != ISLAND_SLEEPING) r->activate(true);
  } else {
    r->setLinearVelocity(btVector3(0, 0, 0));
    r->setAngularVelocity(btVector3(0, 0, 0));
    // A kinematic body stays active even at rest, so its pairs go on being looked at and its next
    // move is not missed.
    r->forceActivationState(DISABLE_DEACTIVATION);
  }
  // Continuous modes: Bullet's swept-sphere clamp and predictive contacts for fast bodies.
  if (b->collisionDetectionMode != CollisionDetectionMode::Discrete && dynamic && !b->solids.empty()) {
    btVector3 mn, mx;
    bodyShape->getAabb(btTransform::getIdentity(), mn, mx);
    btVector3 ext = mx - mn;
    float smallest = std::max(0.01f, std::min({ext.x(), ext.y(), ext.z()}));
    // Sweeping starts once a step moves the body by more than half its thinnest side. For a shape
    // of 1 x 0.2 x 1 that is 0.1 per step, with a swept ball of radius 0.08. The floor of 0.01
    // keeps very flat shapes from sweeping at the slightest motion.
    r->setCcdMotionThreshold(smallest * 0.5f);
    r->setCcdSweptSphereRadius(smallest * 0.4f);
  } else {
    r->setCcdMotionThreshold(0);
    r->setCcdSweptSphereRadius(0);
  }
  int group = dynamic ? kGroupDynamic : kGroupKinematic;
  w.addRigidBody(r, group, MaskOf(group));
  b->moved = true;
  b->aabbFresh = false;
  // After the adding, during which Bullet sets its own gravity on the body.
  ApplyGravitySetting(b);
  ApplyFactors(b);

  for (ColliderProxy* c : b->triggers) {
    c->childIndex = -1;
    if (!c->object) c->object = std::make_unique<btCollisionObject>();
    btCollisionObject* o = c->object.get();
    o->setUserPointer(c);
    o->setUserIndex(kColliderObject);
    o->setCollisionShape(c->shape->shape.get());
    // Triggers ride on the body as kinematic objects without contact response: they are moved by
    // hand in PreStep and PostStep, they report overlaps and push nothing.
    o->setCollisionFlags(btCollisionObject::CF_KINEMATIC_OBJECT | btCollisionObject::CF_NO_CONTACT_RESPONSE);
    o->forceActivationState(DISABLE_DEACTIVATION);
    btTransform ct = ToBt(pose) * ToBt(c->localPose) * c->shape->offset;
    o->setWorldTransform(ct);
    o->setInterpolationWorldTransform(ct);
    c->layer = c->Layer();  // read by the broadphase filter as the object goes in
    w.addCollisionObject(o, kGroupBodyTrigger, MaskOf(kGroupBodyTrigger));
  }
  for (JointProxy* j : joints_) {
    // The joints' frames are measured from the centre of mass, which may just have moved. Flush
    // handles joints after all bodies, so they are rebuilt in the same pass.
    if (j->body == b || j->connected == b) MarkJointDirty(j);
  }
}

// ---------------------------------------------------------------------------------------------
// Joints
// ---------------------------------------------------------------------------------------------
JointProxy* PhysicsWorld::CreateJoint(Joint* owner, JointKind kind) {
  auto* j = new JointProxy();
  j->id = nextJointId_++;
  j->owner = owner;
  j->kind = kind;
  joints_.push_back(j);
  dirty_ = true;
  return j;
}

void PhysicsWorld::DestroyJoint(JointProxy* j) {
  if (!j) return;
  RemoveJoint(j);
  joints_.erase(std::find(joints_.begin(), joints_.end(), j));
  delete j;
}

void PhysicsWorld::SetJointBodies(JointProxy* j, BodyProxy* body, BodyProxy* connected) {
  if (j->body != body || j->connected != connected) {
    RemoveJoint(j);
    // With other bodies the rest pose between them is a different one, so it is captured afresh at
    // the next build.
    j->captured = false;
  }
  j->body = body;
  j->connected = connected;
  MarkJointDirty(j);
}

void PhysicsWorld::RemoveJoint(JointProxy* j) {
  if (j->inWorld) {
    if (j->constraint) impl_->world.removeConstraint(j->constraint.get());
    if (!j->enableCollision && j->body && j->connected) {
      uint64_t key = PairKey(j->body->id, j->connected->id);
      // The counterpart of the increment in BuildJoint, under the same condition.
      // `enableCollision` therefore has to be the same at removal as it was at the build, or the
      // count would go wrong.
      if (--impl_->jointIgnoredBodies[key] <= 0) impl_->jointIgnoredBodies.erase(key);
    }
  }
  j->inWorld = false;
  j->constraint.reset();
  // Removal marks the joint for another build. BuildJoint and PostStep clear the mark again; in
  // PostStep that is what keeps a broken joint from being taken up.
  MarkJointDirty(j);
}

void PhysicsWorld::BuildJoint(JointProxy* j) {
  RemoveJoint(j);
  j->needsRebuild = false;
  if (j->broken || !j->body) return;
  // Bodies not in the world yet: try again at the next flush.
  if (!j->body->inWorld || !j->body->rigid || (j->connected && (!j->connected->inWorld || !j->connected->rigid))) {
    // Tries again only while both bodies are in the world and merely lack their Bullet objects. A
    // joint with a body outside the world is not retried at each flush; RebuildBody marks it when
    // that body returns.
    if (j->body->inWorld && (!j->connected || j->connected->inWorld)) MarkJointDirty(j);
    return;
  }
  BodyProxy* a = j->body;
  BodyProxy* c = j->connected;
  Pose pa = BodyPose(a);
  // The rest pose is taken once, at the first build. Later rebuilds, for a change of mass say,
  // happen while the bodies may be displaced, and must not turn that displacement into the new
  // rest pose.
  if (!j->captured) {
    Vector3 worldAnchor = pa.position + pa.rotation * j->anchor;
    if (c) {
      Pose pc = BodyPose(c);
      Quaternion inv = Quaternion::Inverse(pc.rotation);
      // The anchor in the connected body's own frame, so that both anchors fall on one point. A
      // world anchor at (5, 0, 0) and an unrotated body at (3, 0, 0) give (2, 0, 0). Without a
      // connected body the world point itself is kept.
      if (j->autoConfigureConnectedAnchor) j->connectedAnchor = inv * (worldAnchor - pc.position);
      j->relativeRotation = inv * pa.rotation;
    } else {
      if (j->autoConfigureConnectedAnchor) j->connectedAnchor = worldAnchor;
      j->relativeRotation = pa.rotation;
    }
    j->captured = true;
  }
  if (j->kind == JointKind::Spring) {
    // Springs push by forces in the pre-step; nothing joins them inside Bullet.
  } else {
    btQuaternion axisRot = j->kind == JointKind::Hinge ? ZTo(ToBt(j->axis)) : btQuaternion::getIdentity();
    // Bullet measures frames from the centre of mass, while the anchors are measured from the
    // object, hence the subtraction. frameB also takes in the relative rotation, so at the rest
    // pose both frames coincide and the joint pulls at nothing.
    btTransform frameA = btTransform(btQuaternion::getIdentity(), ToBt(j->anchor - a->builtCenterOfMass)) * btTransform(axisRot);
    Vector3 comB = c ? c->builtCenterOfMass : Vector3::zero();
    btTransform frameB = btTransform(btQuaternion::getIdentity(), ToBt(j->connectedAnchor - comB)) *
                         btTransform(ToBt(j->relativeRotation)) * btTransform(axisRot);
    btRigidBody& rbA = *a->rigid;
    // Bullet's shared immovable body stands for the world. Its transform is the identity, so a
    // frame on it is given in world coordinates.
    btRigidBody& rbB = c ? *c->rigid : btTypedConstraint::getFixedBody();
    if (j->kind == JointKind::Fixed) j->constraint = std::make_unique<btFixedConstraint>(rbA, rbB, frameA, frameB);
    else j->constraint = std::make_unique<btHingeConstraint>(rbA, rbB, frameA, frameB, false);
    float limit = std::min(j->breakForce, j->breakTorque);
    // Bullet compares the impulse of one step, so the force is multiplied by the step: 500 at 0.02
    // s is an impulse of 10. There is one threshold per constraint, so the smaller of the two
    // limits decides. Past it Bullet disables the constraint, and PostStep takes that as broken.
    if (limit < 1e30f) j->constraint->setBreakingImpulseThreshold(std::max(0.0f, limit) * lastDt_);
    // False leaves the pair's collisions alone on Bullet's side; Judge settles that through the
    // count kept below.
    impl_->world.addConstraint(j->constraint.get(), false);
  }
  if (!j->enableCollision && c) ++impl_->jointIgnoredBodies[PairKey(a->id, c->id)];
  j->inWorld = true;
  if (j->kind == JointKind::Hinge) UpdateHinge(j);
  a->rigid->activate(true);
  if (c) c->rigid->activate(true);
}

void PhysicsWorld::UpdateHinge(JointProxy* j) {
  if (j->kind != JointKind::Hinge || !j->constraint) return;
  auto* h = static_cast<btHingeConstraint*>(j->constraint.get());
  if (j->useLimits) {
    float lo = j->limitMin * Mathf::Deg2Rad, hi = j->limitMax * Mathf::Deg2Rad;
    // Limits given the wrong way round are swapped, because Bullet reads a lower limit above the
    // upper one as no limit at all.
    if (lo > hi) std::swap(lo, hi);
    float blo = kHingeSign > 0 ? lo : -hi, bhi = kHingeSign > 0 ? hi : -lo;
    h->setLimit(blo, bhi, 0.9f, 0.3f, std::clamp(1.0f - j->limitBounciness, 0.0f, 1.0f));
  } else {
    // A range with low above high is Bullet's way of saying that the hinge turns freely.
    h->setLimit(1.0f, -1.0f);
  }
  if (j->useMotor) {
    // Bullet takes radians per second and the largest impulse per step, hence the degrees are
    // converted and the force is multiplied by the last step's length. 90 degrees per second
    // becomes about 1.571.
    h->enableAngularMotor(true, kHingeSign * j->motorTargetVelocity * Mathf::Deg2Rad, std::max(0.0f, j->motorForce) * lastDt_);
  } else {
    h->enableMotor(false);
  }
  // Changed limits or motors do nothing to a sleeping pair, so both bodies are woken.
  j->body->rigid->activate(true);
  if (j->connected && j->connected->rigid) j->connected->rigid->activate(true);
}

float PhysicsWorld::HingeAngle(const JointProxy* j) const {
  if (j->kind != JointKind::Hinge || !j->constraint) return 0.0f;
  auto* h = static_cast<btHingeConstraint*>(j->constraint.get());
  return kHingeSign * h->getHingeAngle() * Mathf::Rad2Deg;
}

float PhysicsWorld::HingeVelocity(const JointProxy* j) const {
  if (j->kind != JointKind::Hinge || !j->constraint) return 0.0f;
  auto* h = static_cast<btHingeConstraint*>(j->constraint.get());
  // The hinge's axis in world space: the Z column of body A's frame, turned by the body's
  // rotation. The difference of the two spins along it is the speed of the hinge.
  btVector3 axis = h->getRigidBodyA().getWorldTransform().getBasis() * h->getFrameOffsetA().getBasis().getColumn(2);
  btVector3 rel = h->getRigidBodyA().getAngularVelocity() - h->getRigidBodyB().getAngularVelocity();
  return rel.dot(axis) * Mathf::Rad2Deg;
}

// ---------------------------------------------------------------------------------------------
// Pair judgement (near callback) and materials
// ---------------------------------------------------------------------------------------------
namespace {

// Awake: the body the collider rides on is. Static colliders never are.
bool Awake(const ColliderProxy* c) { return c->body && c->body->rigid && c->body->rigid->isActive(); }

bool AwakeObject(const btCollisionObject* o) {
  // A body answers for itself. A trigger object must not: on a body it is kept in the
  // never-sleeping state, so it is asked whether the body it rides on is awake.
  if (o->getUserIndex() == kBodyObject) return o->isActive();
  return o->getUserIndex() == kColliderObject && Awake(static_cast<const ColliderProxy*>(o->getUserPointer()));
}

bool IsTriggerObject(const btCollisionObject* o) {
  return o->getUserIndex() == kColliderObject && static_cast<const ColliderProxy*>(o->getUserPointer())->isTrigger;
}

// The volume of a box, sphere or capsule placed at `t`; false for any other shape.
bool VolumeOf(const btCollisionShape* s, const btTransform& t, Volume& v) {
  switch (s->getShapeType()) {
    case BOX_SHAPE_PROXYTYPE: {
      const auto* box = static_cast<const btBoxShape*>(s);
      v.kind = Volume::Box;
      v.halfExtents = FromBt(box->getHalfExtentsWithMargin());
      v.margin = box->getMargin();
      break;
    }
    case SPHERE_SHAPE_PROXYTYPE:
      v.kind = Volume::Sphere;
      v.radius = static_cast<const btSphereShape*>(s)->getRadius();
      break;
    case CAPSULE_SHAPE_PROXYTYPE: {
      const auto* capsule = static_cast<const btCapsuleShape*>(s);
      v.kind = Volume::Capsule;
      v.radius = capsule->getRadius();
      v.halfHeight = capsule->getHalfHeight();
      v.upAxis = capsule->getUpAxis();
      break;
    }
    // Hulls, triangle meshes and the empty shape have no simple volume, and the callers hand them
    // to Bullet.
    default: return false;
  }
  v.center = FromBt(t.getOrigin());
  const btMatrix3x3& basis = t.getBasis();
  // The columns of the rotation are the world directions of the shape's own axes.
  for (int i = 0; i < 3; ++i) v.axes[i] = FromBt(basis.getColumn(i));
  return true;
}

}  // namespace

// Leads a Bullet object and a child index back to the collider. A collider's own object names it
// directly. For a body the index is the position in `solids`, as RebuildBody laid out the
// children. A body that collides its only part without a compound gets no usable index, and that
// part is the answer.
ColliderProxy* PhysicsWorld::PartOf(const btCollisionObject* o, int index) const {
  if (o->getUserIndex() == kColliderObject) return static_cast<ColliderProxy*>(o->getUserPointer());
  if (o->getUserIndex() != kBodyObject) return nullptr;
  auto* b = static_cast<BodyProxy*>(o->getUserPointer());
  if (index >= 0 && index < static_cast<int>(b->solids.size())) return b->solids[static_cast<std::size_t>(index)];
  return b->solids.size() == 1 ? b->solids[0] : nullptr;
}

bool PhysicsWorld::PartsMeet(const ColliderProxy* a, const ColliderProxy* b) const {
  if ((layerMatrix_[a->layer & 31] & (1u << (b->layer & 31))) == 0) return false;
  // The counters are tried first, so pairs of colliders that ignore nobody never reach the hash
  // lookup.
  if ((a->ignoreCount > 0 || b->ignoreCount > 0) && ignoredPairs_.count(PairKey(a->id, b->id))) return false;
  return true;
}

// Decides what may come of a pair, going from whole objects to parts. Reject drops it, Accept lets
// everything through, and PerPart means that the objects may meet but each pair of parts still has
// to pass PartsMeet. It changes nothing, so it can be asked again at each step.
PhysicsWorld::PairVerdict PhysicsWorld::Judge(const btCollisionObject* oa, const btCollisionObject* ob) const {
  struct Side {
    const BodyProxy* body = nullptr;
    const ColliderProxy* own = nullptr;  // a collider with its own object
    bool compound = false;
  };
  auto side = [](const btCollisionObject* o) {
    Side s;
    if (o->getUserIndex() == kBodyObject) {
      s.body = static_cast<const BodyProxy*>(o->getUserPointer());
      s.compound = true;
    } else if (o->getUserIndex() == kColliderObject) {
      s.own = static_cast<const ColliderProxy*>(o->getUserPointer());
      s.body = s.own->body;
    }
    return s;
  };
  Side a = side(oa), b = side(ob);
  if (!a.body && !a.own) return PairVerdict::Reject;
  if (!b.body && !b.own) return PairVerdict::Reject;
  if (a.body && a.body == b.body) return PairVerdict::Reject;
  if ((a.body && !a.body->detectCollisions) || (b.body && !b.body->detectCollisions)) return PairVerdict::Reject;
  // A body without solids is represented by its placeholder ball, which must not touch anything.
  if ((a.compound && a.body->solids.empty()) || (b.compound && b.body->solids.empty())) return PairVerdict::Reject;
  bool trigger = (a.own && a.own->isTrigger) || (b.own && b.own->isTrigger);
  if (!trigger) {
    bool dynamicSide = (a.compound && !a.body->isKinematic) || (b.compound && !b.body->isKinematic);
    // Two solids need a dynamic body between them: kinematic against kinematic or static has
    // nothing that could respond.
    if (!dynamicSide) return PairVerdict::Reject;
  } else if (!a.body && !b.body) {
    // A trigger needs a body on one side at least, so two static colliders tell nothing, triggers
    // or not.
    return PairVerdict::Reject;
  }
  // The emptiness test comes first, so scenes without such joints do not pay for the lookup.
  if (a.body && b.body && !impl_->jointIgnoredBodies.empty() && impl_->jointIgnoredBodies.count(PairKey(a.body->id, b.body->id)))
    return PairVerdict::Reject;
  // Each side is a single collider here, so the rules for parts settle the pair at once.
  if (a.own && b.own) return PartsMeet(a.own, b.own) ? PairVerdict::Accept : PairVerdict::Reject;
  // The broadphase filter judged the layers of whole objects; only bodies of mixed layers or
  // with ignored pairs need their parts judged one by one.
  auto perPart = [](const Side& s) {
    if (s.own) return s.own->ignoreCount > 0;
    if (s.body->uniformLayer < 0) return true;
    for (const ColliderProxy* c : s.body->solids)
      if (c->ignoreCount > 0) return true;
    return false;
  };
  return perPart(a) || perPart(b) ? PairVerdict::PerPart : PairVerdict::Accept;
}

// Runs for each overlapping broadphase pair in a step. It passes over sleeping pairs and pairs
// whose exact boxes are apart, asks Judge, gives simple trigger pairs to the project's own overlap
// test and the rest to Bullet, and last strikes out contacts between parts that must not meet.
void PhysicsWorld::NearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher, const btDispatcherInfo& info) {
  auto* a = static_cast<btCollisionObject*>(pair.m_pProxy0->m_clientObject);
  auto* b = static_cast<btCollisionObject*>(pair.m_pProxy1->m_clientObject);
  // Nothing awake on either side: the pair keeps its contacts as they were. Every change of the
  // pair rules wakes the bodies concerned, so a sleeping pair is never judged stale.
  if (!dispatcher.needsCollision(a, b)) return;
  // The broadphase keeps a pair while the fattened boxes meet; until the objects' own boxes (as
  // of this step, grown by the contact threshold) meet too, there is nothing to find, and a pair
  // without an algorithm has no contacts to refresh either.
  if (!pair.m_algorithm) {
    const btBroadphaseProxy* boxA = pair.m_pProxy0;
    const btBroadphaseProxy* boxB = pair.m_pProxy1;
    for (int k = 0; k < 3; ++k)
      if (boxA->m_aabbMin[k] > boxB->m_aabbMax[k] || boxB->m_aabbMin[k] > boxA->m_aabbMax[k]) return;
  }
  PairVerdict verdict = Judge(a, b);
  if (verdict == PairVerdict::Reject) {
    // Dropping the algorithm drops its manifolds, so no stale contact survives a filter change.
    if (pair.m_algorithm) {
      // The algorithm lives in memory from the dispatcher's pool, so it is destroyed by hand and
      // the memory is given back, in that order. A plain delete would be wrong. The null
      // afterwards lets a later step make a new one.
      pair.m_algorithm->~btCollisionAlgorithm();
      dispatcher.freeCollisionAlgorithm(pair.m_algorithm);
      pair.m_algorithm = nullptr;
    }
    return;
  }
  if (TestTriggerPair(pair, dispatcher, verdict)) return;
  btCollisionDispatcher::defaultNearCallback(pair, dispatcher, info);
  if (verdict == PairVerdict::PerPart && pair.m_algorithm) {
    btManifoldArray manifolds;
    pair.m_algorithm->getAllContactManifolds(manifolds);
    for (int i = 0; i < manifolds.size(); ++i) {
      btPersistentManifold* m = manifolds[i];
      // Counted down because removing a point puts the last one into its place; going upwards
      // would skip that one.
      for (int k = m->getNumContacts() - 1; k >= 0; --k) {
        const btManifoldPoint& p = m->getContactPoint(k);
        ColliderProxy* ca = PartOf(m->getBody0(), p.m_index0);
        ColliderProxy* cb = PartOf(m->getBody1(), p.m_index1);
        if (!ca || !cb || !PartsMeet(ca, cb)) m->removeContactPoint(k);
      }
    }
  }
}

// Lists the boxes, spheres and capsules of an object with their world placement. False means that
// at least one part was something else. The list may then hold just some of the parts, so callers
// turn to Bullet for the whole object.
bool PhysicsWorld::PrimitiveParts(const btCollisionObject* o, std::vector<TriggerPart>& parts) const {
  parts.clear();
  bool primitive = true;
  const btCollisionShape* shape = o->getCollisionShape();
  const btTransform& t = o->getWorldTransform();
  auto add = [&](const btCollisionShape* partShape, const btTransform& at, int index) {
    TriggerPart p{PartOf(o, index), {}};
    if (!VolumeOf(partShape, at, p.volume)) {
      primitive = false;
    } else if (p.collider) {
      p.boundingRadius = p.volume.BoundingRadius();
      parts.push_back(p);
    }
  };
  if (shape->getShapeType() != COMPOUND_SHAPE_PROXYTYPE) {
    add(shape, t, -1);
  } else {
    const auto* compound = static_cast<const btCompoundShape*>(shape);
    for (int i = 0; i < compound->getNumChildShapes(); ++i) add(compound->getChildShape(i), t * compound->getChildTransform(i), i);
  }
  return primitive;
}

// Settles a trigger pair without Bullet's contact machinery, since a trigger needs to know only
// whether it is touched, not where. True means the pair is done, with its touching parts in
// `triggerTouches_` for GatherEvents. False leaves it to Bullet's default path.
bool PhysicsWorld::TestTriggerPair(btBroadphasePair& pair, btCollisionDispatcher& dispatcher, PairVerdict verdict) {
  auto* a = static_cast<btCollisionObject*>(pair.m_pProxy0->m_clientObject);
  auto* b = static_cast<btCollisionObject*>(pair.m_pProxy1->m_clientObject);
  if (!IsTriggerObject(a) && !IsTriggerObject(b)) return false;
  // Triangle meshes and hulls are left to Bullet.
  auto primitive = [](const btCollisionObject* o) {
    if (o->getUserIndex() == kColliderObject)
      return static_cast<const ColliderProxy*>(o->getUserPointer())->desc.kind != ShapeKind::Mesh;
    const auto& solids = static_cast<const BodyProxy*>(o->getUserPointer())->solids;
    return std::none_of(solids.begin(), solids.end(), [](const ColliderProxy* c) { return c->desc.kind == ShapeKind::Mesh; });
  };
  if (!primitive(a) || !primitive(b)) return false;
  // The parts of a side, worked out by the first of its pairs this step.
  auto partsOf = [this](const btCollisionObject* o) -> const TriggerParts& {
    TriggerParts& known = o->getUserIndex() == kColliderObject
                              ? static_cast<ColliderProxy*>(o->getUserPointer())->triggerParts
                              : static_cast<BodyProxy*>(o->getUserPointer())->triggerParts;
    // Kept per step: a trigger in a crowd has many pairs, and its parts are placed once for all of
    // them. It relies on the objects staying put between the pair tests of one step, and on Step
    // counting up afterwards.
    if (known.step == stepCount_) return known;
    known.step = stepCount_;
    known.primitive = PrimitiveParts(o, known.parts);
    return known;
  };
  if (pair.m_algorithm) {
    // Contacts left over from an earlier Bullet treatment of this pair would be gathered along
    // with the touches, so the algorithm goes together with them.
    pair.m_algorithm->~btCollisionAlgorithm();
    dispatcher.freeCollisionAlgorithm(pair.m_algorithm);
    pair.m_algorithm = nullptr;
  }
  // Asleep on both sides: the pair is carried as it was, as for solid pairs.
  if (!AwakeObject(a) && !AwakeObject(b)) return true;
  const TriggerParts& partsA = partsOf(a);
  const TriggerParts& partsB = partsOf(b);
  if (!partsA.primitive || !partsB.primitive) return false;
  for (const TriggerPart& pa : partsA.parts) {
    for (const TriggerPart& pb : partsB.parts) {
      if (verdict == PairVerdict::PerPart && !PartsMeet(pa.collider, pb.collider)) continue;
      // Overlaps' own first test, with the radii already known: many part pairs end here.
      float reach = pa.boundingRadius + pb.boundingRadius;
      // Compares squares to save the root. Bounding radii of 1 and 0.5 reach 1.5; with the centres
      // 2 apart, 4 is more than 2.25 and the parts cannot touch.
      if ((pa.volume.center - pb.volume.center).sqrMagnitude() > reach * reach) continue;
      if (OverlapsWithinBounds(pa.volume, pb.volume)) triggerTouches_.push_back({pa.collider, pb.collider});
    }
  }
  return true;
}

void PhysicsWorld::ApplyMaterials() {
  btDispatcher* d = impl_->world.getDispatcher();
  int n = d->getNumManifolds();
  for (int i = 0; i < n; ++i) {
    btPersistentManifold* m = d->getManifoldByIndexInternal(i);
    const btCollisionObject* o0 = m->getBody0();
    const btCollisionObject* o1 = m->getBody1();
    // Sleeping and trigger pairs are not solved.
    if ((!o0->isActive() && !o1->isActive()) || !o0->hasContactResponse() || !o1->hasContactResponse()) continue;
    // Null for a static collider, whose velocity then counts as zero below.
    const auto* r0 = btRigidBody::upcast(o0);
    const auto* r1 = btRigidBody::upcast(o1);
    for (int k = 0; k < m->getNumContacts(); ++k) {
      btManifoldPoint& p = m->getContactPoint(k);
      ColliderProxy* ca = PartOf(o0, p.m_index0);
      ColliderProxy* cb = PartOf(o1, p.m_index1);
      if (!ca || !cb) continue;
      const PhysicMaterial& ma = ca->Material();
      const PhysicMaterial& mb = cb->Material();
      PhysicMaterialCombine fr = PhysicMaterial::Resolve(ma.frictionCombine(), mb.frictionCombine());
      float staticFriction = PhysicMaterial::Combine(ma.staticFriction(), mb.staticFriction(), fr);
      float dynamicFriction = PhysicMaterial::Combine(ma.dynamicFriction(), mb.dynamicFriction(), fr);
      bool sliding = false;
      // With equal values it does not matter whether the contact slides, so the velocities need
      // not be worked out.
      if (staticFriction != dynamicFriction) {
        // Static friction holds a contact at rest; once it slides the dynamic value applies.
        btVector3 va = r0 ? r0->getVelocityInLocalPoint(p.getPositionWorldOnA() - r0->getWorldTransform().getOrigin()) : btVector3(0, 0, 0);
        btVector3 vb = r1 ? r1->getVelocityInLocalPoint(p.getPositionWorldOnB() - r1->getWorldTransform().getOrigin()) : btVector3(0, 0, 0);
        btVector3 rel = va - vb;
        // Takes the part along the normal out of the relative velocity. For (3, -4, 0) on an
        // upward normal that leaves (3, 0, 0), the sliding part. It counts as sliding from 1 cm/s
        // on, compared as squares.
        btVector3 tangential = rel - p.m_normalWorldOnB * rel.dot(p.m_normalWorldOnB);
        sliding = tangential.length2() > 0.01f * 0.01f;
      }
      p.m_combinedFriction = sliding ? dynamicFriction : staticFriction;
      PhysicMaterialCombine br = PhysicMaterial::Resolve(ma.bounceCombine(), mb.bounceCombine());
      p.m_combinedRestitution = PhysicMaterial::Combine(ma.bounciness(), mb.bounciness(), br);
      // Only sliding friction is taken from the materials; the two rolling terms are set to zero
      // over whatever Bullet combined.
      p.m_combinedRollingFriction = 0;
      p.m_combinedSpinningFriction = 0;
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Stepping
// ---------------------------------------------------------------------------------------------
void PhysicsWorld::Flush() {
  if (!dirty_) {
    retired_.clear();  // every compound is rebuilt: nothing points at them any more
    return;
  }
  // Cleared before the work, so that a joint still waiting for its bodies can ask for another
  // flush while this one runs.
  dirty_ = false;
  for (BodyProxy* b : bodies_) {
    if (b->needsRebuild) RebuildBody(b);
  }
  // After the bodies, because a joint's frames need both Bullet bodies and their new centres of
  // mass.
  for (JointProxy* j : joints_) {
    if (j->needsRebuild) BuildJoint(j);
  }
  // Only now does no compound point at the old geometry any more.
  retired_.clear();
}

// One step from start to end. Structural changes are applied first, then forces and targets, then
// Bullet moves everything while the near callback collects trigger touches, then the results are
// tidied up and the events are worked out. A length that is zero, negative, NaN or infinite is
// refused before anything is changed.
void PhysicsWorld::Step(float dt) {
  if (!(dt > 0.0f) || !std::isfinite(dt)) return;
  // Kept because joint motors and break limits are given to Bullet as impulses per step; a joint
  // built in the Flush below uses it.
  lastDt_ = dt;
  btContactSolverInfo& info = impl_->world.getSolverInfo();
  info.m_numIterations = std::max(1, solverIterations);
  info.m_restitutionVelocityThreshold = bounceThreshold;
  Flush();
  PreStep(dt);
  triggerTouches_.clear();
  auto bulletStart = std::chrono::steady_clock::now();
  // With zero substeps allowed Bullet takes one step of exactly this length and does not save up
  // time by itself.
  impl_->world.stepSimulation(dt, 0, dt);
  lastBulletSeconds_ = std::chrono::duration<double>(std::chrono::steady_clock::now() - bulletStart).count();
  PostStep(dt);
  // Counted after the step, so the trigger parts cached during it are not taken for those of the
  // next.
  ++stepCount_;
  GatherEvents();
}

namespace {
// The collider's pose on its body in Bullet's form, converted once and kept, since PreStep and
// PostStep need it for each trigger on each step. Place resets the flag when the local pose
// changes.
const btTransform& LocalFrame(ColliderProxy* c) {
  if (!c->localFrameKnown) {
    if (!c->localFrame) c->localFrame = std::make_unique<btTransform>();
    *c->localFrame = ToBt(c->localPose);
    c->localFrameKnown = true;
  }
  return *c->localFrame;
}
}  // namespace

void PhysicsWorld::PreStep(float dt) {
  for (BodyProxy* b : bodies_) {
    if (!b->inWorld || !b->rigid) continue;
    btRigidBody* r = b->rigid.get();
    if (b->hasMovePosition || b->hasMoveRotation) {
      Pose cur = BodyPose(b);
      // A part that was not asked for keeps its present value, so MovePosition alone does not turn
      // the body.
      Pose target{b->hasMovePosition ? b->movePosition : cur.position, b->hasMoveRotation ? b->moveRotation : cur.rotation};
      btTransform t = ComFrame(b, target);
      b->aabbFresh = false;
      if (b->isKinematic) {
        // Only the current transform moves: Bullet derives the velocity that carries and pushes
        // whatever the body touches from the previous one.
        r->setWorldTransform(t);
      } else {
        r->setWorldTransform(t);
        // A dynamic body jumps to its target: with both transforms set Bullet sees no motion, and
        // the body's velocity stays what it was.
        r->setInterpolationWorldTransform(t);
        r->setCenterOfMassTransform(t);
        r->activate(true);
      }
      b->hasMovePosition = b->hasMoveRotation = false;
    }
    if (b->isKinematic) {
      // Forces on a kinematic body are thrown away. Kept, they would all burst out at once when
      // the body becomes dynamic.
      b->pendingForce = b->pendingAcceleration = b->pendingImpulse = b->pendingVelocityChange = Vector3::zero();
      b->pendingTorque = b->pendingAngularAcceleration = b->pendingTorqueImpulse = b->pendingAngularVelocityChange = Vector3::zero();
      b->preStepVelocity = Vector3::zero();
      continue;
    }
    // Forces and accelerations act over the step, impulses and velocity changes at once. For 2 kg,
    // a force of 10 and an impulse of 4 at dt = 0.02 this is 10 / 2 * 0.02 + 4 / 2 = 2.1.
    Vector3 dv = (b->pendingForce / b->mass + b->pendingAcceleration) * dt + b->pendingImpulse / b->mass + b->pendingVelocityChange;
    const btMatrix3x3& invI = r->getInvInertiaTensorWorld();
    btVector3 dw = invI * (ToBt(b->pendingTorque) * dt + ToBt(b->pendingTorqueImpulse)) +
                   ToBt(b->pendingAngularAcceleration * dt + b->pendingAngularVelocityChange);
    // A sleeping body with nothing pending is left asleep.
    if (dv.sqrMagnitude() > 0 || dw.length2() > 0) {
      r->setLinearVelocity(r->getLinearVelocity() + ToBt(dv) * r->getLinearFactor());
      r->setAngularVelocity(r->getAngularVelocity() + dw * r->getAngularFactor());
      r->activate(true);
    }
    b->pendingForce = b->pendingAcceleration = b->pendingImpulse = b->pendingVelocityChange = Vector3::zero();
    b->pendingTorque = b->pendingAngularAcceleration = b->pendingTorqueImpulse = b->pendingAngularVelocityChange = Vector3::zero();
    // Drag as v *= max(0, 1 - drag*dt) per step, expressed in Bullet's pow(1 - d, dt) form.
    auto damping = [dt](float drag) {
      // Bullet multiplies the velocity by pow(1 - d, dt), so d is solved from the wanted factor.
      // Drag 1 at dt = 0.02 should keep 0.98; 0.98 to the power 50 is about 0.364, so d is about
      // 0.636, and Bullet arrives at 0.98 again. Drag of 1 / dt or more stops the body, which is d
      // = 1.
      float keep = std::max(0.0f, 1.0f - drag * dt);
      return keep <= 0.0f ? 1.0f : 1.0f - std::pow(keep, 1.0f / dt);
    };
    r->setDamping(damping(b->drag), damping(b->angularDrag));
    // Taken after the forces and before the solver, this is the speed with which the body runs
    // into things. GatherEvents reports it, since after the step a bounce would already have
    // turned it round.
    b->preStepVelocity = FromBt(r->getLinearVelocity());
  }

  for (JointProxy* j : joints_) {
    if (!j->inWorld || j->broken) continue;
    if (j->kind == JointKind::Spring) {
      btRigidBody* ra = j->body->rigid.get();
      btRigidBody* rc = j->connected ? j->connected->rigid.get() : nullptr;
      Pose pa = BodyPose(j->body);
      Vector3 wa = pa.position + pa.rotation * j->anchor;
      Vector3 wb = j->connectedAnchor;
      if (j->connected) {
        Pose pc = BodyPose(j->connected);
        wb = pc.position + pc.rotation * j->connectedAnchor;
      }
      Vector3 d = wb - wa;
      float len = d.magnitude();
      float stretch = 0.0f;
      // A minimum set above the maximum wins, so the range is never inside out.
      float maxD = std::max(j->minDistance, j->maxDistance);
      // Within the range and its tolerance the spring does nothing. With a maximum of 2 and a
      // tolerance of 0.1, a length of 2.05 gives no force and 2.5 gives a stretch of 0.5, measured
      // from the maximum itself. A length below the minimum gives a negative stretch, which
      // pushes.
      if (len > maxD + j->tolerance) stretch = len - maxD;
      else if (len < j->minDistance - j->tolerance) stretch = len - j->minDistance;
      j->lastForce = 0.0f;
      // Anchors on the same point have no direction between them, so there is nothing to push
      // along.
      if (stretch == 0.0f || len < 1e-6f) continue;
      Vector3 dir = d / len;
      btVector3 relA = ToBt(wa) - ra->getWorldTransform().getOrigin();
      btVector3 relC = rc ? ToBt(wb) - rc->getWorldTransform().getOrigin() : btVector3(0, 0, 0);
      Vector3 va = FromBt(ra->getVelocityInLocalPoint(relA));
      Vector3 vc = rc ? FromBt(rc->getVelocityInLocalPoint(relC)) : Vector3::zero();
      // Positive when the anchors move apart, because `dir` points from the body to the connected
      // end. Damping then adds to the pull, and it works against the motion in the other case too.
      float closing = Vector3::Dot(vc - va, dir);
      float invMass = ra->getInvMass() + (rc ? rc->getInvMass() : 0.0f);
      if (invMass <= 0) continue;
      // Explicit spring, with the damping capped so one step never reverses the closing speed.
      float damper = std::min(j->damper, 1.0f / (invMass * dt));
      float force = j->spring * stretch + damper * closing;
      j->lastForce = std::fabs(force);
      // A spring that breaks gives no impulse in this step. PostStep then takes it out and reports
      // it.
      if (j->lastForce > j->breakForce) {
        j->broken = true;
        continue;
      }
      btVector3 impulse = ToBt(dir * (force * dt));
      ra->applyImpulse(impulse, relA);
      ra->activate(true);
      if (rc) {
        rc->applyImpulse(-impulse, relC);
        rc->activate(true);
      }
    } else if (j->kind == JointKind::Hinge) {
      auto* h = static_cast<btHingeConstraint*>(j->constraint.get());
      if (j->useMotor && j->motorFreeSpin) {
        // A free-spinning motor only drives; it never brakes a hinge running faster.
        float v = HingeVelocity(j), target = j->motorTargetVelocity;
        // For a target of 90 degrees per second and a hinge turning at 120 the motor is switched
        // off; at 60 it drives again. For negative targets the comparison is turned round.
        bool ahead = (target >= 0 && v >= target) || (target < 0 && v <= target);
        h->enableMotor(!ahead);
      }
      if (j->useSpring) {
        // The error and the speed are turned into radians, so the spring and the damper are per
        // radian. The torque is applied as an impulse over the step, and the connected body gets
        // the opposite one.
        float err = (j->hingeTargetPosition - HingeAngle(j)) * Mathf::Deg2Rad;
        float torque = j->hingeSpring * err - j->hingeDamper * HingeVelocity(j) * Mathf::Deg2Rad;
        btVector3 axis = h->getRigidBodyA().getWorldTransform().getBasis() * h->getFrameOffsetA().getBasis().getColumn(2);
        btVector3 t = axis * (torque * dt);
        h->getRigidBodyA().applyTorqueImpulse(t);
        h->getRigidBodyA().activate(true);
        if (j->connected) {
          h->getRigidBodyB().applyTorqueImpulse(-t);
          h->getRigidBodyB().activate(true);
        }
      }
    }
  }

  // Trigger volumes riding on bodies start the step where their body starts it.
  for (BodyProxy* b : bodies_) {
    if (!b->inWorld || !b->rigid || b->triggers.empty()) continue;
    // Takes the centre of mass out of the rigid's transform to get the object's frame, in which
    // the triggers' local poses are given.
    btTransform bodyFrame = b->rigid->getWorldTransform() * btTransform(btQuaternion::getIdentity(), ToBt(-b->builtCenterOfMass));
    for (ColliderProxy* c : b->triggers) {
      if (!c->object) continue;
      btTransform t = bodyFrame * LocalFrame(c) * c->shape->offset;
      c->object->setWorldTransform(t);
      c->object->setInterpolationWorldTransform(t);
    }
  }
}

void PhysicsWorld::PostStep(float) {
  brokenJoints_.clear();
  for (BodyProxy* b : bodies_) {
    if (!b->inWorld || !b->rigid) continue;
    btRigidBody* r = b->rigid.get();
    if (!b->isKinematic) {
      // Bullet's solver knows neither the limit on the spin nor rounding on locked axes, so both
      // are put right after the step. The factor comes first, so locked axes do not count towards
      // the length.
      btVector3 w = r->getAngularVelocity() * r->getAngularFactor();
      btScalar len = w.length();
      if (len > b->maxAngularVelocity && len > 0) w *= b->maxAngularVelocity / len;
      r->setAngularVelocity(w);
      r->setLinearVelocity(r->getLinearVelocity() * r->getLinearFactor());
    }
    // A sleeping body has not moved, and neither have its triggers, so their boxes are still
    // right.
    if (!r->isActive()) continue;
    b->moved = true;
    // Queries made before the next step see the body, and the trigger volumes riding on it,
    // where this step left them; the next step's own pass then skips it.
    impl_->world.updateSingleAabb(r);
    // The mark lets updateAabbs skip this body in the next step. Kinematic bodies and swept ones
    // are left to that pass, and whatever moves a marked body in between has to clear the mark or
    // refresh the box.
    b->aabbFresh = !b->isKinematic && b->collisionDetectionMode == CollisionDetectionMode::Discrete;
    if (b->triggers.empty()) continue;
    btTransform bodyFrame = r->getWorldTransform() * btTransform(btQuaternion::getIdentity(), ToBt(-b->builtCenterOfMass));
    for (ColliderProxy* c : b->triggers) {
      if (!c->object || !c->object->getBroadphaseHandle()) continue;
      btTransform t = bodyFrame * LocalFrame(c) * c->shape->offset;
      c->object->setWorldTransform(t);
      c->object->setInterpolationWorldTransform(t);
      impl_->world.updateSingleAabb(c->object.get());
    }
  }
  for (JointProxy* j : joints_) {
    // There are two ways to break: a spring is marked in PreStep, while Bullet disables a fixed
    // joint or a hinge itself. Both end in the same removal. `inWorld` is false after it, so a
    // joint is reported once.
    bool broke = j->broken && j->inWorld;
    if (!broke && j->inWorld && j->constraint && !j->constraint->isEnabled()) {
      j->broken = true;
      broke = true;
    }
    if (broke) {
      RemoveJoint(j);
      j->needsRebuild = false;
      // Ids are handed out instead of pointers, as the handlers that run later may destroy joints.
      brokenJoints_.push_back(j->id);
    }
  }
}

namespace {

// Event order: trigger pairs first, then by pair key.
bool EventOrder(bool triggerA, uint64_t keyA, bool triggerB, uint64_t keyB) {
  // `pairs_` is kept in this order and the points are sorted by the same one. The merge in
  // GatherEvents walks both lists side by side and works only while the two agree.
  return triggerA != triggerB ? triggerA : keyA < keyB;
}

}  // namespace

// Turns the contacts and trigger touches of the step into enter, stay and exit events. The
// touching parts are gathered, sorted by pair, and merged with the pairs known from the step
// before. Pairs are named with the lower collider id first, so the result does not depend on the
// order in which Bullet holds its objects.
void PhysicsWorld::GatherEvents() {
  events_.clear();
  contacts_.clear();
  // The touching points of the pairs with an awake body, tagged with their collider pair;
  // sorted, the pairs come out in a fixed order whatever order Bullet kept its manifolds in.
  std::vector<RawPoint>& raw = rawPoints_;
  raw.clear();
  btDispatcher* d = impl_->world.getDispatcher();
  int n = d->getNumManifolds();
  for (int i = 0; i < n; ++i) {
    btPersistentManifold* m = d->getManifoldByIndexInternal(i);
    int np = m->getNumContacts();
    if (np == 0) continue;
    const btCollisionObject* o0 = m->getBody0();
    const btCollisionObject* o1 = m->getBody1();
    if (!AwakeObject(o0) && !AwakeObject(o1)) continue;  // asleep: its pairs are carried below
    bool triggerPair = !o0->hasContactResponse() || !o1->hasContactResponse();
    for (int k = 0; k < np; ++k) {
      const btManifoldPoint& p = m->getContactPoint(k);
      float dist = p.getDistance();
      // Bullet keeps points that are merely close. A trigger counts as touched only by a real
      // overlap, while solids count as touching within the contact offset.
      if (triggerPair ? dist > 0.0f : dist > contactOffset) continue;
      ColliderProxy* c0 = PartOf(o0, p.m_index0);
      ColliderProxy* c1 = PartOf(o1, p.m_index1);
      if (!c0 || !c1 || c0 == c1 || !c0->inWorld || !c1->inWorld) continue;
      bool swap = c0->id > c1->id;
      // Filled in place: a point built aside and copied in stalls on the copy.
      const auto sequence = static_cast<uint32_t>(raw.size());
      RawPoint& r = raw.emplace_back();
      r.key = PairKey(c0->id, c1->id);
      r.sequence = sequence;
      r.trigger = triggerPair || c0->isTrigger || c1->isTrigger;
      r.ca = swap ? c1 : c0;
      r.cb = swap ? c0 : c1;
      // Bullet's normal points towards its first object. When the two are exchanged it is turned
      // round, so that it points towards `ca` in either case.
      btVector3 normal = swap ? -p.m_normalWorldOnB : p.m_normalWorldOnB;
      r.contact.normal = FromBt(normal);
      // The two surfaces' points differ by the gap or the overlap, so the middle between them is
      // reported.
      r.contact.point = FromBt((p.getPositionWorldOnA() + p.getPositionWorldOnB()) * 0.5f);
      r.contact.impulse = p.getAppliedImpulse();
      r.contact.separation = dist;
    }
  }
  for (const TriggerTouch& t : triggerTouches_) {
    // Both colliders still have to be in the world, the same condition as for the contacts above.
    if (t.a == t.b || !t.a->inWorld || !t.b->inWorld) continue;
    bool swap = t.a->id > t.b->id;
    const auto sequence = static_cast<uint32_t>(raw.size());
    RawPoint& r = raw.emplace_back();
    r.key = PairKey(t.a->id, t.b->id);
    r.sequence = sequence;
    r.trigger = true;
    r.ca = swap ? t.b : t.a;
    r.cb = swap ? t.a : t.b;
  }
  triggerTouches_.clear();
  // Sorted by small keys that name their point: the points themselves are large to move.
  std::vector<PointOrder>& order = rawOrder_;
  order.clear();
  // The sequence is the point's place in `raw`. It leads back to the point, and as the last part
  // of the key it keeps the points of one pair in the order they were gathered.
  for (const RawPoint& r : raw) order.push_back(PointOrder::Of(r.trigger, r.key, r.sequence));
  std::sort(order.begin(), order.end());
  auto touching = [&order](bool trigger, uint64_t key) {
    // With sequence 0 this is the smallest key a pair can have, so the lower bound is the pair's
    // first point if it has any.
    const PointOrder first = PointOrder::Of(trigger, key, 0);
    auto it = std::lower_bound(order.begin(), order.end(), first);
    return it != order.end() && it->pair() == first.pair();
  };
  auto velocityOf = [this](const ColliderProxy* c) {
    if (!c->body) return Vector3::zero();
    // A kinematic body reports the velocity Bullet derived from its motion, a dynamic one the
    // speed it had before the solver changed it. A collider without a body stands still.
    return c->body->isKinematic ? Velocity(c->body) : c->body->preStepVelocity;
  };

  // Merge this step's touching pairs into the known ones (both in event order): touching and
  // known stay, touching only enter, known only end, unless every body of the pair sleeps.
  std::vector<PairEvent>& exits = exitScratch_;
  exits.clear();
  nextPairs_.clear();
  auto untouched = [&](const PairState& p) {
    // With both sides asleep the contacts were not looked at, so their absence means nothing. The
    // pair is kept as known without an event, and is neither ended now nor entered again on
    // waking.
    if (!Awake(p.ca) && !Awake(p.cb)) {
      nextPairs_.push_back(p);
      return;
    }
    if (touching(!p.trigger, PairKey(p.a, p.b))) return;  // became a pair of the other kind: it enters anew
    PairEvent& e = exits.emplace_back();
    e.phase = PairPhase::Exit;
    e.trigger = p.trigger;
    e.a = p.a;
    e.b = p.b;
    e.relativeVelocity = velocityOf(p.cb) - velocityOf(p.ca);
  };
  // Both lists are walked once, in step. With A, B and D known and B and C touching: A ends, B
  // stays, C enters, and D ends after the loop.
  std::size_t next = 0;
  for (std::size_t i = 0; i < order.size();) {
    // i to j is the run of points that belong to one pair.
    std::size_t j = i;
    while (j < order.size() && order[j].pair() == order[i].pair()) ++j;
    const RawPoint& first = raw[order[i].index()];
    while (next < pairs_.size() &&
           EventOrder(pairs_[next].trigger, PairKey(pairs_[next].a, pairs_[next].b), first.trigger, first.key))
      untouched(pairs_[next++]);
    bool known = next < pairs_.size() && pairs_[next].trigger == first.trigger &&
                 PairKey(pairs_[next].a, pairs_[next].b) == first.key;
    if (known) ++next;
    PairEvent& e = events_.emplace_back();
    e.phase = known ? PairPhase::Stay : PairPhase::Enter;
    e.trigger = first.trigger;
    e.a = first.ca->id;
    e.b = first.cb->id;
    e.relativeVelocity = velocityOf(first.cb) - velocityOf(first.ca);
    e.firstContact = static_cast<uint32_t>(contacts_.size());
    // Trigger events carry no contact points. For collisions the event holds the start and the
    // count of its stretch in `contacts_`, so points of one pair must be added without a break.
    if (!first.trigger)
      for (std::size_t k = i; k < j; ++k) contacts_.push_back(raw[order[k].index()].contact);
    e.contactCount = static_cast<uint32_t>(contacts_.size()) - e.firstContact;
    nextPairs_.push_back(PairState{e.a, e.b, e.trigger, first.ca, first.cb});
    i = j;
  }
  while (next < pairs_.size()) untouched(pairs_[next++]);
  // The merged list was filled in event order, so it can serve as the sorted list of the next
  // step. Swapping keeps the memory of both vectors in use.
  pairs_.swap(nextPairs_);
  // Ends come after all enters and stays of the step, in event order among themselves.
  events_.insert(events_.end(), exits.begin(), exits.end());
}

uint64_t PhysicsWorld::StateHash() const {
  uint64_t h = 1469598103934665603ull;
  // Mixes the raw bytes, so two states agree only when they are equal to the last bit, and even
  // 0.0 and -0.0 differ. The order counts too: bodies go in as they were created, so runs to be
  // compared must create them in the same order.
  auto mix = [&h](const void* data, std::size_t size) {
    const auto* bytes = static_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < size; ++i) {
      h ^= bytes[i];
      h *= 1099511628211ull;
    }
  };
  for (const BodyProxy* b : bodies_) {
    if (!b->rigid || !b->inWorld) continue;
    mix(&b->id, sizeof b->id);
    const btTransform& t = b->rigid->getWorldTransform();
    float values[13] = {t.getOrigin().x(), t.getOrigin().y(), t.getOrigin().z(), t.getRotation().x(), t.getRotation().y(),
                        t.getRotation().z(), t.getRotation().w(), b->rigid->getLinearVelocity().x(),
                        b->rigid->getLinearVelocity().y(), b->rigid->getLinearVelocity().z(),
                        b->rigid->getAngularVelocity().x(), b->rigid->getAngularVelocity().y(),
                        b->rigid->getAngularVelocity().z()};
    mix(values, sizeof values);
  }
  return h;
}

// ---------------------------------------------------------------------------------------------
// Queries
// ---------------------------------------------------------------------------------------------
bool PhysicsWorld::PassesQuery(const ColliderProxy* c, const QueryFilter& f) const {
  if (!c || !c->inWorld) return false;
  if (c->isTrigger && !f.hitTriggers) return false;
  // Asks for the live layer, not the copy the broadphase uses, so a change of layer shows in
  // queries before the next sync.
  return (static_cast<uint32_t>(f.layerMask) & (1u << c->Layer())) != 0;
}

namespace {

// Cheap per-object test before any narrow phase: whole bodies by their parts' layer bits.
bool CoarsePass(const btCollisionObject* o, const QueryFilter& f) {
  uint32_t mask = static_cast<uint32_t>(f.layerMask);
  if (o->getUserIndex() == kBodyObject) {
    // The parts' live layers (a body has few), so a layer change shows in the next query.
    for (const ColliderProxy* part : static_cast<const BodyProxy*>(o->getUserPointer())->solids)
      if (mask & (1u << part->Layer())) return true;
    return false;
  }
  if (o->getUserIndex() == kColliderObject) {
    auto* c = static_cast<const ColliderProxy*>(o->getUserPointer());
    if (c->isTrigger && !f.hitTriggers) return false;
    return (mask & (1u << c->Layer())) != 0;
  }
  return false;
}

// Cuts the length to what the world can hold: the way to the farthest corner of the broadphase's
// box, plus 1. With that corner 80 away an infinite ray becomes 81 long, and hit fractions keep
// their precision.
float QueryLength(const btDbvtBroadphase& bp, Vector3 origin, float maxDistance) {
  btVector3 mn, mx;
  bp.getBroadphaseAabb(mn, mx);
  float reach = 0.0f;
  for (int i = 0; i < 8; ++i) {
    // The three low bits of i choose between the low and the high side of each axis: 5 is high x,
    // low y, high z.
    btVector3 corner((i & 1) ? mx.x() : mn.x(), (i & 2) ? mx.y() : mn.y(), (i & 4) ? mx.z() : mn.z());
    reach = std::max(reach, (FromBt(corner) - origin).magnitude());
  }
  return std::min({maxDistance, reach + 1.0f, kMaxQueryLength});
}

struct Collector {
  bool all = false;
  HitRecord best;
  bool hasBest = false;
  std::vector<HitRecord>* hits = nullptr;  // empty at the start; one record per collider
  void Add(const HitRecord& h) {
    if (!all) {
      // For a single cast the nearest hit stays; at an equal distance the earlier one does.
      if (!hasBest || h.distance < best.distance) best = h;
      hasBest = true;
      return;
    }
    // A query meets few colliders: a walk over them costs less than a map made per query.
    auto known = std::find_if(hits->begin(), hits->end(), [&h](const HitRecord& r) { return r.collider == h.collider; });
    if (known == hits->end()) hits->push_back(h);
    else if (h.distance < known->distance) *known = h;
  }
};

void SortHits(std::vector<HitRecord>& hits) {
  std::sort(hits.begin(), hits.end(), [](const HitRecord& a, const HitRecord& b) {
    if (a.distance != b.distance) return a.distance < b.distance;
    // Hits at the same distance are ordered by collider id, so the result does not hang on the
    // order in which the tree was walked.
    return a.collider->id < b.collider->id;
  });
}

std::unique_ptr<btConvexShape> MakeQueryShape(const QueryShape& s) {
  switch (s.kind) {
    case QueryShape::Sphere: return std::make_unique<btSphereShape>(std::max(1e-4f, s.radius));
    // Bullet wants the full distance between the cap centres, twice the half height. The capsule
    // stands along Y, and the query's rotation turns it.
    case QueryShape::Capsule: return std::make_unique<btCapsuleShape>(std::max(1e-4f, s.radius), std::max(0.0f, 2.0f * s.halfHeight));
    case QueryShape::Box: {
      auto box = std::make_unique<btBoxShape>(ToBt(Vector3::Max(Abs(s.halfExtents), {1e-4f, 1e-4f, 1e-4f})));
      box->setMargin(kQueryBoxMargin);
      return box;
    }
  }
  return nullptr;
}

// The collider a narrow-phase hit belongs to, or none when the query's filter rejects it
// (removed from the world, a trigger the query skips, a layer outside the mask).
ColliderProxy* FilteredPart(const PhysicsWorld& world, const QueryFilter& filter, const btCollisionObject* o,
                            int index) {
  // On a body the index names the child that was hit. On a collider's own object it is a triangle
  // number and means nothing here, so -1 is passed.
  ColliderProxy* c = world.PartOf(o, o->getUserIndex() == kBodyObject ? index : -1);
  if (!c || !c->inWorld || (c->isTrigger && !filter.hitTriggers) ||
      !(static_cast<uint32_t>(filter.layerMask) & (1u << c->Layer())))
    return nullptr;
  return c;
}

bool ValidShape(const QueryShape& s) {
  return Finite(s.center) && Finite(s.rotation) && std::isfinite(s.radius) && std::isfinite(s.halfHeight) && Finite(s.halfExtents);
}

}  // namespace

namespace {

struct RayCallback : btCollisionWorld::RayResultCallback {
  const PhysicsWorld* world;
  const QueryFilter* filter;
  Collector* out;
  btVector3 from, to;
  float length;
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    return CoarsePass(static_cast<btCollisionObject*>(proxy->m_clientObject), *filter);
  }
  btScalar addSingleResult(btCollisionWorld::LocalRayResult& r, bool normalInWorldSpace) override {
    int index = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
    const btCollisionObject* o = r.m_collisionObject;
    ColliderProxy* c = FilteredPart(*world, *filter, o, index);
    // Returning the present fraction leaves the ray as long as it was, so a rejected part does not
    // hide what lies behind it.
    if (!c) return m_closestHitFraction;
    if (r.m_hitFraction <= 0.0f) return m_closestHitFraction;  // the ray starts inside
    btVector3 normal = normalInWorldSpace ? r.m_hitNormalLocal : o->getWorldTransform().getBasis() * r.m_hitNormalLocal;
    HitRecord h;
    h.collider = c;
    h.point = FromBt(from.lerp(to, r.m_hitFraction));
    h.normal = FromBt(normal).normalized();
    h.distance = r.m_hitFraction * length;
    // For a body the same field holds the child's index, so it is reported as a triangle only for
    // colliders with an object of their own.
    h.triangleIndex = o->getUserIndex() == kColliderObject ? index : -1;
    out->Add(h);
    m_collisionObject = o;
    // A single cast shortens the ray to the hit, so later objects have to be nearer to count. When
    // all hits are wanted the fraction stays, and what lies further back is found as well.
    if (!out->all) m_closestHitFraction = r.m_hitFraction;
    return m_closestHitFraction;
  }
};

struct SweepCallback : btCollisionWorld::ConvexResultCallback {
  SweepCallback(const PhysicsWorld* world, const QueryFilter* filter, Collector* out, Vector3 direction, float length)
      : world(world), filter(filter), out(out), direction(direction), length(length) {}
  const PhysicsWorld* world;
  const QueryFilter* filter;
  Collector* out;
  Vector3 direction;
  float length;
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    return CoarsePass(static_cast<btCollisionObject*>(proxy->m_clientObject), *filter);
  }
  btScalar addSingleResult(btCollisionWorld::LocalConvexResult& r, bool normalInWorldSpace) override {
    int index = r.m_localShapeInfo ? r.m_localShapeInfo->m_triangleIndex : -1;
    const btCollisionObject* o = r.m_hitCollisionObject;
    ColliderProxy* c = FilteredPart(*world, *filter, o, index);
    if (!c) return m_closestHitFraction;
    HitRecord h;
    h.collider = c;
    h.triangleIndex = o->getUserIndex() == kColliderObject ? index : -1;
    if (r.m_hitFraction <= 0.0f) {
      // Overlapping at the start: single casts pass through it, all-hit casts report it.
      if (!out->all) return m_closestHitFraction;
      h.distance = 0.0f;
      h.point = Vector3::zero();
      h.normal = -direction;
      out->Add(h);
      return m_closestHitFraction;
    }
    btVector3 normal = normalInWorldSpace ? r.m_hitNormalLocal : o->getWorldTransform().getBasis() * r.m_hitNormalLocal;
    // In spite of the field's name Bullet gives this point in world space.
    h.point = FromBt(r.m_hitPointLocal);
    h.normal = FromBt(normal).normalized();
    h.distance = r.m_hitFraction * length;
    out->Add(h);
    if (!out->all) m_closestHitFraction = r.m_hitFraction;
    return m_closestHitFraction;
  }
};

}  // namespace

namespace {

// Collects the objects of the leaves a query's box or ray meets that pass the filter's coarse
// test, from the broadphase or from its tree of solid objects.
struct CandidateCollector : btBroadphaseRayCallback, btDbvt::ICollide {
  const QueryFilter* filter = nullptr;
  std::vector<const btCollisionObject*>* out = nullptr;
  bool process(const btBroadphaseProxy* proxy) override {
    const auto* o = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    if (CoarsePass(o, *filter)) out->push_back(o);
    return true;
  }
  void Process(const btDbvtNode* leaf) override { process(static_cast<const btBroadphaseProxy*>(leaf->data)); }
};

}  // namespace

// The objects whose boxes the segment from `from` to `to` meets when the boxes are grown by
// `reach`, which is half the size of the swept shape and zero for a ray. It goes by boxes and the
// coarse filter alone, so the caller still runs the narrow phase.
void PhysicsWorld::CastCandidates(const btVector3& from, const btVector3& to, const btVector3& reach, const QueryFilter& f,
                                  std::vector<const btCollisionObject*>& out) const {
  out.clear();
  CandidateCollector cb;
  cb.filter = &f;
  cb.out = &out;
  btVector3 ray = to - from;
  btVector3 unit = ray.length2() > 0 ? ray.normalized() : btVector3(1, 0, 0);
  for (int i = 0; i < 3; ++i) {
    // The tree test divides by the direction on each axis. An axis the ray does not move along
    // gets a very large number instead of a division by zero.
    cb.m_rayDirectionInverse[i] = unit[i] == btScalar(0.0) ? btScalar(BT_LARGE_FLOAT) : btScalar(1.0) / unit[i];
    cb.m_signs[i] = cb.m_rayDirectionInverse[i] < 0.0;
  }
  cb.m_lambda_max = unit.dot(ray);
  // The tree of solids holds no triggers, so it can answer only for queries that skip them.
  if (f.hitTriggers) {
    impl_->broadphase.rayTest(from, to, cb, -reach, reach);
    return;
  }
  const btDbvt& solids = impl_->broadphase.solids();
  if (!solids.m_root) return;
  // Static so that its memory is reused from query to query. Like the other static buffers of the
  // queries it is shared, so queries must not run on two threads at once.
  static btAlignedObjectArray<const btDbvtNode*> stack;
  solids.rayTestInternal(solids.m_root, from, to, cb.m_rayDirectionInverse, cb.m_signs, cb.m_lambda_max, -reach, reach, stack, cb);
}

void PhysicsWorld::BoxCandidates(const btVector3& min, const btVector3& max, const QueryFilter& f,
                                 std::vector<const btCollisionObject*>& out) const {
  out.clear();
  CandidateCollector cb;
  cb.filter = &f;
  cb.out = &out;
  if (f.hitTriggers) {
    impl_->broadphase.aabbTest(min, max, cb);
    return;
  }
  const btDbvt& solids = impl_->broadphase.solids();
  // A tree without leaves has no root, and the walk must not be started on null.
  if (solids.m_root) solids.collideTV(solids.m_root, btDbvtVolume::FromMM(min, max), cb);
}

namespace {

struct OverlapCallback : btCollisionWorld::ContactResultCallback {
  const PhysicsWorld* world;
  const QueryFilter* filter;
  const btCollisionObject* query;
  std::vector<ColliderProxy*>* out;
  bool stopAtFirst = false;
  bool found = false;
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    if (stopAtFirst && found) return false;
    return CoarsePass(static_cast<btCollisionObject*>(proxy->m_clientObject), *filter);
  }
  btScalar addSingleResult(btManifoldPoint& cp, const btCollisionObjectWrapper* w0, int, int index0,
                           const btCollisionObjectWrapper* w1, int, int index1) override {
    // Contacts with a gap come in as well; only touching or overlapping counts here.
    if (cp.getDistance() > 0.0f) return 0;
    // Bullet may exchange the two objects for its algorithm, so the query's side is found by
    // comparing pointers.
    bool queryFirst = w0->getCollisionObject() == query;
    const btCollisionObject* o = queryFirst ? w1->getCollisionObject() : w0->getCollisionObject();
    int index = queryFirst ? index1 : index0;
    ColliderProxy* c = FilteredPart(*world, *filter, o, index);
    if (!c) return 0;
    found = true;
    // One collider can give several contact points but is listed once. Check passes no list and
    // only asks for `found`.
    if (out && std::find(out->begin(), out->end(), c) == out->end()) out->push_back(c);
    return 0;
  }
};

// Bullet's narrow phase against each candidate, as Bullet's own world queries run it.
void CastRay(const PhysicsWorld& world, RayCallback& cb) {
  static std::vector<const btCollisionObject*> candidates;
  world.CastCandidates(cb.from, cb.to, btVector3(0, 0, 0), *cb.filter, candidates);
  btTransform start(btQuaternion::getIdentity(), cb.from), end(btQuaternion::getIdentity(), cb.to);
  for (const btCollisionObject* o : candidates) {
    // Nothing can be nearer than a hit at the very start, so the remaining candidates are spared.
    if (cb.m_closestHitFraction == btScalar(0.0)) break;
    btCollisionWorld::rayTestSingle(start, end, const_cast<btCollisionObject*>(o), o->getCollisionShape(), o->getWorldTransform(), cb);
  }
}

void CastShape(const PhysicsWorld& world, const btConvexShape& shape, const btTransform& from, const btTransform& to,
               SweepCallback& cb) {
  btVector3 min, max;
  // The box of the turned shape at the origin. Its largest extent to either side, per axis, is the
  // reach by which CastCandidates has to grow the objects' boxes.
  shape.getAabb(btTransform(from.getBasis(), btVector3(0, 0, 0)), min, max);
  static std::vector<const btCollisionObject*> candidates;
  btVector3 reach = max.absolute();
  reach.setMax(min.absolute());
  world.CastCandidates(from.getOrigin(), to.getOrigin(), reach, *cb.filter, candidates);
  for (const btCollisionObject* o : candidates) {
    if (cb.m_closestHitFraction == btScalar(0.0)) break;
    btCollisionWorld::objectQuerySingle(&shape, from, to, const_cast<btCollisionObject*>(o), o->getCollisionShape(),
                                        o->getWorldTransform(), cb, 0.0f);
  }
}

void OverlapObject(const PhysicsWorld& world, btCollisionWorld& bullet, btCollisionObject& query, OverlapCallback& cb) {
  btVector3 min, max;
  query.getCollisionShape()->getAabb(query.getWorldTransform(), min, max);
  static std::vector<const btCollisionObject*> candidates;
  world.BoxCandidates(min, max, *cb.filter, candidates);
  for (const btCollisionObject* o : candidates) {
    // For Check one touch is enough.
    if (cb.stopAtFirst && cb.found) break;
    bullet.contactPairTest(&query, const_cast<btCollisionObject*>(o), cb);
  }
}

}  // namespace

bool PhysicsWorld::Raycast(Vector3 origin, Vector3 direction, float maxDistance, const QueryFilter& f, HitRecord& hit) const {
  // Written as !(x > 0) so that a NaN distance is refused too. Infinity passes and is cut down by
  // QueryLength.
  if (!Finite(origin) || !Finite(direction) || !(maxDistance > 0.0f) || direction.sqrMagnitude() < 1e-12f) return false;
  float length = QueryLength(impl_->broadphase, origin, maxDistance);
  Collector out;
  RayCallback cb;
  cb.world = this;
  cb.filter = &f;
  cb.out = &out;
  cb.from = ToBt(origin);
  cb.to = ToBt(origin + direction * length);
  cb.length = length;
  // Triangles are hit from their front side only, and convex shapes are tested with the GJK ray
  // cast.
  cb.m_flags = btTriangleRaycastCallback::kF_FilterBackfaces | btTriangleRaycastCallback::kF_UseGjkConvexCastRaytest;
  CastRay(*this, cb);
  if (!out.hasBest || out.best.distance > maxDistance) return false;
  hit = out.best;
  return true;
}

// Casts against one collider as if it lay at `pose`, on a temporary object that is not in the
// world. The object carries the collider's pointer and tag, because the callback finds the
// collider through them. That callback also asks for `inWorld`, so a collider outside the world is
// not hit.
bool PhysicsWorld::RaycastOne(const ColliderProxy* c, const Pose& pose, Vector3 origin, Vector3 direction, float maxDistance,
                              HitRecord& hit) const {
  if (!Finite(origin) || !Finite(direction) || !(maxDistance > 0.0f) || direction.sqrMagnitude() < 1e-12f) return false;
  Vector3 dir = direction.normalized();
  // There is no broadphase walk here and so no world box to shorten by; only the fixed cap
  // applies.
  float length = std::min(maxDistance, kMaxQueryLength);
  btCollisionObject probe;
  probe.setCollisionShape(c->shape->shape.get());
  probe.setWorldTransform(ToBt(pose) * c->shape->offset);
  probe.setUserPointer(const_cast<ColliderProxy*>(c));
  probe.setUserIndex(kColliderObject);
  QueryFilter all;
  Collector out;
  RayCallback cb;
  cb.world = this;
  cb.filter = &all;
  cb.out = &out;
  cb.from = ToBt(origin);
  cb.to = ToBt(origin + dir * length);
  cb.length = length;
  cb.m_flags = btTriangleRaycastCallback::kF_FilterBackfaces | btTriangleRaycastCallback::kF_UseGjkConvexCastRaytest;
  btTransform from(btQuaternion::getIdentity(), cb.from), to(btQuaternion::getIdentity(), cb.to);
  btCollisionWorld::rayTestSingle(from, to, &probe, probe.getCollisionShape(), probe.getWorldTransform(), cb);
  if (!out.hasBest) return false;
  hit = out.best;
  return true;
}

void PhysicsWorld::RaycastAll(Vector3 origin, Vector3 direction, float maxDistance, const QueryFilter& f,
                              std::vector<HitRecord>& hits) const {
  hits.clear();
  if (!Finite(origin) || !Finite(direction) || !(maxDistance > 0.0f) || direction.sqrMagnitude() < 1e-12f) return;
  float length = QueryLength(impl_->broadphase, origin, maxDistance);
  Collector out;
  out.all = true;
  // The caller's vector is the collector's store. It has to be empty at this point, since the
  // collector looks in it for records of the same collider.
  out.hits = &hits;
  RayCallback cb;
  cb.world = this;
  cb.filter = &f;
  cb.out = &out;
  cb.from = ToBt(origin);
  cb.to = ToBt(origin + direction * length);
  cb.length = length;
  cb.m_flags = btTriangleRaycastCallback::kF_FilterBackfaces | btTriangleRaycastCallback::kF_UseGjkConvexCastRaytest;
  CastRay(*this, cb);
  hits.erase(std::remove_if(hits.begin(), hits.end(), [&](const HitRecord& h) { return h.distance > maxDistance; }), hits.end());
  SortHits(hits);
}

// Sweeps a ball with the project's own test against boxes, spheres and capsules, and with Bullet
// against objects that have any other part. The list is unsorted and may name a collider more than
// once; Sweep and SweepAll pass it through a Collector that keeps the nearest record of each.
void PhysicsWorld::SphereSweep(const QueryShape& s, Vector3 direction, float length, const QueryFilter& f,
                               bool reportStartOverlaps, std::vector<HitRecord>& hits) const {
  hits.clear();
  float radius = std::max(1e-4f, s.radius);
  btVector3 from = ToBt(s.center), to = ToBt(s.center + direction * length);
  static std::vector<const btCollisionObject*> candidates;
  CastCandidates(from, to, btVector3(radius, radius, radius), f, candidates);

  Volume ball;
  ball.kind = Volume::Sphere;
  ball.center = s.center;
  ball.radius = radius;
  static std::vector<TriggerPart> parts;
  std::unique_ptr<btConvexShape> bulletShape;  // made only for objects of other shapes
  for (const btCollisionObject* o : candidates) {
    if (PrimitiveParts(o, parts)) {
      for (const TriggerPart& part : parts) {
        if (!PassesQuery(part.collider, f)) continue;
        HitRecord h;
        h.collider = part.collider;
        // An overlap at the start is settled first, as a sweep from inside has no proper entry
        // point. It is reported with distance 0 and a normal against the direction, or left out
        // when the caller wants only what lies ahead.
        if (Overlaps(ball, part.volume)) {
          if (!reportStartOverlaps) continue;
          h.distance = 0.0f;
          h.point = Vector3::zero();
          h.normal = -direction;
          hits.push_back(h);
          continue;
        }
        SweepContact contact;
        if (!SweepSphere(part.volume, s.center, radius, direction, length, contact)) continue;
        h.distance = contact.distance;
        h.point = contact.point;
        h.normal = contact.normal;
        hits.push_back(h);
      }
      continue;
    }
    // Meshes and hulls: Bullet's own sweep and overlap test, for this object alone.
    if (!bulletShape) bulletShape = MakeQueryShape(s);
    std::vector<HitRecord> found;
    Collector out;
    out.all = true;
    out.hits = &found;
    SweepCallback sweep(this, &f, &out, direction, length);
    btTransform start(btQuaternion::getIdentity(), from), end(btQuaternion::getIdentity(), to);
    btCollisionWorld::objectQuerySingle(bulletShape.get(), start, end, const_cast<btCollisionObject*>(o), o->getCollisionShape(),
                                        o->getWorldTransform(), sweep, 0.0f);
    for (HitRecord& h : found)
      if (h.distance > 0.0f || reportStartOverlaps) hits.push_back(h);
    // Bullet's sweep can pass over a shape it already overlaps at the start, so an overlap test at
    // the starting point adds those colliders.
    if (reportStartOverlaps) {
      std::vector<ColliderProxy*> overlapping;
      btCollisionObject query;
      query.setCollisionShape(bulletShape.get());
      query.setWorldTransform(start);
      OverlapCallback overlap;
      overlap.world = this;
      overlap.filter = &f;
      overlap.query = &query;
      overlap.out = &overlapping;
      const_cast<DynamicsWorld&>(impl_->world).contactPairTest(&query, const_cast<btCollisionObject*>(o), overlap);
      for (ColliderProxy* c : overlapping) {
        HitRecord h;
        h.collider = c;
        h.normal = -direction;
        hits.push_back(h);
      }
    }
  }
}

bool PhysicsWorld::Sweep(const QueryShape& s, Vector3 direction, float maxDistance, const QueryFilter& f, HitRecord& hit) const {
  if (!ValidShape(s) || !Finite(direction) || !(maxDistance > 0.0f) || direction.sqrMagnitude() < 1e-12f) return false;
  float length = QueryLength(impl_->broadphase, s.center, maxDistance);
  Collector out;
  if (s.kind == QueryShape::Sphere) {
    static std::vector<HitRecord> found;
    // False leaves start overlaps out, so a ball that already touches something finds the next
    // thing on its way.
    SphereSweep(s, direction, length, f, false, found);
    for (const HitRecord& h : found) out.Add(h);
    if (!out.hasBest || out.best.distance > maxDistance) return false;
    hit = out.best;
    return true;
  }
  auto shape = MakeQueryShape(s);
  SweepCallback cb(this, &f, &out, direction, length);
  btQuaternion rot = ToBt(s.rotation);
  // The same rotation at both ends, so the shape slides along without turning.
  btTransform from(rot, ToBt(s.center)), to(rot, ToBt(s.center + direction * length));
  CastShape(*this, *shape, from, to, cb);
  if (!out.hasBest || out.best.distance > maxDistance) return false;
  hit = out.best;
  return true;
}

void PhysicsWorld::SweepAll(const QueryShape& s, Vector3 direction, float maxDistance, const QueryFilter& f,
                            std::vector<HitRecord>& hits) const {
  hits.clear();
  if (!ValidShape(s) || !Finite(direction) || !(maxDistance > 0.0f) || direction.sqrMagnitude() < 1e-12f) return;
  float length = QueryLength(impl_->broadphase, s.center, maxDistance);
  Collector out;
  out.all = true;
  out.hits = &hits;
  if (s.kind == QueryShape::Sphere) {
    static std::vector<HitRecord> found;
    SphereSweep(s, direction, length, f, true, found);
    for (const HitRecord& h : found) out.Add(h);
    hits.erase(std::remove_if(hits.begin(), hits.end(), [&](const HitRecord& h) { return h.distance > maxDistance; }), hits.end());
    SortHits(hits);
    return;
  }
  auto shape = MakeQueryShape(s);
  SweepCallback cb(this, &f, &out, direction, length);
  btQuaternion rot = ToBt(s.rotation);
  btTransform from(rot, ToBt(s.center)), to(rot, ToBt(s.center + direction * length));
  CastShape(*this, *shape, from, to, cb);
  // Bullet reports a start overlap only when the sweep moves into it; an overlap test at the
  // start finds the rest.
  std::vector<ColliderProxy*> overlapping;
  Overlap(s, f, overlapping);
  for (ColliderProxy* c : overlapping) {
    HitRecord h;
    h.collider = c;
    h.normal = -direction;
    // The collector merges these with the sweep's own hits, so a collider found both ways still
    // has one record.
    out.Add(h);
  }
  hits.erase(std::remove_if(hits.begin(), hits.end(), [&](const HitRecord& h) { return h.distance > maxDistance; }), hits.end());
  SortHits(hits);
}

void PhysicsWorld::Overlap(const QueryShape& s, const QueryFilter& f, std::vector<ColliderProxy*>& out) const {
  out.clear();
  if (!ValidShape(s)) return;
  auto shape = MakeQueryShape(s);
  // A temporary object without a tag and outside the world; it serves only to hand the shape and
  // its placement to Bullet.
  btCollisionObject query;
  query.setCollisionShape(shape.get());
  query.setWorldTransform(btTransform(ToBt(s.rotation), ToBt(s.center)));
  OverlapCallback cb;
  cb.world = this;
  cb.filter = &f;
  cb.query = &query;
  cb.out = &out;
  OverlapObject(*this, impl_->world, query, cb);
  // Candidates come in the tree's order, which changes as things move, so the colliders are sorted
  // by id.
  std::sort(out.begin(), out.end(), [](auto* a, auto* b) { return a->id < b->id; });
}

// The same test as Overlap, but it collects nothing and stops at the first collider that passes
// the filter. A shape with a non-finite value finds nothing.
bool PhysicsWorld::Check(const QueryShape& s, const QueryFilter& f) const {
  if (!ValidShape(s)) return false;
  auto shape = MakeQueryShape(s);
  btCollisionObject query;
  query.setCollisionShape(shape.get());
  query.setWorldTransform(btTransform(ToBt(s.rotation), ToBt(s.center)));
  OverlapCallback cb;
  cb.world = this;
  cb.filter = &f;
  cb.query = &query;
  cb.out = nullptr;
  cb.stopAtFirst = true;
  OverlapObject(*this, impl_->world, query, cb);
  return cb.found;
}

}  // namespace engine::physics_detail
