/*
 * Multiplies particle curve values and trail widths in place by the factor the caller passes.
 * Neither operation keeps the original values, so calls compound: a width of 2 scaled twice by 0.5
 * ends at 0.5, and undoing a factor takes a call with its reciprocal.
 */
#include "game/presentation/particle_scale.h"

#include "engine/core/component_registry.h"
#include "engine/core/scene_object.h"
#include "engine/render/renderer.h"

ENGINE_REGISTER_COMPONENT(ParticleScale, "ParticleScale");

void ParticleScale::Scale(engine::ParticleSystem::MinMaxCurve& curve, float factor) {
  curve.constant *= factor;
  curve.constantMin *= factor;
  curve.constantMax *= factor;
  curve.curveMultiplier *= factor;
}

void ParticleScale::ScaleTrailRenderers(float factor) {
  for (engine::TrailRenderer* t : GetComponentsInChildren<engine::TrailRenderer>(true)) {
    t->startWidth *= factor;
    t->endWidth *= factor;
  }
}

void ParticleScale::VisitFields(engine::FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("particleScale", particleScale)("scaleObject", scaleObject);
}
