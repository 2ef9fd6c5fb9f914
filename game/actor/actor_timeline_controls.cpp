/*
 * Turns a clip's start, stop and time calls into two effects: pausing the input of the actor above
 * this object, and holding the object on a named bone of the actor's skin. Both search upwards on
 * first use and keep what they find. For the bone, the start call places the object and hands over
 * to LateUpdate, until the stop call ends the following and drops the cached bones.
 */
#include "game/actor/actor_timeline_controls.h"

#include "game/actor/actor_controller.h"
#include "game/actor/actor_input.h"
#include "game/actor/actor_skin_loader.h"
#include "game/core/transform_helper.h"

ENGINE_REGISTER_COMPONENT(ActorTimelineActionControl, "ActorTimelineActionControl");
ENGINE_REGISTER_COMPONENT(ActorTimelineAttachJoint, "ActorTimelineAttachJoint");

void ActorTimelineActionControl::VisitFields(engine::FieldVisitor& v) {
  engine::Behaviour::VisitFields(v);
  v("beginControl", beginControl)("endControl", endControl);
}

void ActorTimelineActionControl::Action(ControlType type) {
  if (!_actor) _actor = GetComponentInParent<ActorController>(true);
  ActorController* actor = _actor.get();
  if (!actor || (type != ControlType::InputDisable && type != ControlType::InputEnable)) return;
  if (ActorInput* input = actor->input.get()) input->isPause(type == ControlType::InputDisable);
}

void ActorTimelineAttachJoint::VisitFields(engine::FieldVisitor& v) {
  engine::Behaviour::VisitFields(v);
  v("attachJointName", attachJointName)("localPoint", localPoint)("localRotaion", localRotaion);
}

engine::Transform* ActorTimelineAttachJoint::rootBone() {
  if (!_rootBone)
    if (auto* loader = GetComponentInParent<ActorSkinLoader>(true)) _rootBone = loader->rootBone();
  return _rootBone.get();
}

// An empty name or a failed search leaves the cache empty, so the next call searches again.
engine::Transform* ActorTimelineAttachJoint::attachJoint() {
  if (!_attachJoint)
    if (engine::Transform* root = rootBone(); root && !attachJointName.empty())
      _attachJoint = Transform_Helper::FindChild(root, attachJointName);
  return _attachJoint.get();
}

void ActorTimelineAttachJoint::UpdateJoint() {
  engine::Transform* joint = attachJoint();
  if (!joint) return;
  // The offset turns about the joint's own axes: a joint turned 90 degrees about Y with
  // localRotaion (0, 90, 0) puts this object at 180.
  transform()->rotation(joint->rotation() * engine::Quaternion::Euler(localRotaion));
  transform()->position(joint->TransformPoint(localPoint));
}

void ActorTimelineAttachJoint::OnControlTimeStart() {
  UpdateJoint();
  isUpdate = true;
}

void ActorTimelineAttachJoint::OnControlTimeStop() {
  // Forgotten between clips, so a skin change in between is picked up.
  _attachJoint = nullptr;
  _rootBone = nullptr;
  isUpdate = false;
}

void ActorTimelineAttachJoint::SetTime(double) {
  // While isUpdate is set LateUpdate does the moving; this places the object only when time is set
  // outside a running clip.
  if (!isUpdate) UpdateJoint();
}

void ActorTimelineAttachJoint::LateUpdate() {
  if (isUpdate) UpdateJoint();
}
