/*
 * Builds a party scene directly on Bullet and advances it one fixed step at a time. The
 * constructor turns the layout into shapes, bodies, triggers and hinges, then runs the settling
 * steps through the same Tick the caller uses later. A Tick pushes and probes for each character,
 * steps the world, copies out the poses of active bodies and moves the sensors after their
 * characters. Only the step itself is timed. Bullet holds plain pointers to everything added, so
 * Impl owns the objects and the destructor takes them out of the world first.
 */
#include "bench/physics/bare_party.h"

#include <btBulletDynamicsCommon.h>

#include <chrono>
#include <cmath>
#include <vector>

namespace party {

namespace {

// Collision groups: layer bits below, kind bits above; a pair needs both to agree.
constexpr int kLayerBits = 0xFFFF;
constexpr int kStaticKind = 1 << 16;
constexpr int kMovingKind = 1 << 17;

// Sensors ignore one another and meet every other layer. All other layers meet everything.
int LayerRow(int layer) { return layer == kSensor ? kLayerBits & ~(1 << kSensor) : kLayerBits; }

struct LayerFilter : btOverlapFilterCallback {
  bool needBroadphaseCollision(btBroadphaseProxy* p0, btBroadphaseProxy* p1) const override {
    int g0 = p0->m_collisionFilterGroup, m0 = p0->m_collisionFilterMask;
    int g1 = p1->m_collisionFilterGroup, m1 = p1->m_collisionFilterMask;
    // Layer and kind are tested apart, each in both directions. One plain AND over the whole mask
    // would let a pair through on its layer bits alone: two static boxes agree on layers, but
    // neither mask holds the static kind, so `kinds` rejects them.
    bool layers = (g0 & m1 & kLayerBits) && (g1 & m0 & kLayerBits);
    bool kinds = (g0 & m1 & ~kLayerBits) && (g1 & m0 & ~kLayerBits);
    return layers && kinds;
  }
};

btVector3 Bt(engine::Vector3 v) { return {v.x, v.y, v.z}; }
btQuaternion Bt(engine::Quaternion q) { return {q.x, q.y, q.z, q.w}; }

// Bullet multiplies the two frictions; this makes the product the engine's 0.6 average.
const float kFriction = std::sqrt(0.6f);

// Wraps either of Bullet's closest-hit callbacks, ray or sweep. Its test replaces the usual group
// and mask check, so a query looks only at whether the object's layer is in kWalkMask.
template <typename Result>
struct WalkProbe : Result {
  using Result::Result;
  bool needsCollision(btBroadphaseProxy* proxy) const override {
    return (proxy->m_collisionFilterGroup & kWalkMask) != 0;
  }
};

}  // namespace

struct BareParty::Impl {
  btDefaultCollisionConfiguration config;
  btCollisionDispatcher dispatcher{&config};
  btDbvtBroadphase broadphase;
  LayerFilter filter;
  btSequentialImpulseConstraintSolver solver;
  btDiscreteDynamicsWorld world{&dispatcher, &broadphase, &solver, &config};

  // Bodies point to shapes and hinges point to bodies. Members are destroyed in reverse order, so
  // hinges go before bodies and bodies before shapes.
  std::vector<std::unique_ptr<btCollisionShape>> shapes;
  std::vector<std::unique_ptr<btRigidBody>> bodies;
  std::vector<std::unique_ptr<btCollisionObject>> objects;
  std::vector<std::unique_ptr<btTypedConstraint>> hinges;
  std::unique_ptr<btTriangleIndexVertexArray> hillMesh;
  // The mesh array keeps pointers into these two buffers and copies nothing, so they must not grow
  // or be freed while the hill is in the world.
  std::vector<btScalar> hillVertices;
  std::vector<int> hillIndices;

  std::vector<btRigidBody*> characters;
  std::vector<btCollisionObject*> sensors;
  std::vector<btTransform> poses;  // what the game reads back after each step
  double bulletSeconds = 0.0;

  template <typename Shape, typename... Args>
  Shape* MakeShape(Args&&... args) {
    auto s = std::make_unique<Shape>(std::forward<Args>(args)...);
    Shape* raw = s.get();
    shapes.push_back(std::move(s));
    return raw;
  }

  btRigidBody* AddBody(btCollisionShape* shape, float mass, const btTransform& at, int layer) {
    btVector3 inertia(0, 0, 0);
    // Bullet treats mass 0 as static, and such a body keeps zero inertia. Only moving bodies ask
    // the shape for theirs.
    if (mass > 0) shape->calculateLocalInertia(mass, inertia);
    btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shape, inertia);
    info.m_startWorldTransform = at;
    info.m_friction = kFriction;
    info.m_linearSleepingThreshold = 0.1f;
    info.m_angularSleepingThreshold = 0.1f;
    auto body = std::make_unique<btRigidBody>(info);
    int kind = mass > 0 ? kMovingKind : kStaticKind;
    // A static body accepts only moving ones, and a moving body accepts both kinds. Two static
    // bodies thus never form a pair, which would cost time and could not move anything.
    int mask = LayerRow(layer) | kMovingKind | (mass > 0 ? kStaticKind : 0);
    if (mass > 0) body->setDamping(0.0f, 0.05f);
    world.addRigidBody(body.get(), (1 << layer) | kind, mask);
    btRigidBody* raw = body.get();
    bodies.push_back(std::move(body));
    return raw;
  }

  btCollisionObject* AddTrigger(btCollisionShape* shape, const btTransform& at, int layer, bool moving) {
    auto o = std::make_unique<btCollisionObject>();
    o->setCollisionShape(shape);
    o->setWorldTransform(at);
    // Overlaps are still found, but they push nothing, so bodies pass through triggers.
    int flags = btCollisionObject::CF_NO_CONTACT_RESPONSE;
    flags |= moving ? btCollisionObject::CF_KINEMATIC_OBJECT : btCollisionObject::CF_STATIC_OBJECT;
    o->setCollisionFlags(flags);
    // A moving trigger is carried by hand and must not fall asleep, since Bullet skips a pair when
    // both of its objects are inactive.
    if (moving) o->forceActivationState(DISABLE_DEACTIVATION);
    int kind = moving ? kMovingKind : kStaticKind;
    world.addCollisionObject(o.get(), (1 << layer) | kind, LayerRow(layer) | kMovingKind | (moving ? kStaticKind : 0));
    btCollisionObject* raw = o.get();
    objects.push_back(std::move(o));
    return raw;
  }
};

BareParty::BareParty(const Layout& layout) : impl_(std::make_unique<Impl>()) {
  Impl& s = *impl_;
  // This is a global of Bullet and not a setting of this world, so it holds for every Bullet world
  // in the process.
  gDeactivationTime = 0.5f;
  // Set before the first body is added, because pairs are formed from then on and the filter is
  // asked only when a pair is formed.
  s.broadphase.getOverlappingPairCache()->setOverlapFilterCallback(&s.filter);
  s.world.setGravity(btVector3(0, -9.81f, 0));
  btContactSolverInfo& info = s.world.getSolverInfo();
  info.m_numIterations = 10;
  info.m_solverMode |= SOLVER_USE_2_FRICTION_DIRECTIONS;
  info.m_restitutionVelocityThreshold = 2.0f;
  info.m_splitImpulse = 1;

  for (const Box& b : layout.statics) {
    // Bullet boxes take half extents, so a side of 2 is passed as 1.
    auto* shape = s.MakeShape<btBoxShape>(Bt(b.size * 0.5f));
    s.AddBody(shape, 0.0f, btTransform(Bt(engine::Quaternion::Euler(b.euler)), Bt(b.position)), b.layer);
  }
  for (engine::Vector3 v : layout.hillVertices) s.hillVertices.insert(s.hillVertices.end(), {v.x, v.y, v.z});
  s.hillIndices = layout.hillTriangles;
  s.hillMesh = std::make_unique<btTriangleIndexVertexArray>(
      static_cast<int>(s.hillIndices.size() / 3), s.hillIndices.data(), 3 * static_cast<int>(sizeof(int)),
      static_cast<int>(layout.hillVertices.size()), s.hillVertices.data(), 3 * static_cast<int>(sizeof(btScalar)));
  s.AddBody(s.MakeShape<btBvhTriangleMeshShape>(s.hillMesh.get(), true), 0.0f, btTransform::getIdentity(), kGround);
  for (const Box& z : layout.zones)
    s.AddTrigger(s.MakeShape<btBoxShape>(Bt(z.size * 0.5f)), btTransform(btQuaternion::getIdentity(), Bt(z.position)), z.layer, false);
  for (const Door& d : layout.doors) {
    btRigidBody* door = s.AddBody(s.MakeShape<btBoxShape>(Bt(Door::Size() * 0.5f)), Door::kMass,
                                  btTransform(btQuaternion::getIdentity(), Bt(d.position)), kObstacle);
    // With a single body given, the hinge ties the door to a fixed point of the world. The pivot
    // and the upright axis are in the door's own frame.
    auto hinge = std::make_unique<btHingeConstraint>(*door, Bt(Door::Anchor()), btVector3(0, 1, 0));
    // Bullet limits the motor by impulse per step and not by force, hence the force times kDt. The
    // speed is turned from degrees into radians.
    hinge->enableAngularMotor(true, Door::kMotorSpeed * SIMD_RADS_PER_DEG, Door::kMotorForce * kDt);
    s.world.addConstraint(hinge.get());
    s.hinges.push_back(std::move(hinge));
  }
  btCollisionShape* propBox = s.MakeShape<btBoxShape>(btVector3(0.3f, 0.3f, 0.3f));
  btCollisionShape* propBall = s.MakeShape<btSphereShape>(0.3f);
  for (const Prop& p : layout.props)
    s.AddBody(p.sphere ? propBall : propBox, p.mass, btTransform(btQuaternion::getIdentity(), Bt(p.position)), kObstacle);
  for (const Character& c : layout.characters) {
    auto* body = s.MakeShape<btCompoundShape>();
    // Bullet's capsule height leaves out the two round caps. A total height of 2 with a radius of
    // 0.5 would need a cylinder of 1.
    float cylinder = Character::kHeight - 2.0f * Character::kRadius;
    body->addChildShape(btTransform(btQuaternion::getIdentity(), btVector3(0, Character::kCenterY, 0)),
                        s.MakeShape<btCapsuleShape>(Character::kRadius, cylinder));
    body->addChildShape(btTransform(btQuaternion::getIdentity(), btVector3(0, Character::kFootY, 0)),
                        s.MakeShape<btBoxShape>(Bt(Character::FootSize() * 0.5f)));
    btRigidBody* rb = s.AddBody(body, 1.0f, btTransform(btQuaternion::getIdentity(), Bt(c.position)), kPlayer);
    // Turning is allowed about the vertical axis only, so contacts cannot tip a character over.
    rb->setAngularFactor(btVector3(0, 1, 0));
    btCollisionObject* sensor = s.AddTrigger(s.MakeShape<btSphereShape>(Character::kSensorRadius),
                                             rb->getWorldTransform() * btTransform(btQuaternion::getIdentity(), btVector3(0, 0, Character::kSensorZ)),
                                             kSensor, true);
    // A sensor overlaps its own character all the time. The pair is ignored from both sides so
    // that it is skipped whichever object Bullet asks.
    sensor->setIgnoreCollisionCheck(rb, true);
    rb->setIgnoreCollisionCheck(sensor, true);
    s.characters.push_back(rb);
    s.sensors.push_back(sensor);
  }
  // Poses share their index with bodies, so this follows the last AddBody and comes before the
  // first Tick, which writes into them.
  s.poses.resize(s.bodies.size());
  for (int i = 0; i < kSettleSteps; ++i) Tick(i);
}

BareParty::~BareParty() {
  Impl& s = *impl_;
  // The world is destroyed after the bodies it points to, so they are taken out here. Hinges go
  // first because they refer to the doors.
  for (auto& h : s.hinges) s.world.removeConstraint(h.get());
  for (auto& o : s.objects) s.world.removeCollisionObject(o.get());
  for (auto& b : s.bodies) s.world.removeRigidBody(b.get());
}

int BareParty::Tick(int step) {
  Impl& s = *impl_;
  int hits = 0;
  for (std::size_t i = 0; i < s.characters.size(); ++i) {
    btRigidBody* rb = s.characters[i];
    engine::Vector3 dir = WalkDirection(step, i);
    // Dividing by the inverse mass multiplies by the mass, so the acceleration is the same
    // whatever a character weighs.
    rb->applyCentralForce(Bt(dir) * (kWalkAcceleration / rb->getInvMass()));
    rb->activate();
    btVector3 p = rb->getWorldTransform().getOrigin();
    WalkProbe<btCollisionWorld::ClosestRayResultCallback> ray(p, p - btVector3(0, kProbeLength, 0));
    s.world.rayTest(ray.m_rayFromWorld, ray.m_rayToWorld, ray);
    hits += ray.hasHit();
    // The sweep starts one radius behind the character, which puts the front of the sphere at its
    // origin. Something right in front is then met on the way and not already overlapped at the
    // start.
    btVector3 from = p - Bt(dir) * kProbeRadius, to = from + Bt(dir) * kProbeReach;
    WalkProbe<btCollisionWorld::ClosestConvexResultCallback> sweep(from, to);
    btSphereShape probe(kProbeRadius);
    s.world.convexSweepTest(&probe, btTransform(btQuaternion::getIdentity(), from), btTransform(btQuaternion::getIdentity(), to), sweep);
    hits += sweep.hasHit();
  }
  auto t0 = std::chrono::steady_clock::now();
  // With 0 substeps Bullet advances exactly once by kDt, with no leftover time carried over or
  // interpolated.
  s.world.stepSimulation(kDt, 0, kDt);
  s.bulletSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  // The game reads back the bodies that moved and carries the sensors along.
  for (std::size_t i = 0; i < s.bodies.size(); ++i)
    if (s.bodies[i]->isActive()) s.poses[i] = s.bodies[i]->getWorldTransform();
  for (std::size_t i = 0; i < s.characters.size(); ++i) {
    s.sensors[i]->setWorldTransform(s.characters[i]->getWorldTransform() *
                                    btTransform(btQuaternion::getIdentity(), btVector3(0, 0, Character::kSensorZ)));
    // Moving an object by hand leaves its broadphase box at the old place, so it is refreshed at
    // once and not only during the next step.
    s.world.updateSingleAabb(s.sensors[i]);
  }
  return hits;
}

double BareParty::lastBulletSeconds() const { return impl_->bulletSeconds; }

int BareParty::awakeBodies() const {
  int awake = 0;
  // Static bodies have inverse mass 0 and are left out, so the count covers only bodies that can
  // move.
  for (const auto& b : impl_->bodies) awake += b->getInvMass() > 0 && b->isActive();
  return awake;
}

}  // namespace party
