#pragma once
// AutoDisableLOD: switches chosen behaviours and objects off beyond disableDistance from the
// main camera (or while a followed renderer is hidden, or with no main camera at all), checking
// on its own timer with a random spread so many objects do not all check in the same frame.
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/ref.h"
#include "engine/render/renderer.h"

class AutoDisableLOD : public engine::Behaviour {
 public:
  float disableDistance = 80.0f;
  float updateInterval = 0.2f;
  std::vector<engine::Ref<engine::Behaviour>> disableBehaviours;
  std::vector<engine::Ref<engine::SceneObject>> disableObjects;
  engine::Ref<engine::Renderer> syncRenderer;
  float currentTimeToInterval = 0.0f;
  bool isVisible = true;
  float lastTime = 0.0f;

  void Check();

  void Awake() override;
  void OnEnable() override;
  void Update() override;
  void VisitFields(engine::FieldVisitor& v) override;
};
