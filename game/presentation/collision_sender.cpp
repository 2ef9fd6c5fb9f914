/*
 * Awake looks up the two handler interfaces on sendTarget, and the four contact callbacks filter
 * by layer before forwarding to them. Triggers and collisions travel separately, so a target that
 * implements one interface receives just that kind.
 */
#include "game/presentation/collision_sender.h"

#include "engine/core/component_registry.h"
#include "engine/core/scene_object.h"
#include "engine/physics/collider.h"
#include "engine/physics/collision.h"

ENGINE_REGISTER_COMPONENT(CollisionSender, "CollisionSender");

void CollisionSender::Awake() {
  if (engine::SceneObject* target = sendTarget.get()) {
    // The handlers are found once, so a sendTarget assigned after Awake has no effect.
    triggerTarget = target->GetComponent<ITriggerEvent>();
    collisionTarget = target->GetComponent<ICollisionEvent>();
  }
}

bool CollisionSender::OnTargetLayer(const engine::SceneObject* other) const {
  // A missing object never passes. The default mask of -1 has every bit set and lets all layers
  // through.
  return other && targetLayer.Contains(other->layer());
}

void CollisionSender::OnTriggerEnter(engine::Collider* other) {
  if (!other || !OnTargetLayer(other->gameObject())) return;
  // Without a handler the contact is dropped silently.
  if (ITriggerEvent* t = triggerTarget.get()) t->OnTriggerEnterEvent(other);
}

void CollisionSender::OnTriggerExit(engine::Collider* other) {
  if (!other || !OnTargetLayer(other->gameObject())) return;
  if (ITriggerEvent* t = triggerTarget.get()) t->OnTriggerExitEvent(other);
}

void CollisionSender::OnCollisionEnter(const engine::Collision& collision) {
  if (!OnTargetLayer(collision.gameObject())) return;
  if (ICollisionEvent* c = collisionTarget.get()) c->OnCollisionEnterEvent(collision);
}

void CollisionSender::OnCollisionExit(const engine::Collision& collision) {
  if (!OnTargetLayer(collision.gameObject())) return;
  if (ICollisionEvent* c = collisionTarget.get()) c->OnCollisionExitEvent(collision);
}

void CollisionSender::VisitFields(engine::FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("sendTarget", sendTarget)("targetLayer", targetLayer);
}
