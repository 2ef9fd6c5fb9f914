#pragma once
// CameraTargetManager: the registry of the game's cameras. Its main camera is the registered
// camera of highest depth (the first registered among equals); distance rules of scene objects
// and screen markers measure from it. CameraTarget registers its camera while enabled.
#include <vector>

#include "engine/core/ref.h"
#include "engine/render/camera.h"
#include "game/core/singleton_behaviour.h"

class CameraTargetManager : public SingletonGenerateBehaviour<CameraTargetManager> {
 public:
  std::vector<engine::Ref<engine::Camera>> _cameras;
  static inline engine::Ref<engine::Camera> _mainCamera;

  // The chosen camera while a manager exists (none when nothing is registered); otherwise the
  // engine's main camera.
  static engine::Camera* mainCamera();
  const std::vector<engine::Ref<engine::Camera>>& cameras() const { return _cameras; }

  void AddCamera(engine::Camera* camera);
  void RemoveCamera(engine::Camera* camera);
  void SetMainCamera();
};

class CameraTarget : public engine::Behaviour {
 public:
  engine::Camera* camera() const { return camera_.get(); }

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  engine::Ref<engine::Camera> camera_;
};
