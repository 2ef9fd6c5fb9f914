#pragma once
// PhysicsWorld: the Bullet side of the physics module. It owns the discrete dynamics world and
// every Bullet object; each Collider, Rigidbody and joint component owns one proxy here and
// pushes its designer state into it. The components never touch Bullet themselves.
//
// One fixed step (Step):
//   1. Flush: rebuild bodies whose colliders or mass settings changed, (re)build joints.
//   2. Pre-step: pending forces become velocity changes, kinematic targets and MovePosition
//      are applied, spring joints push, trigger volumes riding on bodies follow them.
//   3. One Bullet step of exactly dt (no sub-stepping, no accumulator).
//   4. Post-step: velocity clamps and locks, broken joints, then contacts and trigger overlaps
//      are gathered into pair events (enter/stay/exit) that the caller delivers afterwards.
//
// Pair rules: colliders of one body never meet; solid pairs need a non-kinematic body on one
// side; trigger pairs need a body (of any kind) on one side; the layer matrix, ignored pairs and
// detectCollisions apply to both. A disabled or destroyed collider drops its pairs silently.
// The layer matrix and the one-body rule sit in the broadphase filter, so pairs they refuse are
// never made; a change of layer or matrix refilters the objects concerned and wakes them.
//
// Sleep: static colliders sleep from the start, so a resting body costs nothing until it
// wakes. Whatever changes a sleeping body's collisions wakes it: its shape, scale or layer, the
// matrix, ignored pairs, and a collider beside it moved, reshaped, relayered or removed (bodies
// at its old and its new place). Bodies touching a woken body wake with it (Bullet's islands).
// Main thread only.
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/math/bounds.h"
#include "engine/math/quaternion.h"
#include "engine/math/vector3.h"
#include "engine/physics/physic_material.h"
#include "engine/physics/physics_types.h"
#include "engine/physics/trigger_overlap.h"

class btCollisionShape;
class btCollisionObject;
class btRigidBody;
class btCompoundShape;
class btTypedConstraint;
class btBroadphasePair;
class btVector3;
class btTransform;
class btCollisionDispatcher;
struct btDispatcherInfo;

namespace engine {

class Collider;
class Rigidbody;
class Joint;
class SceneObject;

namespace physics_detail {

struct Pose {
  Vector3 position;
  Quaternion rotation;
};

enum class ShapeKind : uint8_t { Box, Sphere, Capsule, Mesh };

struct MeshData {
  std::vector<Vector3> vertices;
  std::vector<int> triangles;  // three vertex indices per triangle
};

// A collider's geometry in its object's local space, before the object's scale.
struct ShapeDesc {
  ShapeKind kind = ShapeKind::Box;
  Vector3 center;
  Vector3 size{1.0f, 1.0f, 1.0f};  // box
  float radius = 0.5f;             // sphere, capsule
  float height = 2.0f;             // capsule, end to end
  int direction = 1;               // capsule axis: 0 x, 1 y, 2 z
  bool convex = false;             // mesh: hull instead of triangles
  std::shared_ptr<const MeshData> mesh;
};

struct BodyProxy;
struct JointProxy;
struct BulletShape;  // built geometry (physics_world.cpp)

struct ColliderProxy;

// The solid parts of a collision object as trigger pairs see them, worked out once per step:
// its own shape, or each child of a body's compound. `primitive`: all of them are boxes,
// spheres or capsules (other pairs go to Bullet).
struct TriggerPart {
  ColliderProxy* collider = nullptr;
  Volume volume;
  float boundingRadius = 0.0f;  // volume.BoundingRadius(), worked out with the volume
};
struct TriggerParts {
  uint64_t step = ~0ull;
  bool primitive = false;
  std::vector<TriggerPart> parts;
};

struct ColliderProxy {
  uint32_t id = 0;  // creation order, never reused: the stable sort key of events and results
  Collider* owner = nullptr;
  const SceneObject* sceneObject = nullptr;  // its layer is read live by queries and pair filters

  // Designer state, pushed by the component.
  int layer = 0;
  bool isTrigger = false;
  std::shared_ptr<PhysicMaterial> material;  // none: PhysicMaterial::Default()

  // World state (read-only outside the world).
  bool inWorld = false;
  BodyProxy* body = nullptr;   // attached rigidbody
  Pose pose;                   // world pose of the collider's object
  Pose localPose;              // relative to the body frame, when attached
  // localPose as Bullet's transform, made when first needed after localPose changes: trigger
  // volumes riding on bodies are placed from it twice a step.
  std::unique_ptr<btTransform> localFrame;
  bool localFrameKnown = false;
  Vector3 scale{1.0f, 1.0f, 1.0f};
  ShapeDesc desc;
  std::unique_ptr<BulletShape> shape;
  std::unique_ptr<btCollisionObject> object;  // own object: static colliders and body triggers
  int childIndex = -1;  // solid body parts: index among the body's solids (its compound's child)
  int ignoreCount = 0;                        // IgnoreCollision pairs naming this collider
  TriggerParts triggerParts;                  // own objects only

  ColliderProxy();
  ~ColliderProxy();
  const PhysicMaterial& Material() const { return material ? *material : PhysicMaterial::Default(); }
  int Layer() const;
  bool attached() const { return body != nullptr; }
};

struct BodyProxy {
  uint32_t id = 0;
  Rigidbody* owner = nullptr;

  // Designer state. Setters live on PhysicsWorld so Bullet follows at once.
  float mass = 1.0f;
  float drag = 0.0f;
  float angularDrag = 0.05f;
  bool useGravity = true;
  bool isKinematic = false;
  bool detectCollisions = true;
  RigidbodyConstraints constraints = RigidbodyConstraints::None;
  float maxAngularVelocity = 7.0f;
  float maxDepenetrationVelocity = 1e32f;
  CollisionDetectionMode collisionDetectionMode = CollisionDetectionMode::Discrete;
  bool autoCenterOfMass = true;
  Vector3 centerOfMass;  // in the body frame (the object's position and rotation, no scale)
  Vector3 builtCenterOfMass;  // the one the Bullet body was built with
  float sleepThreshold = 0.005f;

  // World state.
  bool inWorld = false;
  bool needsRebuild = true;
  std::unique_ptr<btRigidBody> rigid;
  // Only for several solids or one set off from the centre of mass; a single part in place is
  // the body's shape itself.
  std::unique_ptr<btCompoundShape> compound;
  std::unique_ptr<btCollisionShape> placeholder;  // stands in when no solid collider exists
  std::vector<ColliderProxy*> solids;             // compound children, in child order
  std::vector<ColliderProxy*> triggers;
  std::vector<JointProxy*> joints;
  int uniformLayer = -1;  // the layer of every solid part, or -1 when mixed (per-part filtering)
  uint32_t solidLayerBits = 0;
  Vector3 inertia{1.0f, 1.0f, 1.0f};  // diagonal, in the body frame

  // Pending until the next step, by force mode (torques in world space).
  Vector3 pendingForce, pendingAcceleration, pendingImpulse, pendingVelocityChange;
  Vector3 pendingTorque, pendingAngularAcceleration, pendingTorqueImpulse, pendingAngularVelocityChange;
  bool hasMovePosition = false;
  bool hasMoveRotation = false;
  Vector3 movePosition;
  Quaternion moveRotation;
  Vector3 preStepVelocity;  // linear velocity entering the last step (relative velocities)
  bool moved = true;         // the pose may differ from the one last written back (the system clears it)
  bool aabbFresh = false;    // the broadphase box is already where the coming step needs it
  TriggerParts triggerParts;

  BodyProxy();
  ~BodyProxy();
};

enum class JointKind : uint8_t { Fixed, Hinge, Spring };

struct JointProxy {
  uint32_t id = 0;
  Joint* owner = nullptr;
  JointKind kind = JointKind::Fixed;
  BodyProxy* body = nullptr;
  BodyProxy* connected = nullptr;  // none: the world

  // Captured when the joint is first built (anchors in each body frame; the reference rotation
  // makes the hinge angle 0 at that moment).
  bool captured = false;
  Vector3 anchor;             // in the body frame
  Vector3 axis{1, 0, 0};      // in the body frame
  Vector3 connectedAnchor;    // in the connected body's frame, or world
  bool autoConfigureConnectedAnchor = true;
  Quaternion relativeRotation;  // connected frame relative to body frame at capture
  bool enableCollision = false;
  float breakForce = 1e32f;
  float breakTorque = 1e32f;
  bool broken = false;

  // Hinge.
  bool useMotor = false;
  float motorTargetVelocity = 0.0f;  // degrees per second
  float motorForce = 0.0f;
  bool motorFreeSpin = false;
  bool useLimits = false;
  float limitMin = 0.0f, limitMax = 0.0f;  // degrees
  float limitBounciness = 0.0f;
  bool useSpring = false;
  float hingeSpring = 0.0f, hingeDamper = 0.0f, hingeTargetPosition = 0.0f;

  // Spring joint.
  float spring = 10.0f, damper = 0.2f, minDistance = 0.0f, maxDistance = 0.0f, tolerance = 0.025f;

  bool needsRebuild = true;
  bool inWorld = false;
  std::unique_ptr<btTypedConstraint> constraint;
  float lastForce = 0.0f;  // spring joint: last force magnitude

  JointProxy();
  ~JointProxy();
};

// One contact point of a solid pair as the world saw it, for collider `a` of the pair: the
// normal points from b towards a, the impulse is what the solver applied along it.
struct ContactData {
  Vector3 point;
  Vector3 normal;
  float impulse = 0.0f;
  float separation = 0.0f;
};

enum class PairPhase : uint8_t { Enter, Stay, Exit };

struct PairEvent {
  PairPhase phase = PairPhase::Enter;
  bool trigger = false;
  uint32_t a = 0, b = 0;   // collider ids, a < b
  Vector3 relativeVelocity;  // velocity of b's body minus a's, entering the step
  uint32_t firstContact = 0, contactCount = 0;  // range in PhysicsWorld::contacts()
};

struct QueryFilter {
  int layerMask = -1;
  bool hitTriggers = true;
};

struct HitRecord {
  ColliderProxy* collider = nullptr;
  Vector3 point;
  Vector3 normal;
  float distance = 0.0f;
  int triangleIndex = -1;
};

// A query volume in world space. Capsule: the two end-sphere centres are center ± up*halfHeight
// in the rotated frame (up = the rotation's y axis).
struct QueryShape {
  enum Kind : uint8_t { Sphere, Capsule, Box } kind = Sphere;
  Vector3 center;
  Quaternion rotation;
  float radius = 0.5f;
  float halfHeight = 0.0f;
  Vector3 halfExtents{0.5f, 0.5f, 0.5f};
};

class PhysicsWorld {
 public:
  PhysicsWorld();
  ~PhysicsWorld();
  PhysicsWorld(const PhysicsWorld&) = delete;
  PhysicsWorld& operator=(const PhysicsWorld&) = delete;

  // ---- settings ----
  Vector3 gravity() const { return gravity_; }
  void gravity(Vector3 g);
  void IgnoreLayerCollision(int layerA, int layerB, bool ignore);
  bool GetIgnoreLayerCollision(int layerA, int layerB) const;
  // Bit i of the result: layer `layer` collides with layer i.
  uint32_t LayerCollisionMask(int layer) const;
  void IgnoreCollision(ColliderProxy* a, ColliderProxy* b, bool ignore);
  bool GetIgnoreCollision(const ColliderProxy* a, const ColliderProxy* b) const;
  // Contact offset: solid pairs closer than this count as touching.
  float contactOffset = 0.01f;
  // Relative speed below which contacts do not bounce.
  float bounceThreshold = 2.0f;
  int solverIterations = 10;

  // ---- colliders ----
  ColliderProxy* CreateCollider(Collider* owner);
  void DestroyCollider(ColliderProxy* c);
  // Builds the geometry for the shape at the object's lossy scale (rebuilding its body).
  void SetShape(ColliderProxy* c, const ShapeDesc& desc, Vector3 lossyScale);
  void SetTrigger(ColliderProxy* c, bool isTrigger);
  // Re-reads the collider's layer (bodies keep a summary of their parts' layers).
  void RefreshLayer(ColliderProxy* c);
  // Puts the collider in the world (or moves it) at `pose`; `body` is the attached rigidbody
  // (none: static) and `localPose` the pose relative to the body frame. Changes of attachment
  // rebuild the body(s); a static collider's move updates its broadphase entry.
  void Place(ColliderProxy* c, BodyProxy* body, const Pose& pose, const Pose& localPose);
  void Remove(ColliderProxy* c);
  ColliderProxy* FindCollider(uint32_t id) const;
  // World-space AABB of the collider's geometry.
  Bounds ColliderBounds(const ColliderProxy* c) const;
  Bounds ColliderBoundsAt(const ColliderProxy* c, const Pose& pose) const;
  // Nearest point of the collider to `point` with the collider's object at `pose`; `point`
  // itself when inside (convex shapes). Triangle meshes answer the nearest surface point.
  Vector3 ClosestPoint(const ColliderProxy* c, const Pose& pose, Vector3 point) const;
  // Separation of two colliders placed at the given object poses: the direction to move `a`
  // and the distance to move it to end the overlap; false when they do not overlap.
  bool ComputePenetration(const ColliderProxy* a, const Pose& poseA, const ColliderProxy* b, const Pose& poseB,
                          Vector3& direction, float& distance) const;

  // ---- bodies ----
  BodyProxy* CreateBody(Rigidbody* owner);
  void DestroyBody(BodyProxy* b);  // detaches its colliders; the caller re-places them
  void AddBody(BodyProxy* b, const Pose& transformPose);
  void RemoveBody(BodyProxy* b);
  void SetMass(BodyProxy* b, float mass);
  void SetDrag(BodyProxy* b, float drag);
  void SetAngularDrag(BodyProxy* b, float drag);
  void SetUseGravity(BodyProxy* b, bool use);
  void SetKinematic(BodyProxy* b, bool kinematic);
  void SetDetectCollisions(BodyProxy* b, bool detect);
  void SetConstraints(BodyProxy* b, RigidbodyConstraints c);
  void SetCollisionDetectionMode(BodyProxy* b, CollisionDetectionMode mode);
  void SetCenterOfMass(BodyProxy* b, Vector3 local);
  void ResetCenterOfMass(BodyProxy* b);
  void SetMaxAngularVelocity(BodyProxy* b, float v);
  void SetMaxDepenetrationVelocity(BodyProxy* b, float v) { b->maxDepenetrationVelocity = v; }
  // Kinetic energy per unit mass below which the body may fall asleep (0: never sleeps).
  void SetSleepThreshold(BodyProxy* b, float threshold);

  // Pose of the body's object (the body frame), from the simulation.
  Pose BodyPose(const BodyProxy* b) const;
  // BodyPose(b).position, to the bit, without working out the rotation.
  Vector3 BodyPosition(const BodyProxy* b) const;
  // Moves the body there at once, keeping its velocity (transform writes, position setters).
  void TeleportBody(BodyProxy* b, const Pose& transformPose);
  void MovePosition(BodyProxy* b, Vector3 position);
  void MoveRotation(BodyProxy* b, Quaternion rotation);
  Vector3 WorldCenterOfMass(const BodyProxy* b) const;

  Vector3 Velocity(const BodyProxy* b) const;
  void SetVelocity(BodyProxy* b, Vector3 v);
  Vector3 AngularVelocity(const BodyProxy* b) const;
  void SetAngularVelocity(BodyProxy* b, Vector3 w);
  Vector3 PointVelocity(const BodyProxy* b, Vector3 worldPoint) const;
  void AddForce(BodyProxy* b, Vector3 force, ForceMode mode);
  void AddForceAtPosition(BodyProxy* b, Vector3 force, Vector3 worldPoint, ForceMode mode);
  void AddTorque(BodyProxy* b, Vector3 torque, ForceMode mode);
  bool IsSleeping(const BodyProxy* b) const;
  void Sleep(BodyProxy* b);
  void WakeUp(BodyProxy* b);
  // AABB of the body's colliders (solid and trigger).
  Bounds BodyBounds(const BodyProxy* b) const;

  // ---- joints ----
  JointProxy* CreateJoint(Joint* owner, JointKind kind);
  void DestroyJoint(JointProxy* j);
  // (Re)binds the joint; it is built at the next flush. Anchors are captured then.
  void SetJointBodies(JointProxy* j, BodyProxy* body, BodyProxy* connected);
  void MarkJointDirty(JointProxy* j) {
    j->needsRebuild = true;
    dirty_ = true;
  }
  void RemoveJoint(JointProxy* j);
  // Applies motor / limit / spring values of a built hinge without rebuilding it.
  void UpdateHinge(JointProxy* j);
  float HingeAngle(const JointProxy* j) const;     // degrees
  float HingeVelocity(const JointProxy* j) const;  // degrees per second
  // Joints broken during the last step (their proxies are out of the world already).
  const std::vector<uint32_t>& brokenJoints() const { return brokenJoints_; }

  // ---- stepping ----
  void Flush();
  void Step(float dt);
  const std::vector<PairEvent>& events() const { return events_; }
  const std::vector<ContactData>& contacts() const { return contacts_; }
  // Hash of every body's pose and velocities in creation order (determinism checks).
  uint64_t StateHash() const;
  uint64_t stepCount() const { return stepCount_; }
  // Wall time of the last step inside Bullet's stepSimulation, in seconds (bench).
  double lastBulletSeconds() const { return lastBulletSeconds_; }

  // ---- queries ----
  // `direction` must be unit length; results never include colliders the origin starts in.
  bool Raycast(Vector3 origin, Vector3 direction, float maxDistance, const QueryFilter& f, HitRecord& hit) const;
  // Against one collider placed at `pose` (whatever its layer or trigger flag).
  bool RaycastOne(const ColliderProxy* c, const Pose& pose, Vector3 origin, Vector3 direction, float maxDistance,
                  HitRecord& hit) const;
  // One hit per collider, nearest first.
  void RaycastAll(Vector3 origin, Vector3 direction, float maxDistance, const QueryFilter& f,
                  std::vector<HitRecord>& hits) const;
  // Sweeps; colliders the shape overlaps at the start are skipped by Sweep and reported with
  // distance 0, zero point and normal -direction by SweepAll.
  bool Sweep(const QueryShape& s, Vector3 direction, float maxDistance, const QueryFilter& f, HitRecord& hit) const;
  void SweepAll(const QueryShape& s, Vector3 direction, float maxDistance, const QueryFilter& f,
                std::vector<HitRecord>& hits) const;
  // Colliders overlapping the shape, in creation order.
  void Overlap(const QueryShape& s, const QueryFilter& f, std::vector<ColliderProxy*>& out) const;
  bool Check(const QueryShape& s, const QueryFilter& f) const;

  // Every live proxy, in creation order (in the world or not).
  const std::vector<ColliderProxy*>& colliders() const { return colliders_; }
  const std::vector<BodyProxy*>& bodies() const { return bodies_; }

  // Internal hooks for the Bullet callbacks.
  enum class PairVerdict { Reject, Accept, PerPart };
  PairVerdict Judge(const btCollisionObject* a, const btCollisionObject* b) const;
  bool PartsMeet(const ColliderProxy* a, const ColliderProxy* b) const;
  ColliderProxy* PartOf(const btCollisionObject* o, int index) const;
  void NearCallback(btBroadphasePair& pair, btCollisionDispatcher& dispatcher, const btDispatcherInfo& info);
  // Answers a trigger pair of primitive volumes by an overlap test, with no contact points;
  // false when the pair is no such pair (Bullet's narrow phase then takes it).
  bool TestTriggerPair(btBroadphasePair& pair, btCollisionDispatcher& dispatcher, PairVerdict verdict);
  // The object's box, sphere and capsule parts where it is now; false when it has any other
  // shape (a mesh or hull), whose parts are then left out.
  bool PrimitiveParts(const btCollisionObject* o, std::vector<TriggerPart>& parts) const;
  // The objects a query may meet, by their boxes, that pass the filter's coarse test: along the
  // ray from..to grown by `reach` each way, or within the box min..max. Solid objects only when
  // the filter skips triggers.
  void CastCandidates(const btVector3& from, const btVector3& to, const btVector3& reach, const QueryFilter& f,
                      std::vector<const btCollisionObject*>& out) const;
  void BoxCandidates(const btVector3& min, const btVector3& max, const QueryFilter& f,
                     std::vector<const btCollisionObject*>& out) const;
  void ApplyMaterials();
  // Broadphase filter: whole objects whose layers can never meet make no pair.
  bool LayersCanMeet(const btCollisionObject* a, const btCollisionObject* b) const;

  struct Impl;

 private:
  void RebuildBody(BodyProxy* b);
  void BuildJoint(JointProxy* j);
  void DetachFromBody(ColliderProxy* c);
  void AddStaticObject(ColliderProxy* c);
  void RemoveOwnObject(ColliderProxy* c);
  void UpdateOwnObjectPose(ColliderProxy* c, bool wakeNeighbours);
  // Wakes the bodies whose boxes meet the object's broadphase box (before and after a change).
  void WakeAround(const btCollisionObject* o);
  void WakeBody(BodyProxy* b);
  // Re-runs the broadphase filter on the object's pairs (its layers or the matrix changed).
  void Refilter(btCollisionObject* o);
  void RefilterLayer(int layer);
  void MarkBodyDirty(BodyProxy* b) {
    if (!b) return;
    b->needsRebuild = true;
    dirty_ = true;
  }
  void PreStep(float dt);
  void PostStep(float dt);
  void GatherEvents();
  void ApplyFactors(BodyProxy* b);
  void ApplyGravitySetting(BodyProxy* b);
  void ReaddBody(BodyProxy* b);
  bool PassesQuery(const ColliderProxy* c, const QueryFilter& f) const;
  // A sphere's sweep over `length`: worked out in closed form against box, sphere and capsule
  // parts, by Bullet one object at a time against the rest. Every hit of every part, unsorted
  // (a collider can appear twice); parts overlapping at the start come with distance 0 when
  // asked for and are skipped otherwise.
  void SphereSweep(const QueryShape& s, Vector3 direction, float length, const QueryFilter& f, bool reportStartOverlaps,
                   std::vector<HitRecord>& hits) const;

  std::unique_ptr<Impl> impl_;
  Vector3 gravity_{0.0f, -9.81f, 0.0f};
  uint32_t layerMatrix_[32];
  std::unordered_set<uint64_t> ignoredPairs_;
  uint32_t nextColliderId_ = 1, nextBodyId_ = 1, nextJointId_ = 1;
  std::vector<ColliderProxy*> colliders_;  // all live proxies, creation order
  std::vector<BodyProxy*> bodies_;
  std::vector<JointProxy*> joints_;
  std::unordered_map<uint32_t, ColliderProxy*> colliderById_;
  std::unordered_map<uint32_t, Pose> pendingPoses_;  // bodies placed before their first build
  std::vector<PairEvent> events_;
  std::vector<ContactData> contacts_;
  std::vector<uint32_t> brokenJoints_;
  uint64_t stepCount_ = 0;
  float lastDt_ = 0.02f;
  double lastBulletSeconds_ = 0.0;
  bool dirty_ = true;  // some body or joint waits for a rebuild
  std::vector<std::unique_ptr<BulletShape>> retired_;  // freed once no compound uses them

  // Known touching pairs in event order (triggers first, then by pair key). A pair whose bodies
  // all sleep is carried without looking at its contacts.
  struct PairState {
    uint32_t a = 0, b = 0;
    bool trigger = false;
    ColliderProxy* ca = nullptr;  // valid while listed: leaving the world drops the pair
    ColliderProxy* cb = nullptr;
  };
  std::vector<PairState> pairs_, nextPairs_;
  struct RawPoint {
    uint64_t key = 0;
    uint32_t sequence = 0;  // its index: keeps Bullet's point order within a pair
    ContactData contact;
    ColliderProxy* ca = nullptr;
    ColliderProxy* cb = nullptr;
    bool trigger = false;
  };
  std::vector<RawPoint> rawPoints_;
  // A point's place in event order as one number, so sorting compares numbers: trigger pairs
  // first, then by pair key, then in the order the points were found.
  struct PointOrder {
    unsigned __int128 bits = 0;  // rank (0 trigger, 1 solid) | pair key | index into rawPoints_
    static PointOrder Of(bool trigger, uint64_t key, uint32_t index) {
      return {(static_cast<unsigned __int128>(trigger ? 0 : 1) << 96) | (static_cast<unsigned __int128>(key) << 32) | index};
    }
    unsigned __int128 pair() const { return bits >> 32; }  // rank and key: equal for one pair's points
    uint32_t index() const { return static_cast<uint32_t>(bits); }
    bool operator<(const PointOrder& other) const { return bits < other.bits; }
  };
  std::vector<PointOrder> rawOrder_;
  // Trigger pairs found touching by TestTriggerPair during the step (trigger collider first or
  // not: GatherEvents orders them).
  struct TriggerTouch {
    ColliderProxy* a = nullptr;
    ColliderProxy* b = nullptr;
  };
  std::vector<TriggerTouch> triggerTouches_;

  std::vector<PairEvent> exitScratch_;
};

}  // namespace physics_detail
}  // namespace engine
