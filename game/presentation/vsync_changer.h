#pragma once
// VsyncChanger: fixes the frame rate, the vertical sync and the render frame interval for its
// scene (and turns the dynamic-resolution manager's frame-interval rule off meanwhile); gives
// the engine's former values back when destroyed.
#include "engine/core/behaviour.h"

class VsyncChanger : public engine::Behaviour {
 public:
  int targetFps = 30;
  int targetFrameInterval = 1;
  int startFps = -1;
  int startSync = 1;
  int startFrameInterval = 1;

  void Awake() override;
  void Start() override;
  void OnDestroy() override;
  void VisitFields(engine::FieldVisitor& v) override;
};
