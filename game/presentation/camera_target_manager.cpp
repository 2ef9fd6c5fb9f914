/*
 * CameraTarget adds its camera to the manager when enabled and removes it when disabled, and both
 * paths end in SetMainCamera, so the choice follows the list. A depth changed later counts only
 * when SetMainCamera next runs.
 */
#include "game/presentation/camera_target_manager.h"

#include "engine/core/component_registry.h"

ENGINE_REGISTER_COMPONENT(CameraTargetManager, "CameraTargetManager");
ENGINE_REGISTER_COMPONENT(CameraTarget, "CameraTarget");

engine::Camera* CameraTargetManager::mainCamera() {
  if (hasInstance()) return _mainCamera.get();
  return engine::Camera::main();
}

void CameraTargetManager::AddCamera(engine::Camera* camera) {
  if (!camera) return;
  _cameras.emplace_back(camera);
  SetMainCamera();
}

void CameraTargetManager::RemoveCamera(engine::Camera* camera) {
  for (auto it = _cameras.begin(); it != _cameras.end(); ++it) {
    if (it->get() == camera) {
      // Only the first match goes, so a camera added twice needs two removals.
      _cameras.erase(it);
      break;
    }
  }
  SetMainCamera();
}

void CameraTargetManager::SetMainCamera() {
  engine::Camera* best = nullptr;
  for (auto& ref : _cameras) {
    engine::Camera* c = ref.get();
    // The strict comparison keeps the earlier camera on a tie; references to destroyed cameras are
    // skipped.
    if (c && (!best || c->depth() > best->depth())) best = c;
  }
  _mainCamera = best;
}

void CameraTarget::Awake() { camera_ = GetComponent<engine::Camera>(); }

void CameraTarget::OnEnable() {
  if (engine::Camera* c = camera_.get()) CameraTargetManager::instance()->AddCamera(c);
}

void CameraTarget::OnDisable() {
  if (!CameraTargetManager::hasInstance()) return;
  if (engine::Camera* c = camera_.get()) CameraTargetManager::instance()->RemoveCamera(c);
}
