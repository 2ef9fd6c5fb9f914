/*
 * Keeps a list of the colliders inside a trigger volume and answers distance queries by walking
 * it. Enter and leave calls pass the same kind and layer filter before they change the list, and
 * LateUpdate removes entries that went inactive or were destroyed. Until that sweep an entry may
 * be dead, so the queries skip empty references. Distances are compared squared where only the
 * order matters.
 */
#include "game/actor/actor_trigger_collect.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/core/component_registry.h"
#include "engine/core/scene_object.h"
#include "engine/physics/collider.h"
#include "engine/physics/mesh_collider.h"
#include "engine/physics/rigidbody.h"
#include "game/actor/ingame_contracts.h"

ENGINE_REGISTER_COMPONENT(ActorTriggerCollect, "ActorTriggerCollect");

namespace {
bool Live(const engine::Ref<engine::Collider>& c) { return c && c->gameObject()->activeInHierarchy(); }
}  // namespace

// With the default flags solid colliders pass and triggers do not; with both flags off nothing
// passes. The layer tested is that of the collider's own object, not of its rigidbody.
bool ActorTriggerCollect::Accepts(const engine::Collider* other) const {
  if (!other) return false;
  bool kindOk = (useCollder && !other->isTrigger()) || (useTrigger && other->isTrigger());
  return kindOk && targetLayer.Contains(other->gameObject()->layer());
}

void ActorTriggerCollect::OnTriggerEnter(engine::Collider* other) {
  if (Accepts(other)) _triggerObjects.emplace_back(other);
}

void ActorTriggerCollect::OnTriggerExit(engine::Collider* other) {
  if (!Accepts(other)) return;
  auto it = std::find_if(_triggerObjects.begin(), _triggerObjects.end(),
                         [other](const engine::Ref<engine::Collider>& c) { return c.get() == other; });
  if (it != _triggerObjects.end()) _triggerObjects.erase(it);
}

void ActorTriggerCollect::LateUpdate() {
  // A collider switched off or destroyed inside the volume gets no leave call.
  if (!_triggerObjects.empty()) std::erase_if(_triggerObjects, [](const auto& c) { return !Live(c); });
}

void ActorTriggerCollect::OnDisable() { _triggerObjects.clear(); }

// The box of a non-convex mesh encloses its surface, so the answer may lie nearer than the mesh
// itself.
engine::Vector3 ActorTriggerCollect::NearestPoint(const engine::Collider* collider, engine::Vector3 point) {
  if (auto* mesh = dynamic_cast<const engine::MeshCollider*>(collider); mesh && !mesh->convex())
    return collider->ClosestPointOnBounds(point);
  return collider->ClosestPoint(point);
}

// Measures to each collider's transform position, not its surface, so a large collider can lose to
// a small one whose origin is closer. Of equal distances the earliest entry wins; null when
// nothing is inside.
engine::Collider* ActorTriggerCollect::NearObject(engine::Vector3 pos) const {
  engine::Collider* best = nullptr;
  float bestSqr = std::numeric_limits<float>::max();
  for (const auto& c : _triggerObjects) {
    engine::Collider* col = c.get();
    if (!col) continue;
    float d = (col->transform()->position() - pos).sqrMagnitude();
    if (!best || d < bestSqr) best = col, bestSqr = d;
  }
  return best;
}

// Tests the nearest object alone: when that one is on another layer the answer is false, even if a
// farther one would match.
bool ActorTriggerCollect::IsNearObjectOnLayer(engine::Vector3 pos, engine::LayerMask layer) const {
  engine::Collider* c = NearObject(pos);
  return c && layer.Contains(c->gameObject()->layer());
}

// Considers only colliders whose rigidbody's object carries an IPhysicsObject, and measures to its
// centerPoint. A body with several colliders inside is measured once for each, with the same
// result.
engine::Rigidbody* ActorTriggerCollect::NearPhysicsObject(engine::Vector3 pos) const {
  engine::Rigidbody* best = nullptr;
  float bestSqr = std::numeric_limits<float>::max();
  for (const auto& c : _triggerObjects) {
    engine::Collider* col = c.get();
    engine::Rigidbody* body = col ? col->attachedRigidbody() : nullptr;
    if (!body) continue;
    IngameObject::IPhysicsObject* phys = nullptr;
    // The cast result is stored as the loop goes, so phys ends null when no component matches.
    for (engine::Component* comp : body->gameObject()->GetComponents<engine::Component>())
      if ((phys = dynamic_cast<IngameObject::IPhysicsObject*>(comp))) break;
    if (!phys) continue;
    float d = (phys->centerPoint() - pos).sqrMagnitude();
    if (d < bestSqr) best = body, bestSqr = d;
  }
  return best;
}

bool ActorTriggerCollect::IsNearPhysicsObjectOnLayer(engine::Vector3 pos, engine::LayerMask layer) const {
  engine::Rigidbody* b = NearPhysicsObject(pos);
  // Here the layer is the rigidbody object's, which may differ from that of the collider that
  // entered.
  return b && layer.Contains(b->gameObject()->layer());
}

float ActorTriggerCollect::ClosestDistance(engine::Vector3 point) const {
  float best = std::numeric_limits<float>::max();
  for (const auto& c : _triggerObjects)
    if (engine::Collider* col = c.get()) best = std::min(best, (NearestPoint(col, point) - point).magnitude());
  return best;
}

// Searches from the raised point but measures from the original one. For point (0, 0, 0), height 2
// and a wall 3 high at x = 1, the hit is (1, 2, 0) and the distance about 2.24, not 1. With
// nothing inside, both outputs are zeroed and the result is false.
bool ActorTriggerCollect::ClosestDistanceToHigh(engine::Vector3 point, float height, engine::Vector3& hitPoint,
                                                float& distance) const {
  engine::Vector3 raised = point + engine::Vector3(0.0f, height, 0.0f);
  bool found = false;
  float bestSqr = std::numeric_limits<float>::max();
  engine::Vector3 bestPoint;
  for (const auto& c : _triggerObjects) {
    engine::Collider* col = c.get();
    if (!col) continue;
    engine::Vector3 p = NearestPoint(col, raised);
    float d = (p - point).sqrMagnitude();
    if (d < bestSqr) found = true, bestSqr = d, bestPoint = p;
  }
  hitPoint = found ? bestPoint : engine::Vector3();
  distance = found ? std::sqrt(bestSqr) : 0.0f;
  return found;
}

void ActorTriggerCollect::VisitFields(engine::FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("targetLayer", targetLayer)("useCollder", useCollder)("useTrigger", useTrigger);
}
