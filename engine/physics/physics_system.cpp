#include "engine/physics/physics_system.h"

#include <algorithm>
#include <chrono>
#include <typeinfo>

#include "engine/core/component_epoch.h"
#include "engine/core/log.h"
#include "engine/core/object_api.h"
#include "engine/core/resources.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/physics/collider.h"
#include "engine/physics/collision.h"
#include "engine/physics/joints.h"
#include "engine/physics/layer_mask.h"
#include "engine/physics/mesh_collider.h"
#include "engine/physics/primitive_colliders.h"
#include "engine/physics/rigidbody.h"
#include "engine/time/time.h"

namespace engine {

using physics_detail::ColliderProxy;
using physics_detail::PairEvent;
using physics_detail::PairPhase;
using physics_detail::Pose;

namespace {

// Every live system: one per world of the running Runtime.
std::vector<const PhysicsSystem*>& LiveSystems() {
  static std::vector<const PhysicsSystem*> live;
  return live;
}

double Now() {
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

bool SamePose(const Pose& a, const Pose& b) {
  return a.position.x == b.position.x && a.position.y == b.position.y && a.position.z == b.position.z &&
         a.rotation.x == b.rotation.x && a.rotation.y == b.rotation.y && a.rotation.z == b.rotation.z &&
         a.rotation.w == b.rotation.w;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Lifetime
// ---------------------------------------------------------------------------------------------
PhysicsSystem::PhysicsSystem() : world_(std::make_unique<physics_detail::PhysicsWorld>()) {
  LiveSystems().push_back(this);
  runtime_ = Runtime::current();
  if (runtime_) systemId_ = runtime_->AddSystem(Phase::Physics, [this] { FixedStep(); }, 0, "physics");
  LoadSettings();
}

PhysicsSystem::~PhysicsSystem() {
  if (runtime_ && Runtime::current() == runtime_) runtime_->RemoveSystem(systemId_);
  // Components normally leave before the system; any still registered forget their proxies.
  for (Collider* c : colliders_) c->proxy_ = nullptr, c->system_ = nullptr;
  for (Rigidbody* b : bodies_) b->proxy_ = nullptr, b->system_ = nullptr;
  for (Joint* j : joints_) j->proxy_ = nullptr, j->system_ = nullptr;
  std::erase(LiveSystems(), this);
}

PhysicsSystem* PhysicsSystem::Get() {
  Runtime* r = Runtime::current();
  return r ? &r->Service<PhysicsSystem>() : nullptr;
}

bool PhysicsSystem::Alive(const PhysicsSystem* s) {
  const auto& live = LiveSystems();
  return s && std::find(live.begin(), live.end(), s) != live.end();
}

void PhysicsSystem::LoadSettings() {
  if (!Resources::Resolve("settings", {".json"})) return;
  auto json = Resources::LoadJson("settings");
  if (!json || !json->is_object()) return;
  auto it = json->find("physics");
  if (it == json->end()) return;
  const Json& p = *it;
  if (!p.is_object()) {
    Log::Error("settings.json: 'physics' must be an object");
    return;
  }
  auto number = [&p](const char* key, float& out) {
    auto f = p.find(key);
    if (f == p.end()) return;
    if (f->is_number()) out = f->get<float>();
    else Log::Error(std::string("settings.json: physics.") + key + " must be a number");
  };
  if (auto g = p.find("gravity"); g != p.end()) {
    if (g->is_array() && g->size() == 3 && (*g)[0].is_number() && (*g)[1].is_number() && (*g)[2].is_number())
      world_->gravity({(*g)[0].get<float>(), (*g)[1].get<float>(), (*g)[2].get<float>()});
    else Log::Error("settings.json: physics.gravity must be [x, y, z]");
  }
  number("bounceThreshold", world_->bounceThreshold);
  number("defaultContactOffset", world_->contactOffset);
  if (auto q = p.find("queriesHitTriggers"); q != p.end() && q->is_boolean()) queriesHitTriggers = q->get<bool>();
  if (auto q = p.find("autoSyncTransforms"); q != p.end() && q->is_boolean()) autoSyncTransforms = q->get<bool>();
  if (auto q = p.find("defaultSolverIterations"); q != p.end() && q->is_number_integer())
    world_->solverIterations = std::clamp(q->get<int>(), 1, 255);
  auto layerOf = [](const Json& j) -> int {
    if (j.is_number_integer()) return j.get<int>();
    if (j.is_string()) return LayerMask::NameToLayer(j.get<std::string>());
    return -1;
  };
  if (auto ig = p.find("ignoreLayerCollisions"); ig != p.end()) {
    if (!ig->is_array()) {
      Log::Error("settings.json: physics.ignoreLayerCollisions must be a list of [layer, layer] pairs");
    } else {
      for (const Json& pair : *ig) {
        int a = pair.is_array() && pair.size() == 2 ? layerOf(pair[0]) : -1;
        int b = pair.is_array() && pair.size() == 2 ? layerOf(pair[1]) : -1;
        if (a < 0 || a > 31 || b < 0 || b > 31) {
          Log::Error("settings.json: physics.ignoreLayerCollisions entry " + pair.dump() + " names no two layers");
          continue;
        }
        world_->IgnoreLayerCollision(a, b, true);
      }
    }
  }
  // Materials ("materials") are read by PhysicMaterial::Find itself, so files can name them early.
}

// ---------------------------------------------------------------------------------------------
// Registration
// ---------------------------------------------------------------------------------------------
void PhysicsSystem::Register(Collider* c) {
  if (std::find(colliders_.begin(), colliders_.end(), c) == colliders_.end()) colliders_.push_back(c);
}
void PhysicsSystem::Unregister(Collider* c) {
  colliders_.erase(std::remove(colliders_.begin(), colliders_.end(), c), colliders_.end());
}
void PhysicsSystem::Register(Rigidbody* b) {
  if (std::find(bodies_.begin(), bodies_.end(), b) == bodies_.end()) bodies_.push_back(b);
  BodiesChanged();
}
void PhysicsSystem::Unregister(Rigidbody* b) {
  bodies_.erase(std::remove(bodies_.begin(), bodies_.end(), b), bodies_.end());
  BodiesChanged();
}
void PhysicsSystem::Register(Joint* j) {
  if (std::find(joints_.begin(), joints_.end(), j) == joints_.end()) joints_.push_back(j);
}
void PhysicsSystem::Unregister(Joint* j) { joints_.erase(std::remove(joints_.begin(), joints_.end(), j), joints_.end()); }

void PhysicsSystem::BodiesChanged() { ++bodyEpoch_; }

// ---------------------------------------------------------------------------------------------
// Sync: transforms -> world
// ---------------------------------------------------------------------------------------------
Pose PhysicsSystem::WorldPose(const Transform* t, Vector3* lossyScale) {
  Vector3 p = t->localPosition();
  Quaternion r = t->localRotation();
  Vector3 s = t->localScale();
  for (const Transform* up = t->parent(); up; up = up->parent()) {
    Vector3 ps = up->localScale();
    Quaternion pr = up->localRotation();
    p = up->localPosition() + pr * Vector3::Scale(ps, p);
    r = pr * r;
    s = Vector3::Scale(ps, s);
  }
  if (lossyScale) *lossyScale = s;
  return {p, r};
}

namespace {
// WorldPose's scale alone, in the same products.
Vector3 ChainScale(const Transform* t) {
  Vector3 s = t->localScale();
  for (const Transform* up = t->parent(); up; up = up->parent()) s = Vector3::Scale(up->localScale(), s);
  return s;
}
}  // namespace

void PhysicsSystem::SyncBody(Rigidbody* b) {
  if (!b->proxy_ || !b->inWorld_) return;
  Pose pose = WorldPose(b->transform());
  if (!b->poseKnown_ || !SamePose(pose, b->lastPose_)) {
    world_->TeleportBody(b->proxy_, pose);
    b->lastPose_ = pose;
    b->lastSimulated_ = world_->BodyPose(b->proxy_);
    b->poseKnown_ = true;
  }
}

void PhysicsSystem::SyncCollider(Collider* c) {
  ColliderProxy* proxy = c->proxy_;
  if (!proxy) return;
  const Transform* t = c->transform();
  // The attachment holds while the parent chain and the set of bodies are as they were.
  bool chainSame = c->bodyEpoch_ == bodyEpoch_;
  // And the pose and scale placed last time hold while nothing in the chain has moved since.
  bool chainStill = c->syncedPoses_ != 0;
  if (chainSame) {
    std::size_t i = 0;
    for (const Transform* up = t; up; up = up->parent(), ++i) {
      if (i >= c->chain_.size() || c->chain_[i] != up) {
        chainSame = false;
        break;
      }
      chainStill = chainStill && up->poseStamp() <= c->syncedPoses_;
    }
    chainSame = chainSame && i == c->chain_.size();
  }
  // Unmoved, with its shape built and placed on the same body (or none) as before: placing it
  // again would compute the same pose, scale and offset and change nothing.
  if (chainSame && chainStill && c->built_ && proxy->inWorld &&
      proxy->body == (c->body_ ? c->body_->proxy_ : nullptr) && (!c->body_ || c->body_->proxy_)) {
    world_->SetTrigger(proxy, c->isTrigger_);
    world_->RefreshLayer(proxy);
    return;
  }
  c->syncedPoses_ = detail::g_poseChanges;
  if (!chainSame) {
    c->chain_.clear();
    for (const Transform* up = t; up; up = up->parent()) c->chain_.push_back(up);
    c->body_ = nullptr;
    for (const Transform* up : c->chain_) {
      Rigidbody* rb = up->gameObject()->GetComponent<Rigidbody>();
      if (rb && rb->enabled()) {
        c->body_ = rb;
        break;
      }
    }
    c->bodyEpoch_ = bodyEpoch_;
  }
  Vector3 scale;
  Pose pose = WorldPose(t, &scale);
  if (!c->built_ || scale.x != c->builtScale_.x || scale.y != c->builtScale_.y || scale.z != c->builtScale_.z) {
    world_->SetShape(proxy, c->Describe(), scale);
    c->builtScale_ = scale;
    c->built_ = true;
  }
  world_->SetTrigger(proxy, c->isTrigger_);
  physics_detail::BodyProxy* body = nullptr;
  Pose local;
  if (c->body_) {
    body = c->body_->EnsureProxy();
    if (c->body_->gameObject() != c->gameObject()) {
      // Composed from the local values up to the body, so an unmoved part reads exactly the same
      // every step (no round trip through world space).
      const Transform* bodyT = c->body_->transform();
      Vector3 p = t->localPosition();
      Quaternion r = t->localRotation();
      for (const Transform* up = t->parent(); up && up != bodyT; up = up->parent()) {
        p = up->localPosition() + up->localRotation() * Vector3::Scale(up->localScale(), p);
        r = up->localRotation() * r;
      }
      local.position = Vector3::Scale(ChainScale(bodyT), p);
      local.rotation = r;
    }
  }
  world_->Place(proxy, body, pose, local);
  world_->RefreshLayer(proxy);
}

void PhysicsSystem::SyncTransforms() {
  for (Rigidbody* b : bodies_) SyncBody(b);
  for (Collider* c : colliders_) SyncCollider(c);
  world_->Flush();
}

void PhysicsSystem::BeforeQuery() {
  if (autoSyncTransforms) SyncTransforms();
  else world_->Flush();
}

// ---------------------------------------------------------------------------------------------
// Step
// ---------------------------------------------------------------------------------------------
void PhysicsSystem::FixedStep() {
  if (!autoSimulation) return;
  Simulate(Time::fixedDeltaTime());
}

void PhysicsSystem::Simulate(float dt) {
  if (stepping_) {
    Log::Error("Physics.Simulate > called from inside a physics step or its contact calls; ignored");
    return;
  }
  if (!(dt > 0.0f)) return;
  stepping_ = true;
  double t0 = Now();
  SyncTransforms();
  double t1 = Now();
  world_->Step(dt);
  double t2 = Now();
  WriteBack();
  double t3 = Now();
  ++steps_;
  Deliver();
  HandleBrokenJoints();
  double t4 = Now();
  timing_ = {t1 - t0, t2 - t1, t3 - t2, t4 - t3, world_->lastBulletSeconds()};
  stepping_ = false;
}

void PhysicsSystem::WriteBack() {
  for (Rigidbody* b : bodies_) {
    if (!b->proxy_ || !b->inWorld_ || !b->proxy_->rigid) continue;
    // Bodies the step left where they were (asleep, or at rest) are not even read.
    if (b->poseKnown_ && !b->proxy_->moved) continue;
    b->proxy_->moved = false;
    Pose simulated = world_->BodyPose(b->proxy_);
    // Sleeping and unmoved kinematic bodies keep their transforms untouched.
    if (b->poseKnown_ && SamePose(simulated, b->lastSimulated_)) continue;
    Transform* t = b->transform();
    t->SetPositionAndRotation(simulated.position, simulated.rotation);
    b->lastSimulated_ = simulated;
    b->lastPose_ = WorldPose(t);
    b->poseKnown_ = true;
  }
}

// ---------------------------------------------------------------------------------------------
// Delivery
// ---------------------------------------------------------------------------------------------
namespace {

// The transform and the engine's own physics components have no contact handlers; skipping them
// keeps the common case (props resting on a floor, nobody listening) from casting and building
// calls nobody reads. Compared by type identity only: a miss merely costs a call that does nothing.
bool IsQuietPart(const Component& c) {
  static const std::type_info* const quiet[] = {&typeid(Transform),      &typeid(BoxCollider), &typeid(SphereCollider),
                                                &typeid(CapsuleCollider), &typeid(MeshCollider), &typeid(Rigidbody),
                                                &typeid(FixedJoint),     &typeid(HingeJoint),  &typeid(SpringJoint)};
  const std::type_info* t = &typeid(c);
  return std::find(std::begin(quiet), std::end(quiet), t) != std::end(quiet);
}

SceneObject* BodyObjectOf(Collider* c) {
  Rigidbody* rb = c->attachedRigidbody();
  return rb && rb->gameObject() != c->gameObject() ? rb->gameObject() : nullptr;
}

// The cache entry still describes the object: the same object with the same components in the
// same order.
bool StillHolds(const SceneObject* o, int64_t ownerId, const std::vector<int64_t>& parts) {
  if (o->GetInstanceID() != ownerId) return false;
  const auto& comps = o->components();
  if (comps.size() != parts.size()) return false;
  for (std::size_t i = 0; i < comps.size(); ++i)
    if (comps[i]->GetInstanceID() != parts[i]) return false;
  return true;
}

}  // namespace

// Every behaviour of an active object, enabled or not, so a disabled script can switch itself on
// from a contact.
const PhysicsSystem::Receivers* PhysicsSystem::ReceiversOf(SceneObject* o) {
  if (!o || !o->alive() || !o->activeInHierarchy()) return nullptr;
  // Kept by the object's handle slot: a slot that passed to another object fails the check below.
  uint32_t slot = o->handleIndex();
  if (slot >= receivers_.size()) receivers_.resize(slot + 1);
  if (!receivers_[slot]) receivers_[slot] = std::make_unique<Receivers>();
  Receivers& known = *receivers_[slot];
  // No component list anywhere changed since the last look: the same object holds the same.
  const uint64_t epoch = detail::ComponentListsEpoch();
  if (known.checkedEpoch == epoch && known.ownerId == o->GetInstanceID()) return &known;
  known.checkedEpoch = epoch;
  if (!StillHolds(o, known.ownerId, known.parts)) {
    known.ownerId = o->GetInstanceID();
    known.parts.clear();
    known.receivers.clear();
    known.steps = 0;
    for (auto& comp : o->components()) {
      known.parts.push_back(comp->GetInstanceID());
      if (IsQuietPart(*comp)) continue;
      if (auto* b = dynamic_cast<Behaviour*>(comp.get())) {
        known.receivers.push_back({b, b->handleIndex(), b->handleGeneration(), b->overriddenSteps()});
        known.steps |= b->overriddenSteps();
      }
    }
  }
  return &known;
}

namespace {
// The behaviour step an event calls.
uint16_t StepOf(const PairEvent& e) {
  using namespace detail;
  switch (e.phase) {
    case PairPhase::Enter: return e.trigger ? kStepTriggerEnter : kStepCollisionEnter;
    case PairPhase::Stay: return e.trigger ? kStepTriggerStay : kStepCollisionStay;
    default: return e.trigger ? kStepTriggerExit : kStepCollisionExit;
  }
}
}  // namespace

uint16_t PhysicsSystem::ContactStepsOf(Collider* c) {
  const uint32_t slot = c->handleIndex();
  if (slot >= contactSteps_.size()) contactSteps_.resize(slot + 1);
  KnownSteps& known = contactSteps_[slot];
  const Rigidbody* body = c->attachedRigidbody();
  const uint64_t epoch = detail::ComponentListsEpoch();
  if (known.colliderId == c->GetInstanceID() && known.epoch == epoch && known.body == body) return known.steps;
  known = {c->GetInstanceID(), epoch, body, 0};
  auto add = [&known](const SceneObject* o) {
    for (const auto& comp : o->components())
      if (auto* b = detail::ComponentAs<Behaviour>(comp.get())) known.steps |= b->overriddenSteps();
  };
  add(c->gameObject());
  if (body && body->gameObject() != c->gameObject()) add(body->gameObject());
  return known.steps;
}

void PhysicsSystem::Deliver() {
  // Read in place: handlers may change the world, but only the next step refills these lists.
  const std::vector<PairEvent>& events = world_->events();
  const std::vector<physics_detail::ContactData>& contacts = world_->contacts();
  // Any handler may destroy either collider or a receiver still to be called, so each call
  // checks all three first. A step makes thousands of calls: the checks read the handle slots
  // directly rather than through a Ref each.
  const std::vector<detail::HandleSlot>& slots = detail::HandleTable();
  auto live = [&slots](uint32_t handle, uint32_t generation) {
    return handle < slots.size() && slots[handle].generation == generation && slots[handle].object != nullptr;
  };
  for (const PairEvent& e : events) {
    ColliderProxy* pa = world_->FindCollider(e.a);
    ColliderProxy* pb = world_->FindCollider(e.b);
    if (!pa || !pb || !pa->owner || !pb->owner || !pa->owner->alive() || !pb->owner->alive()) continue;
    Collider* ca = pa->owner;
    Collider* cb = pb->owner;
    const uint16_t step = StepOf(e);
    if (!((ContactStepsOf(ca) | ContactStepsOf(cb)) & step)) continue;
    const uint32_t handleA = ca->handleIndex(), generationA = ca->handleGeneration();
    const uint32_t handleB = cb->handleIndex(), generationB = cb->handleGeneration();
    auto bothLive = [&] { return live(handleA, generationA) && live(handleB, generationB); };
    for (int side = 0; side < 2; ++side) {
      if (!bothLive()) break;  // an earlier handler destroyed one of them
      Collider* self = side == 0 ? ca : cb;
      Collider* other = side == 0 ? cb : ca;
      // Worked out before the first call: what a handler adds is told from the next event on.
      const Receivers* lists[2] = {ReceiversOf(self->gameObject()), ReceiversOf(BodyObjectOf(self))};
      if (!(((lists[0] ? lists[0]->steps : 0) | (lists[1] ? lists[1]->steps : 0)) & step)) continue;
      auto tellEach = [&](auto&& call) {
        for (const Receivers* list : lists) {
          if (!list) continue;
          for (const Receiver& r : list->receivers)
            if ((r.steps & step) && live(r.handle, r.generation) && bothLive()) call(r.behaviour);
        }
      };
      if (e.trigger) {
        if (e.phase == PairPhase::Enter) tellEach([other](Behaviour* b) { b->OnTriggerEnter(other); });
        else if (e.phase == PairPhase::Stay) tellEach([other](Behaviour* b) { b->OnTriggerStay(other); });
        else tellEach([other](Behaviour* b) { b->OnTriggerExit(other); });
        continue;
      }
      Collision col;
      col.collider_ = other;
      col.rigidbody_ = other->attachedRigidbody();
      float sign = side == 0 ? 1.0f : -1.0f;
      col.relativeVelocity_ = e.relativeVelocity * sign;
      col.contacts_.reserve(e.contactCount);
      for (uint32_t i = 0; i < e.contactCount; ++i) {
        const auto& cd = contacts[e.firstContact + i];
        ContactPoint cp;
        cp.point = cd.point;
        cp.normal = cd.normal * sign;
        cp.impulse = cp.normal * cd.impulse;
        cp.separation = cd.separation;
        cp.thisCollider_ = self;
        cp.otherCollider_ = other;
        col.impulse_ += cp.impulse;
        col.contacts_.push_back(cp);
      }
      if (e.phase == PairPhase::Enter) tellEach([&col](Behaviour* b) { b->OnCollisionEnter(col); });
      else if (e.phase == PairPhase::Stay) tellEach([&col](Behaviour* b) { b->OnCollisionStay(col); });
      else tellEach([&col](Behaviour* b) { b->OnCollisionExit(col); });
    }
  }
}

void PhysicsSystem::HandleBrokenJoints() {
  const auto& broken = world_->brokenJoints();
  if (broken.empty()) return;
  std::vector<Ref<Joint>> hit;
  for (Joint* j : joints_)
    if (j->proxy_ && std::find(broken.begin(), broken.end(), j->proxy_->id) != broken.end()) hit.push_back(j);
  for (auto& ref : hit) {
    Joint* j = ref.get();
    if (!j) continue;
    float force = j->breakForce();
    std::vector<Ref<Behaviour>> receivers;
    if (const Receivers* known = ReceiversOf(j->gameObject()))
      for (const Receiver& r : known->receivers) receivers.push_back(Ref<Behaviour>(r.behaviour));
    for (auto& r : receivers) {
      if (auto* h = dynamic_cast<JointBreakHandler*>(r.get())) h->OnJointBreak(force);
    }
    if (Joint* still = ref.get()) Destroy(still);
  }
}

}  // namespace engine
