#pragma once
// AutoCulledLOD: gives an object without its own level-of-detail setting a single level that
// culls it once it is smaller than screenRelativeTransitionHeight of the screen, then measures
// the group's bounds a little later (after the object has settled).
#include "engine/core/behaviour.h"
#include "engine/core/ref.h"
#include "engine/render/lod_group.h"
#include "engine/time/routine.h"

class AutoCulledLOD : public engine::Behaviour {
 public:
  float screenRelativeTransitionHeight = 0.015f;
  bool autoApply = true;
  float recalculateBoundsTime = 0.5f;
  engine::Ref<engine::LODGroup> group;

  void Apply();
  engine::Routine BuildBouns();

  void Start() override;
  void VisitFields(engine::FieldVisitor& v) override;
};
