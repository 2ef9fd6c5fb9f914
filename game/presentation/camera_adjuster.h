#pragma once
// CameraAdjuster: keeps the game at its design shape. On a screen taller than the design ratio
// (height ÷ width) it letterboxes every camera into a centred band and enables the belt camera
// that draws the bars; on a design-shaped or wider screen every camera gets the full viewport.
// Re-applies when the screen ratio or the number of enabled cameras changes.
#include "engine/core/event.h"
#include "engine/math/rect.h"
#include "engine/math/vector2.h"
#include "engine/physics/layer_mask.h"
#include "engine/render/camera.h"
#include "game/core/singleton_behaviour.h"

class CameraAdjuster : public SingletonBehaviour<CameraAdjuster> {
 public:
  engine::Event<> onUpdateCamera;
  engine::Vector2 aspect{16.0f, 9.0f};
  float beltInAcpectMargin = 0.005f;
  engine::LayerMask excludeLayer;
  engine::Ref<engine::Camera> beltCamera;
  bool isEditorAutoUpdate = false;
  bool isDebugUpdate = false;
  float lastAspectRate = 0.0f;
  int lastCameraCount = 0;

  engine::Rect lastCameraRect() const { return lastCameraRect_; }
  engine::Rect currentCameraRect() const { return lastCameraRect_; }
  // Screen height ÷ width in pixels.
  static float currentAspectRate();
  static engine::Vector2 screenSize();

  void Apply(float aspectRate);
  void OnApply() { Apply(currentAspectRate()); }
  void ApplyCurrentRect(engine::Camera* camera);
  void UpdateAspect();

  void Awake() override;
  void LateUpdate() override { UpdateAspect(); }
  void VisitFields(engine::FieldVisitor& v) override;

 private:
  engine::Rect lastCameraRect_{0.0f, 0.0f, 1.0f, 1.0f};
};
