#pragma once
// WorldToScreenPositioner: keeps a user-interface element over a point of the 3D world. Each
// frame, after every other per-frame work, it places the element on the canvas at the point's
// screen position, fades it between the near and far visible distance, scales it with depth
// and hides it when the point is behind the camera, out of range or off the canvas; a confined
// element is pinned to the canvas border instead of hiding.
// ScreenToWorldPositioner does the opposite: it keeps a world object under a UI rectangle.
#include <functional>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/fields.h"
#include "engine/core/ref.h"
#include "engine/math/rect.h"
#include "engine/math/vector2.h"
#include "engine/math/vector3.h"
#include "game/core/range_float.h"

namespace engine {
class Camera;
class Graphic;
class RectTransform;
class SceneObject;
}  // namespace engine
class UIColorChanger;

class WorldToScreenPositioner : public engine::Behaviour {
 public:
  engine::Vector3 worldPosition;
  engine::Ref<engine::Camera> uiCamera;
  engine::Ref<engine::RectTransform> canvasTransform;
  engine::Vector2 viewOffset;
  engine::Rect viewBoundBox;
  float uiPlaneDistance = 0.0f;
  RangeFloat minmaxScale{0.0f, 10.0f};
  RangeFloat visibleDistance{14.0f, 15.0f};
  engine::Ref<UIColorChanger> visibleTransparency;
  bool isConfineInCanvas = false;
  std::vector<engine::Ref<engine::Graphic>> graphics;
  std::vector<engine::Ref<engine::SceneObject>> visibleObjects;
  engine::Rect textureRect;
  engine::Rect renderImageRect;
  bool isResolutionConvert = false;
  bool isVisible = true;
  engine::Vector3 baseScale{1.0f, 1.0f, 1.0f};

  bool hidden() const { return hidden_; }
  void hidden(bool value) { hidden_ = value; }
  void SetHidden(bool value) { hidden_ = value; }
  const std::function<bool()>& isHiddenFunction() const { return isHiddenFunction_; }
  void isHiddenFunction(std::function<bool()> test) { isHiddenFunction_ = std::move(test); }
  // The camera distances and screen points are measured from.
  static engine::Camera* displayCamera();

  void Awake() override;
  void Start() override;
  void LateUpdate() override;
  virtual void SetVisible(bool visible);
  virtual bool GetTargetPosition(engine::Vector3& position) const;

  void UpdatePosition();
  // The element's canvas-local point, depth scale and fade for the target now; false when the
  // element is not to be shown.
  bool GetScreenPos(engine::Vector2& localPoint, float& depthScale, float& fade);
  // A screen point read off a camera that renders into a texture, moved into screen pixels.
  // The depth (z) is the point's own and is kept.
  engine::Vector3 ConvertResolution(engine::Vector3 p) const;
  // uiPlaneDistance ÷ depth clamped into minmaxScale. A point on the camera's plane (depth 0 or
  // less) is as near as a point gets: the upper bound, without dividing by it.
  float DepthScale(float depth) const;

  void VisitFields(engine::FieldVisitor& v) override;

 private:
  bool hidden_ = false;
  std::function<bool()> isHiddenFunction_;
};

class ScreenToWorldPositioner : public engine::Behaviour {
 public:
  engine::Ref<engine::RectTransform> target;
  engine::Ref<engine::Camera> uiCamera;

  // The world point under the centre of target (zero when it cannot be found).
  engine::Vector3 GetWorldPosition() const;

  void Start() override;
  void Update() override;
  void VisitFields(engine::FieldVisitor& v) override;
};
