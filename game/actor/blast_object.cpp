/*
 * Applies a blast to the targets inside its trigger volume, each at most once per activation.
 * Trigger calls keep the list of targets; Update hits those not yet hit, then lowers the power,
 * and the blast is spent once that reaches zero. Impact works out direction and force, then
 * informs the owner, the target and the listeners in that order. Enabling the object clears both
 * lists and restores the full power.
 */
#include "game/actor/blast_object.h"

#include <algorithm>
#include <cmath>

#include "engine/core/component_registry.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/math/quaternion.h"
#include "engine/physics/collider.h"
#include "engine/physics/primitive_colliders.h"
#include "engine/physics/rigidbody.h"
#include "engine/time/time.h"

ENGINE_REGISTER_COMPONENT(BlastObject, "BlastObject");

using engine::Quaternion;
using engine::Vector3;

namespace {
// Starts at the object itself and climbs, so the nearest owner wins.
IBlastOwner* OwnerAbove(engine::Transform* t) {
  for (; t; t = t->parent())
    for (engine::Component* c : t->gameObject()->GetComponents<engine::Component>())
      if (auto* o = dynamic_cast<IBlastOwner*>(c)) return o;
  return nullptr;
}
}  // namespace

void BlastObject::AddBlastAction(std::function<void(IBlastTarget*, const BlastData&)> action) {
  onBlast.Add(std::move(action));
}

void BlastObject::SetOwner(engine::SceneObject* ownerObject) {
  _owner = nullptr;
  if (!ownerObject) return;
  for (engine::Component* c : ownerObject->GetComponents<engine::Component>())
    if ((_owner = dynamic_cast<IBlastOwner*>(c))) {
      _ownerObject = c;
      break;
    }
}

void BlastObject::Awake() {
  _owner = OwnerAbove(transform());
  if (_owner) _ownerObject = dynamic_cast<engine::Object*>(_owner);
  _collider = GetComponent<engine::SphereCollider>();
  _body = GetComponent<engine::Rigidbody>();
  // A zero direction cannot be normalised, so it falls back to forward. Unit length keeps the
  // strength in the power alone.
  if (direction.sqrMagnitude() == 0.0f) direction.z = 1.0f;
  direction = direction.normalized();
}

// The parents may have changed since Awake, so the owner is looked up again; this replaces one
// given through SetOwner.
void BlastObject::OnSpawn() {
  _owner = OwnerAbove(transform());
  _ownerObject = _owner ? dynamic_cast<engine::Object*>(_owner) : nullptr;
}

void BlastObject::OnEnable() {
  targets.clear();
  hitTargets.clear();
  currentPower = power;
}

// Triggers and colliders without a rigidbody give an empty result. The target is the first
// matching component on the rigidbody's object, so all colliders of one body lead to the same
// target.
BlastObject::Listed BlastObject::TargetOf(engine::Collider* other) {
  Listed out;
  if (!other || other->isTrigger()) return out;
  engine::Rigidbody* body = other->attachedRigidbody();
  if (!body) return out;
  for (engine::Component* c : body->gameObject()->GetComponents<engine::Component>())
    if (auto* t = dynamic_cast<IBlastTarget*>(c)) {
      out.target = t;
      out.targetObject = c;
      out.collider = other;
      break;
    }
  return out;
}

void BlastObject::OnTriggerEnter(engine::Collider* other) {
  Listed l = TargetOf(other);
  if (l.target) targets.push_back(l);
}

// Removes one entry per leaving collider, so a body with several colliders inside stays listed
// until the last has left.
void BlastObject::OnTriggerExit(engine::Collider* other) {
  Listed l = TargetOf(other);
  if (!l.target) return;
  auto it = std::find_if(targets.begin(), targets.end(),
                         [&](const Listed& t) { return t.targetObject.get() == l.targetObject.get(); });
  if (it != targets.end()) targets.erase(it);
}

bool BlastObject::IsHit(const engine::Object* target) const {
  return std::any_of(hitTargets.begin(), hitTargets.end(), [target](const auto& h) { return h.get() == target; });
}

void BlastObject::Update() {
  if (currentPower <= 0.0f) return;
  bool clean = false;
  // A target's handler may switch this blast off or list more targets: walk a copy.
  std::vector<Listed> listed = targets;
  for (const Listed& l : listed) {
    if (!l.targetObject || !l.collider) {
      clean = true;
      continue;
    }
    if (!IsHit(l.targetObject.get())) {
      // Marked before Impact, so a handler that leads back here cannot hit the same target twice.
      // Leaving and entering again does not clear the mark.
      hitTargets.push_back(l.targetObject);
      Impact(l.target, l.collider->ClosestPoint(transform()->position()));
    }
    // Tested again because Impact may have destroyed or switched off the collider.
    if (!l.collider || !l.collider->gameObject()->activeInHierarchy()) clean = true;
  }
  // Lowered after the hits, so this frame's targets get the power from before the step. Power 10
  // with attenuationPower 5 lasts two seconds.
  currentPower -= engine::Time::deltaTime() * attenuationPower;
  if (clean)
    std::erase_if(targets, [](const Listed& t) {
      return !t.targetObject || !t.collider || !t.collider->gameObject()->activeInHierarchy();
    });
}

void BlastObject::Impact(IBlastTarget* target, Vector3 hitPoint) {
  const Vector3 origin = transform()->position();
  float r = 0.0f;
  if (engine::SphereCollider* sphere = _collider.get()) r = sphere->radius() * transform()->lossyScale().magnitude();
  float k = 1.0f;
  if (r > 0.0f) {
    float d = r - Vector3::Distance(hitPoint, origin);
    // A point on or beyond the rim gets no blast, yet Update has already marked the target, so it
    // is not tried again.
    if (d <= 0.0f) return;
    // Falls from full power at the centre to half at the rim: with r = 4 and a hit 1 away, d is 3
    // and k is 0.875 times currentPower.
    k = (d / r * 0.5f + 0.5f) * currentPower;
  }
  Vector3 v = target->centerPoint() - hitPoint;
  Vector3 u;
  switch (blastType) {
    case BlastType::Collide: u = v.normalized(); break;
    case BlastType::Directon: u = transform()->rotation() * direction; break;
    case BlastType::CollideAndDirection: {
      // LookRotation needs a direction with length, so a hit point on the target's centre uses the
      // identity instead.
      Quaternion a = v.magnitude() > Vector3::kEpsilon ? Quaternion::LookRotation(v.normalized(), Vector3::up())
                                                        : Quaternion::identity();
      Quaternion b = Quaternion::LookRotation(transform()->rotation() * direction, Vector3::up());
      // Halfway between the two rotations; the unclamped lerp shortens the quaternion, so it is
      // normalised before it turns the forward vector.
      u = Quaternion::Normalize(Quaternion::LerpUnclamped(a, b, 0.5f)) * Vector3::forward();
      break;
    }
    case BlastType::Velocity: u = _body ? _body->velocity().normalized() : v; break;
  }
  // Removes any downward push without restoring the length: (0.6, -0.8, 0) becomes (0.6, 0, 0),
  // and the force is 0.6 times k.
  u.y = std::max(u.y, 0.0f);
  BlastData blast;
  blast.origin = this;
  // _owner is a plain interface pointer, so it is passed on only while the _ownerObject reference
  // still holds.
  blast.owner = _ownerObject ? _owner : nullptr;
  blast.impactType = impactType;
  blast.point = hitPoint;
  blast.normal = -u;
  blast.force = u * k;
  if (blast.owner) blast.owner->OnBlastOwnerWillBlast(target, blast);
  target->OnBlast(blast);
  onBlast.Invoke(target, blast);
}

void BlastObject::VisitFields(engine::FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("blastType", blastType)("impactType", impactType)("power", power)("direction", direction);
  v("attenuationPower", attenuationPower);
}
