/*
 * Update counts down a timer from game time and calls Check when it runs out. Check works out one
 * visibility flag and passes it to the listed behaviours and objects only when it changes.
 */
#include "game/presentation/auto_disable_lod.h"

#include "engine/core/component_registry.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/math/random.h"
#include "engine/time/time.h"
#include "game/presentation/camera_target_manager.h"

ENGINE_REGISTER_COMPONENT(AutoDisableLOD, "AutoDisableLOD");

void AutoDisableLOD::Awake() { lastTime = engine::Time::time(); }

void AutoDisableLOD::OnEnable() { currentTimeToInterval = 0.0f; }

void AutoDisableLOD::Update() {
  float now = engine::Time::time();
  currentTimeToInterval -= now - lastTime;
  lastTime = now;
  engine::Renderer* sync = syncRenderer.get();
  // When the followed renderer is switched on or off, the check happens in this Update instead of
  // waiting for the timer.
  if (sync && sync->enabled() != isVisible) {
    currentTimeToInterval = updateInterval;
    Check();
    return;
  }
  if (currentTimeToInterval > 0.0f) return;
  // The leftover is 0 or negative, so the wait grows: 0.2 with a leftover of -0.05 and a draw of
  // 0.5 gives 0.225.
  currentTimeToInterval = updateInterval - engine::Random::value() * currentTimeToInterval;
  Check();
}

void AutoDisableLOD::Check() {
  engine::Camera* cam = CameraTargetManager::mainCamera();
  engine::Renderer* sync = syncRenderer.get();
  bool visible = cam &&
                 engine::Vector3::Distance(cam->transform()->position(), transform()->position()) < disableDistance &&
                 (!sync || sync->enabled());
  // Without a change nothing is written, so states set by other code last until the next switch.
  if (visible == isVisible) return;
  isVisible = visible;
  for (auto& b : disableBehaviours)
    if (engine::Behaviour* x = b.get()) x->enabled(visible);
  for (auto& o : disableObjects)
    if (engine::SceneObject* x = o.get()) x->SetActive(visible);
}

void AutoDisableLOD::VisitFields(engine::FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("disableDistance", disableDistance)("updateInterval", updateInterval)("disableBehaviours", disableBehaviours);
  v("disableObjects", disableObjects)("syncRenderer", syncRenderer);
}
