/*
 * Overrides the engine's global frame pacing for as long as this component lives. Awake records
 * the values in force, Start applies the configured ones, and OnDestroy writes the recorded ones
 * back, so the recording has to come before the change.
 */
#include "game/presentation/vsync_changer.h"

#include "engine/core/component_registry.h"
#include "engine/core/fields.h"
#include "engine/render/frame_pacing.h"
#include "game/presentation/dynamic_resolution_manager.h"

ENGINE_REGISTER_COMPONENT(VsyncChanger, "VsyncChanger");

void VsyncChanger::Awake() {
  startFps = engine::FrameRate::targetFrameRate();
  startSync = engine::QualitySettings::vSyncCount();
  startFrameInterval = engine::OnDemandRendering::renderFrameInterval();
}

void VsyncChanger::Start() {
  engine::FrameRate::targetFrameRate(targetFps);
  // A count of 2 waits two screen refreshes per frame, which on a 60 Hz screen gives 30 frames a
  // second; rates other than 30 and 60 use no vertical sync.
  engine::QualitySettings::vSyncCount(targetFps == 30 ? 2 : targetFps == 60 ? 1 : 0);
  if (DynamicResolutionManager::hasInstance()) DynamicResolutionManager::instance()->isAutoFrameInterval = false;
  engine::OnDemandRendering::renderFrameInterval(targetFrameInterval);
}

void VsyncChanger::OnDestroy() {
  if (DynamicResolutionManager::hasInstance()) DynamicResolutionManager::instance()->isAutoFrameInterval = true;
  engine::FrameRate::targetFrameRate(startFps);
  engine::QualitySettings::vSyncCount(startSync);
  engine::OnDemandRendering::renderFrameInterval(startFrameInterval);
}

void VsyncChanger::VisitFields(engine::FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("targetFps", targetFps)("targetFrameInterval", targetFrameInterval);
}
