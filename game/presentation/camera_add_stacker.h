#pragma once
// CameraAddStacker: sits on an overlay camera and adds it to the engine main camera's overlay
// stack while enabled, ordered by priority (lower drawn first; equal priorities in the order
// they joined). It moves to the new main camera when the active scene changes, and gives the
// camera back its former render type when it leaves.
#include <memory>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/ref.h"
#include "engine/core/scene.h"
#include "engine/render/camera.h"

class CameraAddStacker : public engine::Behaviour {
 public:
  struct Stack {
    engine::Ref<engine::Camera> mainCamera;
    std::vector<engine::Ref<CameraAddStacker>> stackList;
  };

  int priority = 0;
  engine::Ref<engine::Camera> overlayCamera;
  engine::CameraRenderType lastRenderType = engine::CameraRenderType::Base;
  std::shared_ptr<Stack> addedStack;
  // One entry per base camera that has stacked overlays; lives for the whole run.
  static inline std::vector<std::shared_ptr<Stack>> targetList;

  // Where this stacker's camera goes in the base camera's overlay list.
  int GetIndex(const Stack& stack, const std::vector<engine::Ref<engine::Camera>>& overlays) const;

  void Awake() override;
  void OnDestroy() override;
  void OnEnable() override;
  void OnDisable() override;
  void VisitFields(engine::FieldVisitor& v) override;

 private:
  void Join();
  void Leave();
  void OnActiveSceneChanged(engine::Scene previous, engine::Scene next);
};
