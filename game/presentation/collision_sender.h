#pragma once
// CollisionSender: on a collider, passes its trigger and collision contacts with objects on the
// target layers to the ITriggerEvent and ICollisionEvent handlers of another object (found when
// it is created), so a parent can react to a child volume.
#include "engine/core/behaviour.h"
#include "engine/core/ref.h"
#include "engine/physics/layer_mask.h"
#include "game/presentation/trigger_events.h"

class CollisionSender : public engine::Behaviour {
 public:
  engine::Ref<engine::SceneObject> sendTarget;
  engine::LayerMask targetLayer{-1};
  engine::Ref<ITriggerEvent> triggerTarget;
  engine::Ref<ICollisionEvent> collisionTarget;

  void Awake() override;
  void OnTriggerEnter(engine::Collider* other) override;
  void OnTriggerExit(engine::Collider* other) override;
  void OnCollisionEnter(const engine::Collision& collision) override;
  void OnCollisionExit(const engine::Collision& collision) override;
  void VisitFields(engine::FieldVisitor& v) override;

 private:
  bool OnTargetLayer(const engine::SceneObject* other) const;
};
