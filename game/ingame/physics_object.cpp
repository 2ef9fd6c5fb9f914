/*
 * Moves a stage object between the scene, a lifter's carrier and a lifter's hand, keeping its
 * parent, body and held flag in step. OnLiftUp takes it out of the physics, and then either
 * OnLiftThrow or OnLiftRelease ends the hold. Listeners hear of each step through the events,
 * raised after the held flag has changed. The parent recorded in Start is where a thrown or
 * released object returns.
 */
#include "game/ingame/physics_object.h"

#include "engine/core/object_api.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"
#include "game/actor/actor_action_lift.h"
#include "game/actor/actor_sync.h"
#include "game/network/photon_sync_id.h"
#include "game/network/photon_sync_loader.h"
#include "game/playerdata/item_obj.h"

ENGINE_REGISTER_COMPONENT(IngameObject::PhysicsObject, "IngameObject.PhysicsObject");

namespace IngameObject {

void PhysicsObject::VisitFields(engine::FieldVisitor& v) {
  engine::Behaviour::VisitFields(v);
  v("usageType", _usageType)("throwRate", throwRate)("canDrop", _canDrop)("throwIcon", _throwIcon);
}

void PhysicsObject::Awake() {
  body = GetComponent<engine::Rigidbody>();
  _collider = GetComponentInChildren<engine::Collider>(true);
  // An id already on the object is kept; syncId() reads whichever one is there.
  if (!GetComponent<Project::Networking::PhotonSyncId>())
    engine::Behaviour::gameObject()->AddComponent<Project::Networking::PhotonSyncId>();
}

void PhysicsObject::Start() {
  // Must be read before the first lift, or the carrier would be taken for the object's home.
  defaultParent = transform()->parent();
  startPosition = transform()->position();
}

void PhysicsObject::Setup(const ToyObj& toy) {
  _usageType = toy.usageType;
  _throwIcon = toy.displaySprite();
  _canDrop = toy.canDrop;
  // Collisions stay off until the toy is used.
  if (engine::Rigidbody* b = body.get()) b->detectCollisions(false);
}

bool PhysicsObject::OnLiftUp(ActorActionLift* owner, engine::Transform* parent) {
  // A second lifter is refused with nothing changed, so the first keeps its hold.
  if (_isBeingCaught || !parent) return false;
  liftOwner = owner;
  transform()->SetParent(parent, true);
  // A kinematic body is not moved by gravity or pushes, so it stays with the carrier.
  if (engine::Rigidbody* b = body.get()) b->isKinematic(true);
  _isBeingCaught = true;
  onLift.Invoke(true);
  return true;
}

void PhysicsObject::OnLifted(ActorActionLift*) { onLifted.Invoke(); }

void PhysicsObject::OnLiftThrow(ActorActionLift* owner, engine::Vector3 position, engine::Vector3 force) {
  _isBeingCaught = false;
  liftOwner = nullptr;
  engine::Rigidbody* b = body.get();
  // Only the Throw type leaves the hand; other types move to the owner's bone and keep their body
  // as it was.
  if (_usageType == ThrowItem::UsageType::Throw) {
    Detach(true);
    transform()->position(position);
    if (b) {
      b->detectCollisions(true);
      // Must come before the push, as a kinematic body does not react to forces.
      b->isKinematic(false);
      // A velocity change ignores mass: a force of (0, 2, 6) with a throwRate of 1.5 adds (0, 3,
      // 9) to the speed of a light or heavy object alike.
      b->AddForce(force * throwRate, engine::ForceMode::VelocityChange);
    }
  } else if (engine::Transform* bone = owner ? owner->attachBone() : nullptr) {
    // A used item stays in the hand.
    transform()->SetParent(bone, true);
  }
  onThrow.Invoke();
}

void PhysicsObject::OnLiftRelease(ActorActionLift*) {
  // A used item is no longer marked as caught but still hangs on the hand bone, so the parent is
  // compared as well.
  if (_isBeingCaught || transform()->parent() != defaultParent.get()) Detach(true);
  _isBeingCaught = false;
  liftOwner = nullptr;
  if (engine::Rigidbody* b = body.get()) {
    b->detectCollisions(true);
    b->isKinematic(false);
  }
  onLift.Invoke(false);
  startPosition = transform()->position();
}

void PhysicsObject::Detach(bool toDefaultParent) {
  transform()->SetParent(toDefaultParent ? defaultParent.get() : nullptr, true);
}

void PhysicsObject::Destroy() { engine::Destroy(engine::Behaviour::gameObject()); }

engine::Vector3 PhysicsObject::centerPoint() const {
  const engine::Collider* c = _collider.get();
  return c ? c->bounds().center() : transform()->position();
}

void PhysicsObject::centerPoint(engine::Vector3 value) {
  // Shifts the object by the gap between the centres, as its origin need not be its middle. With
  // the origin at (0, 0, 0), the centre at (0, 1, 0) and a target of (2, 3, 0), it moves by (2, 2,
  // 0).
  transform()->position(transform()->position() + (value - centerPoint()));
}

float PhysicsObject::weight() const {
  const engine::Rigidbody* b = body.get();
  return b ? b->mass() : 0.0f;
}

int32_t PhysicsObject::syncId() const {
  auto* id = GetComponent<Project::Networking::PhotonSyncId>();
  return id ? id->value : 0;
}

bool PhysicsObject::activeSelf() const { return engine::Behaviour::gameObject()->activeSelf(); }

bool PhysicsObject::isReady() const {
  auto* loader = GetComponent<Project::Networking::PhotonSyncLoader>();
  // An object without a loader has nothing to wait for and counts as ready.
  return !loader || loader->isReady();
}

bool PhysicsObject::isMine() const {
  auto* sync = GetComponent<ActorSync>();
  // Without an ActorSync the object counts as this client's own.
  return !sync || sync->isMine();
}

}  // namespace IngameObject
