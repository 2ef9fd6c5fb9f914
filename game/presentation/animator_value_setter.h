#pragma once
// AnimatorValueSetter: sets the animator parameter named `key` from events wired in the scene.
#include <string>

#include "engine/anim/animator.h"
#include "engine/core/behaviour.h"
#include "engine/core/ref.h"

class AnimatorValueSetter : public engine::Behaviour {
 public:
  std::string key;
  engine::Ref<engine::Animator> animator;

  void SetInt(int value);
  void SetBool(bool value);
  void SetFloat(float value);

  void Awake() override { animator = GetComponentInChildren<engine::Animator>(true); }
  void VisitFields(engine::FieldVisitor& v) override;
};
