/*
 * Once the chosen stage has run, the callback adds a scaled offset to the camera's position
 * correction. It then either moves the look-at point by the same amount or turns the camera to
 * keep the target at its former angles.
 */
#include "game/presentation/camera_offset_aspect.h"

#include "engine/core/component_registry.h"
#include "engine/render/screen.h"

ENGINE_REGISTER_COMPONENT(CameraOffsetAspect, "CameraOffsetAspect");

void CameraOffsetAspect::PostPipelineStageCallback(engine::VirtualCamera*, engine::CameraStage stage,
                                                   engine::CameraState& state, float) {
  if (stage != m_ApplyAfter) return;
  float screenRatio = static_cast<float>(engine::Screen::height()) / static_cast<float>(engine::Screen::width());
  // With baseAspect 0.5625, a 1920 by 1080 screen gives k = 1; a 2:1 screen has ratio 0.5 and
  // gives k = 1.125.
  float k = baseAspect / screenRatio;
  bool preserve = m_PreserveComposition && state.hasLookAt() && stage > engine::CameraStage::Body;
  engine::Vector2 aim;
  if (preserve) {
    // These angles must be measured before the offset goes into positionCorrection, as they
    // describe the framing to be restored.
    aim = engine::CameraRig::GetCameraRotationToTarget(state.finalOrientation(),
                                                       state.referenceLookAt - state.correctedPosition(),
                                                       state.referenceUp);
  }
  engine::Vector3 offset = state.finalOrientation() * (m_Offset * k);
  state.positionCorrection += offset;
  if (!preserve) {
    state.referenceLookAt += offset;
    return;
  }
  engine::Vector3 toTarget = state.referenceLookAt - state.correctedPosition();
  // Within about 0.00001 units of the target there is no usable direction, so the orientation
  // stays as it was.
  if (toTarget.sqrMagnitude() < 1e-10f) return;
  engine::Quaternion look = engine::Quaternion::LookRotation(toTarget, state.referenceUp);
  state.rawOrientation = engine::CameraRig::ApplyCameraRotation(look, engine::Vector2{-aim.x, -aim.y}, state.referenceUp);
}

void CameraOffsetAspect::VisitFields(engine::FieldVisitor& v) {
  CameraRigExtension::VisitFields(v);
  v("m_Offset", m_Offset)("m_ApplyAfter", m_ApplyAfter)("m_PreserveComposition", m_PreserveComposition);
  v("baseAspect", baseAspect);
}
