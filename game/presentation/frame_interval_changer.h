#pragma once
// FrameIntervalChanger: lends the dynamic-resolution manager its own frame-interval rule while
// it is active and gives the manager's values back when it is deactivated.
#include "engine/core/behaviour.h"

class FrameIntervalChanger : public engine::Behaviour {
 public:
  bool isAutoFrameInterval = true;
  float lowFrameIntervalFpsRate = 0.33f;
  float lowFrameIntervalNoInputTime = 5.0f;
  bool last_isAutoFrameInterval = true;
  float last_lowFrameIntervalFpsRate = 0.33f;
  float last_lowFrameIntervalNoInputTime = 5.0f;
  bool isAppled = false;

  void Apply(bool enable);

  void OnEnable() override { Apply(true); }
  void OnDisable() override { Apply(false); }
  void VisitFields(engine::FieldVisitor& v) override;

 private:
  bool lent_ = false;  // the manager holds this component's values now
};
