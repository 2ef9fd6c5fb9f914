#pragma once
// ActorTriggerCollect: a sensor on a trigger volume in front of or around an actor. It keeps the
// colliders of chosen layers that are inside, in order of entry, and answers nearest-thing and
// distance questions about them (the navigation agent's jump, drop, wall and climb tests, the
// computer players' lift and item searches).
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/fields.h"
#include "engine/core/ref.h"
#include "engine/math/vector3.h"
#include "engine/physics/layer_mask.h"

namespace engine {
class Collider;
class Rigidbody;
}  // namespace engine

class ActorTriggerCollect : public engine::Behaviour {
 public:
  engine::LayerMask targetLayer;
  bool useCollder = true;
  bool useTrigger = false;

  const std::vector<engine::Ref<engine::Collider>>& TriggerObjects() const { return _triggerObjects; }
  int Count() const { return static_cast<int>(_triggerObjects.size()); }
  bool IsEmpty() const { return _triggerObjects.empty(); }

  engine::Collider* NearObject(engine::Vector3 pos) const;
  bool IsNearObjectOnLayer(engine::Vector3 pos, engine::LayerMask layer) const;
  engine::Rigidbody* NearPhysicsObject(engine::Vector3 pos) const;
  bool IsNearPhysicsObjectOnLayer(engine::Vector3 pos, engine::LayerMask layer) const;
  // The largest float value when nothing live is inside.
  float ClosestDistance(engine::Vector3 point) const;
  bool ClosestDistanceToHigh(engine::Vector3 point, float height, engine::Vector3& hitPoint, float& distance) const;

  void OnTriggerEnter(engine::Collider* other) override;
  void OnTriggerExit(engine::Collider* other) override;
  void LateUpdate() override;
  void OnDisable() override;
  void VisitFields(engine::FieldVisitor& v) override;

 private:
  bool Accepts(const engine::Collider* other) const;
  // The collider's nearest point to `point` (the bounding box's for a non-convex mesh).
  static engine::Vector3 NearestPoint(const engine::Collider* collider, engine::Vector3 point);

  std::vector<engine::Ref<engine::Collider>> _triggerObjects;
};
