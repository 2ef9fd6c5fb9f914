/*
 * Turns a hard enough collision into a blast that pushes the other body's target away. Awake finds
 * the body and the blast owner; OnCollisionEnter filters the contact, records the target in
 * bounceList, tells the owner and then delivers the blast. Update ages the list, and a target can
 * be bounced again once its entry is gone.
 */
#include "game/ingame/bounce_object.h"

#include <algorithm>

#include "engine/core/component_registry.h"
#include "engine/core/scene_object.h"
#include "engine/physics/collider.h"
#include "engine/physics/collision.h"
#include "engine/physics/rigidbody.h"
#include "engine/time/time.h"
#include "game/core/pooling_sound_player.h"

namespace IngameObject {
ENGINE_REGISTER_COMPONENT(BounceObject, "BounceObject");

namespace {
// Hands back the interface for calls and, through component, the engine object behind it, which a
// Ref can track after the target is destroyed.
IBlastTarget* TargetOn(engine::SceneObject* obj, engine::Object** component) {
  if (!obj) return nullptr;
  for (engine::Component* c : obj->GetComponents<engine::Component>())
    if (auto* t = dynamic_cast<IBlastTarget*>(c)) {
      *component = c;
      return t;
    }
  return nullptr;
}
}  // namespace

float BounceObject::weight() const {
  engine::Rigidbody* b = body.get();
  // A missing or kinematic body counts as very heavy, whatever mass it has set.
  return (!b || b->isKinematic()) ? 1000.0f : b->mass();
}

void BounceObject::Awake() {
  body = GetComponent<engine::Rigidbody>();
  // The search starts on this object and climbs the parents, so the nearest owner wins. It may
  // find none, and _owner then stays null.
  for (engine::Transform* t = transform(); t && !_owner; t = t->parent())
    for (engine::Component* c : t->gameObject()->GetComponents<engine::Component>())
      if ((_owner = dynamic_cast<IBlastOwner*>(c))) break;
}

void BounceObject::Update() {
  float dt = engine::Time::deltaTime();
  for (auto& b : bounceList) b.coolTime -= dt;
  // Also drops entries whose target has been destroyed, before their time is up.
  std::erase_if(bounceList, [](const BounceData& b) { return b.coolTime <= 0.0f || !b.target; });
}

void BounceObject::OnCollisionEnter(const engine::Collision& collision) {
  if (!isActiveAndEnabled() || collision.impulse().magnitude() < minImpactForce) return;
  engine::Rigidbody* otherBody = collision.rigidbody();
  engine::Object* component = nullptr;
  // The target is looked up on the object of the other rigidbody, so colliders without a body are
  // ignored.
  IBlastTarget* target = TargetOn(otherBody ? otherBody->gameObject() : nullptr, &component);
  if (!target || target->gameObject() == Component::gameObject()) return;
  if (std::any_of(bounceList.begin(), bounceList.end(), [&](const BounceData& b) { return b.target.get() == component; }))
    return;
  // Recorded before the blast goes out, so further contacts of the same target within coolTime,
  // 0.5 s by default, are ignored.
  bounceList.push_back(BounceData{component, coolTime});

  engine::Vector3 point = collision.contactCount() > 0 ? collision.GetContact(0).point : target->centerPoint();
  engine::Vector3 dir = (target->centerPoint() - transform()->position()).normalized();
  // Keeps a target that is lower down from being pushed into the ground. The direction is not
  // normalised again: (0.6, -0.8, 0) becomes (0.6, 0, 0), and a power of 10 then pushes with 6.
  dir.y = std::max(dir.y, 0.0f);
  BlastData blast;
  blast.origin = this;
  blast.owner = _owner;
  blast.impactType = BlastData::ImpactType::Point;
  blast.point = point;
  blast.normal = -dir;
  blast.force = dir * bouncePower;
  // The owner gets the blast before the target does, so this order matters to owners that react
  // ahead of the hit.
  if (_owner) _owner->OnBlastOwnerWillBlast(target, blast);
  target->OnBlast(blast);
  if (PoolingSoundPlayer* se = boundSe.get()) se->Play(point, 1.0f);
}

void BounceObject::VisitFields(engine::FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("bouncePower", bouncePower)("boundSe", boundSe)("minImpactForce", minImpactForce)("coolTime", coolTime);
}

}  // namespace IngameObject
