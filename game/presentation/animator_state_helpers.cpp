/*
 * Animator state scripts that turn entering, updating or leaving a state into an action call, a
 * parameter write or a layer weight change. Each callback compares the configured timing with its
 * own moment, then hands over to the shared UpdateProperty or UpdateLayer. A timed weight change
 * is passed on to a routine that runs on a behaviour at or above the animator, so it proceeds
 * frame by frame outside the callback.
 */
#include "game/presentation/animator_state_helpers.h"

#include <cmath>

#include "engine/core/scene_object.h"
#include "engine/math/mathf.h"
#include "engine/time/time.h"

ENGINE_REGISTER_STATE_BEHAVIOUR(AnimatorStateAction, "AnimatorStateAction");
ENGINE_REGISTER_STATE_BEHAVIOUR(AnimatorStateChangeProperty, "AnimatorStateChangeProperty");
ENGINE_REGISTER_STATE_BEHAVIOUR(AnimatorStateLayer, "AnimatorStateLayer");

// ---- action --------------------------------------------------------------------------------------

IAnimatorActionCallback* AnimatorStateAction::GetOwner(engine::Animator& animator) {
  return animator.GetComponentInParent<IAnimatorActionCallback>();
}

void AnimatorStateAction::OnStateEnter(engine::Animator& animator, const engine::AnimatorStateInfo&, int) {
  // With no receiver at or above the animator, the action is dropped silently.
  if (IAnimatorActionCallback* owner = GetOwner(animator)) owner->OnCallAction(actionName);
}

// ---- parameter -----------------------------------------------------------------------------------

void AnimatorStateChangeProperty::UpdateProperty(engine::Animator& animator) {
  int id = propertyId.hash();
  // A zero hash counts as no parameter chosen, so nothing is written.
  if (id == 0) return;
  switch (propertyType) {
    case PropertyType::None:
      break;
    case PropertyType::Integer:
      animator.SetInteger(id, intValue);
      break;
    case PropertyType::Float:
      animator.SetFloat(id, floatValue);
      break;
    case PropertyType::Bool:
      animator.SetBool(id, boolValue);
      break;
  }
}

void AnimatorStateChangeProperty::OnStateEnter(engine::Animator& animator, const engine::AnimatorStateInfo&, int) {
  if (updateTiming == Timing::Enter) UpdateProperty(animator);
}

void AnimatorStateChangeProperty::OnStateExit(engine::Animator& animator, const engine::AnimatorStateInfo&, int) {
  if (updateTiming == Timing::Exit) UpdateProperty(animator);
}

void AnimatorStateChangeProperty::VisitFields(engine::FieldVisitor& v) {
  // The id goes through the visitor as text; Set is called only when reading, so a writing pass
  // leaves propertyId untouched.
  std::string name = propertyId.value();
  v("propertyId", name);
  if (v.reading()) propertyId.Set(name);
  v("propertyType", propertyType)("updateTiming", updateTiming)("intValue", intValue)("floatValue", floatValue);
  v("boolValue", boolValue);
}

// ---- layer weight --------------------------------------------------------------------------------

void AnimatorStateLayer::OnStateEnter(engine::Animator& animator, const engine::AnimatorStateInfo&, int layerIndex) {
  if (updateTiming == Timing::Enter) UpdateLayer(animator, layerIndex);
  // Re-arms the once-per-entry latch that OnStateUpdate checks.
  isTransitionUpdated = false;
}

void AnimatorStateLayer::OnStateUpdate(engine::Animator& animator, const engine::AnimatorStateInfo&, int layerIndex) {
  if (isTransitionUpdated) return;
  if (updateTiming == Timing::OutTransition) {
    // Still blending: return without setting the latch, so the next update tries again until the
    // layer has settled.
    if (animator.IsInTransition(layerIndex)) return;
    UpdateLayer(animator, layerIndex);
    isTransitionUpdated = true;
  } else if (updateTiming == Timing::Transition) {
    // Unlike OutTransition, this applies on the first update after entry, even in mid-transition.
    UpdateLayer(animator, layerIndex);
    isTransitionUpdated = true;
  }
}

void AnimatorStateLayer::OnStateExit(engine::Animator& animator, const engine::AnimatorStateInfo&, int layerIndex) {
  if (updateTiming == Timing::Exit) UpdateLayer(animator, layerIndex);
}

void AnimatorStateLayer::UpdateLayer(engine::Animator& animator, int layerIndex) {
  // A negative weight, the default, means the layer is left alone.
  if (layerWeight < 0.0f) return;
  if (transitionTime > 0.0f) {
    if (engine::Behaviour* host = animator.GetComponentInParent<engine::Behaviour>())
      host->StartRoutine(TransitionLayer(&animator, layerIndex, layerWeight, transitionTime));
    return;
  }
  animator.SetLayerWeight(layerIndex, layerWeight);
}

engine::Routine AnimatorStateLayer::TransitionLayer(engine::Ref<engine::Animator> animator, int layerIndex, float target,
                                                    float time) {
  if (!animator) co_return;
  float current = animator->GetLayerWeight(layerIndex);
  // Fixed speed in weight per second, taken from the starting gap: from 0.25 to 1 over 0.5 s gives
  // 1.5, so a 0.02 s frame moves 0.03. UpdateLayer starts this only with a positive time, which
  // keeps the division valid.
  float rate = std::fabs((target - current) / time);
  // The reference is tested again after each wait, since the animator may be destroyed between
  // frames.
  while (animator) {
    // Exact comparison works because MoveTowards stops at the target instead of overshooting it.
    if (current == target) break;
    current = engine::Mathf::MoveTowards(current, target, rate * engine::Time::deltaTime());
    animator->SetLayerWeight(layerIndex, current);
    co_await engine::NextFrame{};
  }
}

void AnimatorStateLayer::VisitFields(engine::FieldVisitor& v) {
  v("updateTiming", updateTiming)("layerWeight", layerWeight)("transitionTime", transitionTime);
}
