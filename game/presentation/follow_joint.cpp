/*
 * Start records the pose relative to the node once, and FixedUpdate replays it through the node's
 * current transform.
 */
#include "game/presentation/follow_joint.h"

#include "engine/core/component_registry.h"
#include "engine/core/transform.h"

ENGINE_REGISTER_COMPONENT(FollowJoint, "FollowJoint");

void FollowJoint::Awake() { body = GetComponent<engine::Rigidbody>(); }

void FollowJoint::Start() {
  engine::Transform* node = connectedNode.get();
  if (!node) return;
  localPos = node->InverseTransformPoint(transform()->position());
  localDir = node->InverseTransformDirection(transform()->forward());
}

void FollowJoint::FixedUpdate() {
  engine::Transform* node = connectedNode.get();
  engine::Rigidbody* rb = body.get();
  if (!node || !rb) return;
  rb->MovePosition(node->TransformPoint(localPos));
  // Only the forward direction was recorded, so roll comes from the node's up vector and the
  // body's own starting roll is not kept.
  rb->MoveRotation(engine::Quaternion::LookRotation(node->TransformDirection(localDir), node->up()));
}

void FollowJoint::VisitFields(engine::FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("connectedNode", connectedNode);
}
