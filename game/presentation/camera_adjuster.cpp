/*
 * Apply works out one viewport rectangle, writes it to the cameras it does not skip, and records
 * the rectangle, ratio and camera count it used. LateUpdate compares those records with the
 * present values and calls Apply again only on a difference. ApplyCurrentRect hands the recorded
 * rectangle to a single camera without touching the others.
 */
#include "game/presentation/camera_adjuster.h"

#include "engine/core/component_registry.h"
#include "engine/core/scene_object.h"
#include "engine/render/screen.h"

ENGINE_REGISTER_COMPONENT(CameraAdjuster, "CameraAdjuster");

float CameraAdjuster::currentAspectRate() {
  return static_cast<float>(engine::Screen::height()) / static_cast<float>(engine::Screen::width());
}

engine::Vector2 CameraAdjuster::screenSize() {
  return {static_cast<float>(engine::Screen::width()), static_cast<float>(engine::Screen::height())};
}

void CameraAdjuster::Awake() {
  SingletonBehaviour::Awake();
  if (!isThisInstanced()) return;
  Apply(currentAspectRate());
}

void CameraAdjuster::Apply(float aspectRate) {
  // With aspect.x at zero the screen's own ratio serves as the design, so the difference below is
  // 0.
  float design = aspect.x != 0.0f ? aspect.y / aspect.x : aspectRate;
  engine::Camera* belt = beltCamera.get();
  engine::Rect rect(0.0f, 0.0f, 1.0f, 1.0f);
  bool letterbox = aspectRate - design > beltInAcpectMargin;
  if (letterbox) {
    // For a 16 by 9 design (0.5625) on a 4:3 screen (0.75), h is 0.75 and the band starts at y =
    // 0.125.
    float h = design / aspectRate;
    rect = engine::Rect(0.0f, (1.0f - h) * 0.5f, 1.0f, h);
  } else if (belt) {
    belt->enabled(false);
  }
  for (engine::Camera* cam : engine::Camera::allCameras()) {
    if (cam == belt || excludeLayer.Contains(cam->gameObject()->layer())) continue;
    if (letterbox && cam->targetTexture()) continue;  // a texture keeps its own shape
    cam->rect(rect);
  }
  if (letterbox && belt) belt->enabled(true);
  lastCameraRect_ = rect;
  lastAspectRate = aspectRate;
  // Counted after the belt camera is switched, because that switch changes the number of enabled
  // cameras; an earlier count would make UpdateAspect apply again on the next frame.
  lastCameraCount = engine::Camera::allCamerasCount();
  onUpdateCamera.Invoke();
}

void CameraAdjuster::ApplyCurrentRect(engine::Camera* camera) {
  if (camera) camera->rect(lastCameraRect_);
}

void CameraAdjuster::UpdateAspect() {
  float r = currentAspectRate();
  if (r != lastAspectRate || engine::Camera::allCamerasCount() != lastCameraCount) Apply(r);
}

void CameraAdjuster::VisitFields(engine::FieldVisitor& v) {
  SingletonBehaviour::VisitFields(v);
  v("aspect", aspect)("beltInAcpectMargin", beltInAcpectMargin)("excludeLayer", excludeLayer);
  v("beltCamera", beltCamera)("isEditorAutoUpdate", isEditorAutoUpdate)("isDebugUpdate", isDebugUpdate);
}
