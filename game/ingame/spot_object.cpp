/*
 * Tells a body when it enters or leaves a zone, and where on the zone's surface. Both trigger
 * events find the body's ISpotCallbacks receiver first and work out the point only if there is
 * one; other colliders are ignored.
 */
#include "game/ingame/spot_object.h"

#include "engine/core/component_registry.h"
#include "engine/core/scene_object.h"
#include "engine/physics/collider.h"
#include "engine/physics/rigidbody.h"

ENGINE_REGISTER_COMPONENT(SpotObject, "SpotObject");

ISpotCallbacks* SpotObject::CallbacksOf(engine::Collider* other) {
  if (!other || other->isTrigger()) return nullptr;
  // A collider on a child part leads to the object that holds the rigidbody, where the receiver is
  // looked for.
  engine::SceneObject* owner = other->attachedRigidbody() ? other->attachedRigidbody()->gameObject() : other->gameObject();
  // The interface is not a component type, so each component is tested by a cast and the first
  // match wins.
  for (engine::Component* c : owner->GetComponents<engine::Component>())
    if (auto* cb = dynamic_cast<ISpotCallbacks*>(c)) return cb;
  return nullptr;
}

engine::Vector3 SpotObject::ContactPoint(engine::Collider* other) const {
  auto* own = GetComponent<engine::Collider>();
  // The zone's surface above the body: a water zone's point is its water line there.
  engine::Vector3 above = other->bounds().center() + engine::Vector3::up() * 1000.0f;
  // For a flat-topped zone with its surface at y 2 and a body centred at (1, 0, 1), the search
  // starts from (1, 1000, 1) and gives (1, 2, 1). Without a collider of its own the zone's
  // position is used.
  return own ? own->ClosestPoint(above) : transform()->position();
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
