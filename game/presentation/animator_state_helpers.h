#pragma once
// State scripts designers attach to animator states, so animation data decides when things
// happen: tell the owner an action is due (AnimatorStateAction), set a parameter
// (AnimatorStateChangeProperty), blend the state's layer weight (AnimatorStateLayer) or play a
// sound effect at the character (AnimatorStateSound, animator_state_sound.h).
#include <string>

#include "engine/anim/animator.h"
#include "engine/anim/state_machine_behaviour.h"
#include "engine/core/fields.h"
#include "engine/core/ref.h"
#include "engine/time/routine.h"
#include "game/core/string_hash.h"

// Receives the action names of AnimatorStateAction (the actor's animation part implements it).
class IAnimatorActionCallback {
 public:
  virtual ~IAnimatorActionCallback() = default;
  virtual void OnCallAction(const std::string& actionName) = 0;
};

class AnimatorStateAction : public engine::StateMachineBehaviour {
 public:
  std::string actionName;

  // The first IAnimatorActionCallback on the animator's object or its ancestors.
  static IAnimatorActionCallback* GetOwner(engine::Animator& animator);

  void OnStateEnter(engine::Animator& animator, const engine::AnimatorStateInfo& info, int layerIndex) override;
  void VisitFields(engine::FieldVisitor& v) override { v("actionName", actionName); }
};

class AnimatorStateChangeProperty : public engine::StateMachineBehaviour {
 public:
  enum class PropertyType { None = 0, Integer = 1, Float = 2, Bool = 3 };
  enum class Timing { None = 0, Enter = 1, Exit = 2 };

  StringHash propertyId;
  PropertyType propertyType = PropertyType::Integer;
  Timing updateTiming = Timing::Enter;
  int intValue = 0;
  float floatValue = 0.0f;
  bool boolValue = false;

  void UpdateProperty(engine::Animator& animator);

  void OnStateEnter(engine::Animator& animator, const engine::AnimatorStateInfo& info, int layerIndex) override;
  void OnStateExit(engine::Animator& animator, const engine::AnimatorStateInfo& info, int layerIndex) override;
  void VisitFields(engine::FieldVisitor& v) override;
};

class AnimatorStateLayer : public engine::StateMachineBehaviour {
 public:
  enum class Timing { None = 0, Enter = 1, Exit = 2, OutTransition = 3, Transition = 4 };

  Timing updateTiming = Timing::None;
  float layerWeight = -1.0f;
  float transitionTime = 0.0f;
  bool isTransitionUpdated = false;

  void UpdateLayer(engine::Animator& animator, int layerIndex);
  // Blends the layer to `target` over `time` seconds whatever the starting weight. A free
  // routine (not tied to this script), so it survives nothing it should not.
  static engine::Routine TransitionLayer(engine::Ref<engine::Animator> animator, int layerIndex, float target,
                                         float time);

  void OnStateEnter(engine::Animator& animator, const engine::AnimatorStateInfo& info, int layerIndex) override;
  void OnStateUpdate(engine::Animator& animator, const engine::AnimatorStateInfo& info, int layerIndex) override;
  void OnStateExit(engine::Animator& animator, const engine::AnimatorStateInfo& info, int layerIndex) override;
  void VisitFields(engine::FieldVisitor& v) override;
};

ENGINE_ENUM_NAMES(AnimatorStateChangeProperty::PropertyType, {AnimatorStateChangeProperty::PropertyType::None, "None"},
                  {AnimatorStateChangeProperty::PropertyType::Integer, "Integer"},
                  {AnimatorStateChangeProperty::PropertyType::Float, "Float"},
                  {AnimatorStateChangeProperty::PropertyType::Bool, "Bool"});
ENGINE_ENUM_NAMES(AnimatorStateChangeProperty::Timing, {AnimatorStateChangeProperty::Timing::None, "None"},
                  {AnimatorStateChangeProperty::Timing::Enter, "Enter"},
                  {AnimatorStateChangeProperty::Timing::Exit, "Exit"});
ENGINE_ENUM_NAMES(AnimatorStateLayer::Timing, {AnimatorStateLayer::Timing::None, "None"},
                  {AnimatorStateLayer::Timing::Enter, "Enter"}, {AnimatorStateLayer::Timing::Exit, "Exit"},
                  {AnimatorStateLayer::Timing::OutTransition, "OutTransition"},
                  {AnimatorStateLayer::Timing::Transition, "Transition"});
