#pragma once
// AutoLightLOD: fades a light from full intensity at nearDistance from the main camera to
// nothing at farDistance, and switches it off from there, checking on its own timer.
#include "engine/core/behaviour.h"
#include "engine/core/ref.h"
#include "engine/render/light.h"

class AutoLightLOD : public engine::Behaviour {
 public:
  float nearDistance = 80.0f;
  float farDistance = 100.0f;
  float updateInterval = 0.2f;
  float currentTimeToInterval = 0.0f;
  float lastTime = 0.0f;
  engine::Ref<engine::Light> light;
  float startIntensity = 1.0f;

  void Check();

  void Awake() override;
  void OnEnable() override;
  void Update() override;
  void VisitFields(engine::FieldVisitor& v) override;
};
