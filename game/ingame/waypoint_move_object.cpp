/*
 * Moves an object toward the current waypoint of its route, one fixed step at a time and in its
 * parent's frame. Each step advances the stored localPosition and localRotation instead of reading
 * the transform back, then hands the pose to the rigidbody if there is one. On arrival the owner
 * sends a sync action with the next index and direction. The target changes in that action's
 * handler, registered in Start, not at the moment of the request.
 */
#include "game/ingame/waypoint_move_object.h"

#include "engine/core/component_registry.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/physics/rigidbody.h"
#include "engine/time/time.h"
#include "game/actor/waypoint_route.h"

ENGINE_REGISTER_COMPONENT(IngameObject::WaypointMoveObject, "IngameObject.WaypointMoveObject");

namespace IngameObject {

using engine::Quaternion;
using engine::Vector3;

void WaypointMoveObject::Awake() { body = GetComponent<engine::Rigidbody>(); }

void WaypointMoveObject::Start() {
  RegisterSyncAction(syncSwitchWaypointId, "switchWaypoint", [this](const Value& idx, const Value& back) {
    OnSyncSwitchWaypoint(idx.AsInt32().value_or(-1), back.AsBool().value_or(false));
  });
  localPosition = transform()->localPosition();
  localRotation = transform()->localRotation();
}

// An index that yields no waypoint leaves currentWaypoint empty, and the next FixedUpdate then
// starts again from the route's root.
void WaypointMoveObject::OnSyncSwitchWaypoint(int index, bool back) {
  if (!route) return;
  currentWaypoint = route->GetWaypoint(index, false);
  isBack = back;
}

void WaypointMoveObject::FixedUpdate() {
  WaypointRoute* r = route.get();
  if (!r) return;
  const float dt = engine::Time::fixedDeltaTime();
  // Limits for one step: with the default speeds and a 0.02 s step, s is 0.02 and a is 0.64.
  const float s = velocity * dt;
  const float a = angVelocity * dt;
  if (!currentWaypoint) {
    currentWaypoint = r->root;
    requestIdx = r->IndexOf(currentWaypoint.get());
    requestBack = isBack;
  }
  WaypointLink* target = currentWaypoint.get();
  if (!target) return;
  engine::Transform* parent = transform()->parent();
  const Quaternion parentRotation = parent ? parent->rotation() : Quaternion::identity();
  const Vector3 targetPosition = parent ? parent->InverseTransformPoint(target->position()) : target->position();
  const Quaternion targetRotation = Quaternion::Inverse(parentRotation) * target->transform()->rotation();
  localPosition = Vector3::MoveTowards(localPosition, targetPosition, s);
  localRotation = Quaternion::RotateTowards(localRotation, targetRotation, a);
  if (body) {
    body->MovePosition(parent ? parent->TransformPoint(localPosition) : localPosition);
    body->MoveRotation(parentRotation * localRotation);
  } else {
    transform()->localPosition(localPosition);
    transform()->localRotation(localRotation);
  }
  if (!isMine()) return;
  // Arrival needs both position and rotation to be less than one step away. A velocity or
  // angVelocity of 0 makes its limit 0, so the test never passes and the object stays with its
  // waypoint.
  if ((targetPosition - localPosition).sqrMagnitude() >= s * s || Quaternion::Angle(localRotation, targetRotation) >= a)
    return;
  WaypointLink* next = r->NextWaypoint(target, isBack, false);
  bool direction = isBack;
  if (!next) {
    // The end of the line: turn round (a lone waypoint has nowhere to go and stays put).
    next = r->NextWaypoint(target, !isBack, false);
    direction = !isBack;
  }
  if (!next) return;
  const int index = r->IndexOf(next);
  // Arrival stays true on later steps until the switch takes effect, so the last request is
  // remembered and an identical one is not sent again.
  if (index == requestIdx && direction == requestBack) return;
  requestIdx = index;
  requestBack = direction;
  RequestSyncAction(syncSwitchWaypointId, {Value(static_cast<int32_t>(index)), Value(direction)});
}

void WaypointMoveObject::VisitFields(engine::FieldVisitor& v) {
  BaseObject::VisitFields(v);
  v("route", route)("velocity", velocity)("angVelocity", angVelocity)("isBack", isBack);
}

}  // namespace IngameObject
