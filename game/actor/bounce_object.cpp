/*
 * Works in two stages: OnCollisionEnter filters a contact, computes the push and queues it in
 * blastList, and Update hands it over through Deliver before playing the animation and sound.
 * bounceList runs beside that queue and holds the targets still cooling down, counted from the
 * contact and not from the delivery. The owner comes from the hierarchy, SetOwner or a throw, and
 * a queued entry keeps the one it had at contact time. Interface pointers are stored next to a Ref
 * to their component, which is tested before the pointer is used.
 */
#include "game/actor/bounce_object.h"

#include <algorithm>

#include "engine/core/component_registry.h"
#include "engine/core/scene_object.h"
#include "engine/physics/collider.h"
#include "engine/physics/collision.h"
#include "engine/physics/rigidbody.h"
#include "engine/time/time.h"
#include "game/actor/actor_action_lift.h"
#include "game/actor/actor_controller.h"
#include "game/actor/ingame_contracts.h"
#include "game/core/named_object.h"
#include "game/presentation/pooling_sound_player.h"
#include "game/presentation/do_animation.h"

ENGINE_REGISTER_COMPONENT(IngameObject::BounceObject, "BounceObject");

namespace IngameObject {

using engine::Vector3;

namespace {
// Gives the first component that implements T. `component` is written only on success, so a Ref
// passed in must already be empty for a miss to show in it.
template <class T>
T* FindOn(engine::SceneObject* obj, engine::Ref<engine::Object>* component) {
  if (!obj) return nullptr;
  for (engine::Component* c : obj->GetComponents<engine::Component>())
    if (auto* t = dynamic_cast<T*>(c)) {
      if (component) *component = c;
      return t;
    }
  return nullptr;
}

// The throws of the physics object this bounce body sits on (a thrown body is credited to its
// thrower); none on an actor.
engine::Event<ActorActionLift*, Vector3>* ThrowEventOf(const engine::Component& bounce) {
  for (IPhysicsObject* physics : bounce.gameObject()->GetComponents<IPhysicsObject>())
    if (auto* event = physics->throwEvent()) return event;
  return nullptr;
}
}  // namespace

// Searches this object first and then its parents upwards, so the nearest owner wins.
void BounceObject::FindOwner() {
  _owner = nullptr;
  _ownerObject = nullptr;
  for (engine::Transform* t = transform(); t && !_owner; t = t->parent()) _owner = FindOn<IBlastOwner>(t->gameObject(), &_ownerObject);
}

// Looks on the given object alone, not its parents, and null clears the owner. The setting lasts
// until a throw or the next FindOwner, which OnSpawn and the Updates after a counted contact call.
void BounceObject::SetOwner(engine::SceneObject* ownerObject) {
  _owner = nullptr;
  _ownerObject = nullptr;
  if (ownerObject) _owner = FindOn<IBlastOwner>(ownerObject, &_ownerObject);
}

// The action runs from Deliver after the target's OnBlast, and sees the force as the owner left
// it.
void BounceObject::AddBlastAction(std::function<void(IBlastTarget*, const BlastData&)> action) {
  onBounce.Add(std::move(action));
}

std::string BounceObject::blastObjectName() const { return named ? named->key.value() : std::string(); }

float BounceObject::weight() const {
  engine::Rigidbody* b = body.get();
  return (!b || b->isKinematic()) ? 1000.0f : b->mass();
}

void BounceObject::Awake() {
  FindOwner();
  named = GetComponent<NamedObject>();
  body = GetComponent<engine::Rigidbody>();
  helper = FindOn<IPhysicsObject>(engine::Component::gameObject(), &helperObject);
  // Kept as the base for the halving on a throw: 50 becomes 25, and a second throw gives 25 again,
  // not 12.5.
  defaultMinImpactForce = minImpactForce;
}

void BounceObject::Start() {
  if (auto* onThrow = ThrowEventOf(*this)) onThrow->Add(this, &BounceObject::PhysicsObject_onThrow);
  ignoreTimer = startIgnoreTime;
}

void BounceObject::OnDestroy() {
  if (auto* onThrow = ThrowEventOf(*this)) onThrow->RemoveAll(this);
}

void BounceObject::OnSpawn() {
  FindOwner();
  minImpactForce = defaultMinImpactForce;
  ignoreTimer = startIgnoreTime;
  bounceList.clear();
  liftedOwner = nullptr;
}

void BounceObject::PhysicsObject_onThrow(ActorActionLift* lifter, Vector3) {
  ActorController* thrower = lifter ? lifter->controller.get() : nullptr;
  // OnCollisionEnter skips contacts with this object, so a thrown body does not push its own
  // thrower on the way out.
  liftedOwner = thrower ? thrower->gameObject() : nullptr;
  _owner = thrower;
  _ownerObject = thrower;
  // A thrown object bounces more easily.
  minImpactForce = defaultMinImpactForce * 0.5f;
}

void BounceObject::OnCollisionEnter(const engine::Collision& collision) {
  engine::Rigidbody* b = body.get();
  if (!b || b->velocity().magnitude() < minImpactVelocity || !isActiveAndEnabled()) return;
  if (liftedOwner && collision.gameObject() == liftedOwner.get()) return;
  engine::Rigidbody* otherBody = collision.rigidbody();
  const float impulse = collision.impulse().magnitude();
  engine::Ref<engine::Object> targetObject;
  IBlastTarget* target =
      otherBody && impulse >= minImpactForce ? FindOn<IBlastTarget>(otherBody->gameObject(), &targetObject) : nullptr;
  if (!target) return;
  if (std::any_of(bounceList.begin(), bounceList.end(), [&](const BounceData& d) { return d.targetObject == targetObject; }))
    return;
  bounceList.push_back(BounceData{target, targetObject, bounceCoolTime});

  const Vector3 centre = helperObject && helper ? helper->centerPoint() : transform()->position();
  Vector3 direction, point, normal;
  for (const engine::ContactPoint& c : collision.contacts()) {
    if (directionType == DirectionType::Default) {
      const Vector3 d = c.point - centre;
      // Each contact adds a unit vector, so far contacts count no more than near ones; one at the
      // centre has no direction and adds nothing.
      direction += d.magnitude() < 1e-5f ? Vector3::zero() : d.normalized();
    } else {
      direction -= c.normal;
    }
    point += c.point;
    normal += c.normal;
  }
  // At least 1, so a collision without contacts does not divide by zero.
  const float n = static_cast<float>(std::max(1, collision.contactCount()));
  direction = direction.magnitude() < 1e-5f ? Vector3::zero() : direction.normalized();
  // With bouncePower 10, reflectRate 0.1 and impulse 60, w is 16; a direction of (0.6, -0.8, 0)
  // then gives the force (9.6, 0, 0), as the sideways part is not scaled up for the lost height.
  const float w = bouncePower + impulse * reflectRate;
  BlastTarget entry;
  entry.target = target;
  entry.targetObject = targetObject;
  entry.blast.origin = this;
  entry.blast.owner = blastOwner();
  entry.ownerObject = _ownerObject;
  entry.blast.impactType = impactType;
  entry.blast.point = point / n;
  entry.blast.normal = normal / n;
  // A bounce never pushes downwards.
  entry.blast.force = Vector3{direction.x * w, std::max(direction.y, 0.0f) * w, direction.z * w};
  entry.delay = bounceDelay;
  blastList.push_back(entry);
  resetOwnerDelay = 0.5f;
  minImpactForce = defaultMinImpactForce;
}

// The owner hears of the impact once, just before the target receives it, so an owner that
// scales the impact scales it once.
void BounceObject::Deliver(BlastTarget& entry) {
  if (!entry.targetObject) return;
  // An owner that went away while the entry waited is dropped, but the target still gets its push.
  if (!entry.ownerObject) entry.blast.owner = nullptr;
  if (entry.blast.owner) entry.blast.owner->OnBlastOwnerWillBlast(entry.target, entry.blast);
  entry.target->OnBlast(entry.blast);
  onBounce.Invoke(entry.target, entry.blast);
}

void BounceObject::Update() {
  const float dt = engine::Time::deltaTime();
  for (BounceData& d : bounceList) d.coolTime -= dt;
  std::erase_if(bounceList, [](const BounceData& d) { return d.coolTime <= 0.0f || !d.targetObject; });

  if (!blastList.empty()) {
    engine::Rigidbody* b = body.get();
    if (b && b->detectCollisions() && ignoreTimer <= 0.0f) {
      bool delivered = false;
      // A target's handler may bounce this body again: work on the list as it stands and keep
      // what its handlers add.
      std::vector<BlastTarget> pending = std::move(blastList);
      blastList.clear();
      std::vector<BlastTarget> kept;
      for (BlastTarget& entry : pending) {
        // The delay is tested before it is reduced: 0.25 at frames of 0.125 waits two Updates and
        // is delivered in the third.
        if (entry.delay > 0.0f) {
          entry.delay -= dt;
          kept.push_back(std::move(entry));
        } else {
          Deliver(entry);
          delivered = true;
        }
      }
      // blastList now holds what handlers queued during the loop; without this step the next line
      // would lose it.
      kept.insert(kept.end(), std::make_move_iterator(blastList.begin()), std::make_move_iterator(blastList.end()));
      blastList = std::move(kept);
      if (delivered) {
        if (DoAnimation* a = bounceAnimation.get()) a->Play();
        if (PoolingSoundPlayer* se = boundSe.get()) se->Play();
      }
    } else {
      // Pushes queued while the ignore time runs or collisions are off are dropped, not postponed.
      blastList.clear();
    }
  }
  // Puts the hierarchy's owner back in place of the thrower, whose contacts then count again.
  if (resetOwnerDelay > 0.0f) {
    resetOwnerDelay -= dt;
    FindOwner();
    liftedOwner = nullptr;
  }
  if (ignoreTimer > 0.0f) ignoreTimer -= dt;
}

void BounceObject::VisitFields(engine::FieldVisitor& v) {
  BaseObject::VisitFields(v);
  v("directionType", directionType)("impactType", impactType)("bouncePower", bouncePower)("reflectRate", reflectRate);
  v("startIgnoreTime", startIgnoreTime)("bounceDelay", bounceDelay)("bounceCoolTime", bounceCoolTime);
  v("minImpactForce", minImpactForce)("minImpactVelocity", minImpactVelocity)("bounceAnimation", bounceAnimation);
  v("boundSe", boundSe);
}

}  // namespace IngameObject
