/*
 * Enter and exit take the same path: CallbacksOf finds who is to be told, ContactPoint works out
 * where, and the receiver gets one call for each collider reported, with no counting per body.
 */
#include "game/actor/spot_object.h"

#include "engine/core/component_registry.h"
#include "engine/core/scene_object.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"

ENGINE_REGISTER_COMPONENT(SpotObject, "SpotObject");

ISpotCallbacks* SpotObject::CallbacksOf(engine::Collider* other) {
  // Trigger colliders are passed over, so overlapping zones do not report each other.
  if (!other || other->isTrigger()) return nullptr;
  // A collider on a child object reports to the body carrying it, so the callbacks must sit on the
  // body's own object.
  engine::SceneObject* owner = other->attachedRigidbody() ? other->attachedRigidbody()->gameObject() : other->gameObject();
  for (engine::Component* c : owner->GetComponents<engine::Component>())
    if (auto* cb = dynamic_cast<ISpotCallbacks*>(c)) return cb;
  return nullptr;
}

engine::Vector3 SpotObject::ContactPoint(engine::Collider* other) const { return other->ClosestPoint(transform()->position()); }

// For a box zone with its top at 4, the point (3, 2, 5) inside it is asked as (3, 1002, 5) and
// gives 4.
float SpotObject::SurfaceHeight(engine::Vector3 point) const {
  auto* own = GetComponent<engine::Collider>();
  if (!own) return transform()->position().y;
  // Far enough above that the closest point of the volume lies on its top.
  return own->ClosestPoint(point + engine::Vector3::up() * 1000.0f).y;
}

void SpotObject::OnTriggerEnter(engine::Collider* other) {
  if (ISpotCallbacks* cb = CallbacksOf(other)) cb->OnSpotEnter(this, ContactPoint(other));
}

void SpotObject::OnTriggerExit(engine::Collider* other) {
  if (ISpotCallbacks* cb = CallbacksOf(other)) cb->OnSpotExit(this, ContactPoint(other));
}

void SpotObject::VisitFields(engine::FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("spotType", spotType);
}
