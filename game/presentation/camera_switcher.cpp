/*
 * OnEnable and OnDisable drive two independent switches, one for cameras and one for fog, each
 * with its own flag. Switching on saves what is about to change, and switching off restores from
 * that saved state.
 */
#include "game/presentation/camera_switcher.h"

#include <algorithm>

#include "engine/core/component_registry.h"

ENGINE_REGISTER_COMPONENT(CameraSwitcher, "CameraSwitcher");

void CameraSwitcher::OnEnable() {
  Switch(true);
  if (switchFog) SwitchFog(true);
}

void CameraSwitcher::OnDisable() {
  Switch(false);
  if (switchFog) SwitchFog(false);
}

void CameraSwitcher::Switch(bool enable) {
  // A second call with the same value must stop here: the cameras are already off, so rebuilding
  // hiddenCameras would lose the ones to restore.
  if (isSwitched == enable) return;
  isSwitched = enable;
  if (enable) {
    // Taken once per activation, so restoring turns on exactly what this switcher turned off.
    hiddenCameras.clear();
    for (engine::Camera* cam : engine::Camera::allCameras()) {
      bool keep = std::any_of(keepCameras.begin(), keepCameras.end(),
                              [cam](const engine::Ref<engine::Camera>& k) { return k.get() == cam; });
      if (!keep) hiddenCameras.emplace_back(cam);
    }
  }
  for (auto& ref : hiddenCameras)
    if (engine::Camera* cam = ref.get()) cam->enabled(!enable);
}

void CameraSwitcher::ApplyFog(const FogSetting& f) {
  engine::RenderSettings::fog(f.fog);
  engine::RenderSettings::fogColor(f.fogColor);
  engine::RenderSettings::fogMode(f.fogMode);
  engine::RenderSettings::fogDensity(f.fogDensity);
}

void CameraSwitcher::SwitchFog(bool enable) {
  if (isFogSwitched == enable) return;
  isFogSwitched = enable;
  if (enable) {
    // The scene's fog has to be read before ApplyFog overwrites it. The flag above stops a
    // repeated call from saving fogSetting as the scene's own fog.
    currentFog.fog = engine::RenderSettings::fog();
    currentFog.fogMode = engine::RenderSettings::fogMode();
    currentFog.fogColor = engine::RenderSettings::fogColor();
    currentFog.fogDensity = engine::RenderSettings::fogDensity();
    ApplyFog(fogSetting);
  } else {
    ApplyFog(currentFog);
  }
}

void CameraSwitcher::VisitFields(engine::FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("keepCameras", keepCameras)("switchFog", switchFog)("fogSetting", fogSetting);
}
