/*
 * A timer in Update calls Check, which sets the light's intensity and on/off state from the camera
 * distance. The fade is computed from the intensity stored in Awake.
 */
#include "game/presentation/auto_light_lod.h"

#include "engine/core/component_registry.h"
#include "engine/core/transform.h"
#include "engine/math/random.h"
#include "engine/time/time.h"
#include "game/presentation/camera_target_manager.h"

ENGINE_REGISTER_COMPONENT(AutoLightLOD, "AutoLightLOD");

void AutoLightLOD::Awake() {
  light = GetComponent<engine::Light>();
  if (!light) {
    enabled(false);
    return;
  }
  // Kept as the fixed base: scaling the current intensity instead would compound the fade with
  // each check.
  startIntensity = light->intensity;
  lastTime = engine::Time::time();
}

void AutoLightLOD::OnEnable() { currentTimeToInterval = 0.0f; }

void AutoLightLOD::Update() {
  float now = engine::Time::time();
  currentTimeToInterval -= now - lastTime;
  lastTime = now;
  if (currentTimeToInterval > 0.0f) return;
  currentTimeToInterval = updateInterval - engine::Random::value() * currentTimeToInterval;
  Check();
}

void AutoLightLOD::Check() {
  engine::Light* l = light.get();
  engine::Camera* cam = CameraTargetManager::mainCamera();
  // Without a main camera the light keeps its last state.
  if (!l || !cam) return;
  float d = engine::Vector3::Distance(cam->transform()->position(), transform()->position());
  bool on = d < farDistance;
  if (l->enabled() != on) l->enabled(on);
  if (!on) return;
  // With near 80 and far 100, d = 95 leaves 1 - 15 / 20 = 0.25 of the intensity. Equal distances
  // never reach the division, since d is then already below nearDistance.
  l->intensity = d < nearDistance ? startIntensity
                                  : startIntensity * (1.0f - (d - nearDistance) / (farDistance - nearDistance));
}

void AutoLightLOD::VisitFields(engine::FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("nearDistance", nearDistance)("farDistance", farDistance)("updateInterval", updateInterval);
}
