#pragma once
// CameraOffsetAspect: a rig extension that shifts the virtual camera by an offset in its own
// axes, scaled by how much wider than the design shape the screen is (wider screens move it
// further, taller ones less), optionally keeping the look-at target where it was on screen.
#include "engine/math/vector3.h"
#include "engine/render/camera_rig.h"

class CameraOffsetAspect : public engine::CameraRigExtension {
 public:
  engine::Vector3 m_Offset;
  engine::CameraStage m_ApplyAfter = engine::CameraStage::Aim;
  bool m_PreserveComposition = false;
  float baseAspect = 0.5625f;

  void PostPipelineStageCallback(engine::VirtualCamera* vcam, engine::CameraStage stage, engine::CameraState& state,
                                 float deltaTime) override;
  void VisitFields(engine::FieldVisitor& v) override;
};
