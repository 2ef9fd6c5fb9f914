#pragma once
// IngameObject::WaypointMoveObject: a platform that travels back and forth along a route. Every
// client integrates the pose in the parent's frame itself; only the owner decides the next
// waypoint and tells the others, so all copies aim at the same one.
#include "engine/core/fields.h"
#include "engine/core/ref.h"
#include "engine/math/quaternion.h"
#include "engine/math/vector3.h"
#include "game/actor/base_object.h"

class WaypointLink;
class WaypointRoute;
namespace engine {
class Rigidbody;
}

namespace IngameObject {

class WaypointMoveObject : public BaseObject {
 public:
  engine::Ref<WaypointRoute> route;
  float velocity = 1.0f;
  float angVelocity = 32.0f;
  bool isBack = false;
  engine::Ref<WaypointLink> currentWaypoint;
  engine::Ref<engine::Rigidbody> body;
  engine::Vector3 localPosition;
  engine::Quaternion localRotation;
  int requestIdx = -1;
  bool requestBack = false;
  SyncActionId syncSwitchWaypointId;

  void Awake() override;
  void Start() override;
  void FixedUpdate() override;
  void VisitFields(engine::FieldVisitor& v) override;

 private:
  void OnSyncSwitchWaypoint(int index, bool back);
};

}  // namespace IngameObject
