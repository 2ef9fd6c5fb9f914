/*
 * Holds the effect factor of a screen transition and keeps it finite and within 0..1.
 */
#include "game/presentation/ui_transition_effect.h"

#include <algorithm>
#include <cmath>

#include "engine/core/component_registry.h"

ENGINE_REGISTER_COMPONENT(UITransitionEffect, "UITransitionEffect");

void UITransitionEffect::effectFactor(float v) { effectFactor_ = std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f; }

void UITransitionEffect::VisitFields(engine::FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("effectFactor", effectFactor_)("transitionTexture", transitionTexture_);
  // Reading fills the field directly, so the value goes through the setter afterwards: a stored
  // 1.7 becomes 1.
  if (v.reading()) effectFactor(effectFactor_);
}
