/*
 * Declares two behaviours that receive a clip's start, stop and time calls through ITimeControl.
 * The first acts only at the two ends of its clip and ignores the time between; the second holds
 * state from start to stop and repeats its placement every LateUpdate in that span.
 */
#pragma once
// Components that a timeline's control clips drive: ActorTimelineActionControl pauses or resumes
// the actor's input while its clip runs; ActorTimelineAttachJoint keeps its object on a bone of
// the actor's skin while its clip runs.
#include <string>

#include "engine/core/behaviour.h"
#include "engine/core/fields.h"
#include "engine/core/ref.h"
#include "engine/math/vector3.h"
#include "engine/timeline/playable.h"

class ActorController;

class ActorTimelineActionControl : public engine::Behaviour, public engine::ITimeControl {
 public:
  // None leaves the input as it is, so a clip can act at one end only: InputDisable at the start
  // with None at the end leaves the input paused. Action ignores any value but the two input ones.
  enum class ControlType : int { None = 0, InputEnable = 1, InputDisable = 2 };
  ControlType beginControl = ControlType::None;
  ControlType endControl = ControlType::None;
  engine::Ref<ActorController> _actor;

  void Action(ControlType type);
  void OnControlTimeStart() override { Action(beginControl); }
  void OnControlTimeStop() override { Action(endControl); }
  void SetTime(double time) override { (void)time; }
  void VisitFields(engine::FieldVisitor& v) override;
};

class ActorTimelineAttachJoint : public engine::Behaviour, public engine::ITimeControl {
 public:
  std::string attachJointName;
  // In the joint's space, as is localRotaion, which holds Euler angles.
  engine::Vector3 localPoint;
  engine::Vector3 localRotaion;
  // Found at run time and not listed in VisitFields; both bone caches are cleared when the clip
  // stops.
  engine::Ref<engine::Transform> _attachJoint;
  engine::Ref<engine::Transform> _rootBone;
  // True from clip start to stop; decides whether LateUpdate or SetTime places the object.
  bool isUpdate = false;

  engine::Transform* rootBone();
  engine::Transform* attachJoint();
  void UpdateJoint();
  void OnControlTimeStart() override;
  void OnControlTimeStop() override;
  void SetTime(double time) override;
  void LateUpdate() override;
  void VisitFields(engine::FieldVisitor& v) override;
};

ENGINE_ENUM_NAMES(ActorTimelineActionControl::ControlType, {ActorTimelineActionControl::ControlType::None, "None"},
                  {ActorTimelineActionControl::ControlType::InputEnable, "InputEnable"},
                  {ActorTimelineActionControl::ControlType::InputDisable, "InputDisable"});
