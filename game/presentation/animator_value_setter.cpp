/*
 * Forwards each typed value to the Animator that Awake finds on this object or its children;
 * without one, the setters do nothing.
 */
#include "game/presentation/animator_value_setter.h"

#include "engine/core/component_registry.h"
#include "engine/core/fields.h"

ENGINE_REGISTER_COMPONENT(AnimatorValueSetter, "AnimatorValueSetter");

void AnimatorValueSetter::SetInt(int value) {
  if (engine::Animator* a = animator.get()) a->SetInteger(key, value);
}
void AnimatorValueSetter::SetBool(bool value) {
  if (engine::Animator* a = animator.get()) a->SetBool(key, value);
}
void AnimatorValueSetter::SetFloat(float value) {
  if (engine::Animator* a = animator.get()) a->SetFloat(key, value);
}

void AnimatorValueSetter::VisitFields(engine::FieldVisitor& v) {
  Behaviour::VisitFields(v);
  // Only the key is visited; Awake looks the animator up again.
  v("key", key);
}
