#pragma once
// ParticleScale: scaling operations designers bind to animations and events: multiply a
// particle curve, or the widths of the trails on the object and below.
#include "engine/core/behaviour.h"
#include "engine/render/particle_system.h"

class ParticleScale : public engine::Behaviour {
 public:
  float particleScale = 1.0f;
  bool scaleObject = true;  // designer flag, not read at run time
  float prevScale = 1.0f;

  // Multiplies the constant, the two constants and the curve multiplier.
  void Scale(engine::ParticleSystem::MinMaxCurve& curve, float factor);
  void ScaleTrailRenderers(float factor);

  void Start() override { prevScale = particleScale; }
  void VisitFields(engine::FieldVisitor& v) override;
};
