#pragma once
// Camera: a viewpoint with its projection (perspective or orthographic), viewport rectangle,
// depth order, culling mask and an optional render texture. It projects points both ways
// between world, viewport (0..1) and screen (pixels, origin bottom-left) space and casts rays
// through screen points; nothing is drawn. A base camera keeps a stack of overlay cameras
// drawn on top of it. The camera looks along its transform's +z; its scale is ignored.
//
// Camera::main() is the first enabled camera tagged "MainCamera"; allCameras() every enabled
// camera on an active object, in the order they were enabled.
#include <memory>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/fields.h"
#include "engine/core/ref.h"
#include "engine/math/bounds.h"
#include "engine/math/color.h"
#include "engine/math/matrix4x4.h"
#include "engine/math/rect.h"
#include "engine/math/vector3.h"
#include "engine/physics/raycast_hit.h"  // Ray (header only)
#include "engine/render/texture.h"

namespace engine {

enum class CameraRenderType { Base = 0, Overlay = 1 };
enum class CameraClearFlags { Skybox = 1, SolidColor = 2, Depth = 3, Nothing = 4 };

class Camera : public Behaviour {
 public:
  static Camera* main();
  static std::vector<Camera*> allCameras();
  static int allCamerasCount();

  float depth() const { return depth_; }
  void depth(float d) { depth_ = d; }

  // Vertical field of view in degrees, kept within 1e-5..179.
  float fieldOfView() const { return fieldOfView_; }
  void fieldOfView(float degrees);
  bool orthographic() const { return orthographic_; }
  void orthographic(bool value) { orthographic_ = value; }
  float orthographicSize() const { return orthographicSize_; }
  void orthographicSize(float halfHeight) { orthographicSize_ = halfHeight; }
  float nearClipPlane() const { return nearClipPlane_; }
  void nearClipPlane(float d) { nearClipPlane_ = d; }
  float farClipPlane() const { return farClipPlane_; }
  void farClipPlane(float d) { farClipPlane_ = d; }

  // Viewport in 0..1 of the screen (or of the target texture); values outside are clipped when
  // the pixel rectangle is computed.
  Rect rect() const { return rect_; }
  void rect(Rect r) { rect_ = r; }
  Rect pixelRect() const;
  void pixelRect(Rect pixels);
  int pixelWidth() const;
  int pixelHeight() const;
  // Width ÷ height of the pixel rectangle, unless set; ResetAspect goes back to that.
  float aspect() const;
  void aspect(float value) { aspectOverride_ = value > 0.0f ? value : 0.0f; }
  void ResetAspect() { aspectOverride_ = 0.0f; }

  int cullingMask() const { return cullingMask_; }
  void cullingMask(int mask) { cullingMask_ = mask; }
  CameraClearFlags clearFlags() const { return clearFlags_; }
  void clearFlags(CameraClearFlags f) { clearFlags_ = f; }
  Color backgroundColor() const { return backgroundColor_; }
  void backgroundColor(Color c) { backgroundColor_ = c; }

  const std::shared_ptr<RenderTexture>& targetTexture() const { return targetTexture_; }
  void targetTexture(std::shared_ptr<RenderTexture> t) { targetTexture_ = std::move(t); }

  // Render pipeline stacking: a base camera draws its overlay cameras after itself, in list order.
  CameraRenderType renderType() const { return renderType_; }
  void renderType(CameraRenderType t) { renderType_ = t; }
  std::vector<Ref<Camera>>& cameraStack() { return cameraStack_; }
  const std::vector<Ref<Camera>>& cameraStack() const { return cameraStack_; }

  // Projection. z of a screen or viewport point is the distance in front of the camera along
  // its forward axis, in world units.
  Vector3 WorldToViewportPoint(Vector3 world) const;
  Vector3 ViewportToWorldPoint(Vector3 viewport) const;
  Vector3 WorldToScreenPoint(Vector3 world) const;
  Vector3 ScreenToWorldPoint(Vector3 screen) const;
  Vector3 ScreenToViewportPoint(Vector3 screen) const;
  Vector3 ViewportToScreenPoint(Vector3 viewport) const;
  // From the near plane through the point (perspective: away from the camera's position).
  Ray ViewportPointToRay(Vector3 viewport) const;
  Ray ScreenPointToRay(Vector3 screen) const;

  // OpenGL-style matrices, for code that wants them.
  Matrix4x4 projectionMatrix() const;
  Matrix4x4 worldToCameraMatrix() const;
  Matrix4x4 cameraToWorldMatrix() const;

  // Whether any part of the box is inside the view volume (a conservative plane test).
  bool IsInFrustum(const Bounds& worldBounds) const;
  // Whether objects on this layer are drawn by this camera.
  bool RendersLayer(int layer) const;

  void VisitFields(FieldVisitor& v) override;
  void OnEnable() override;
  void OnDisable() override;

 private:
  Vector3 ToView(Vector3 world) const;
  Vector3 FromView(Vector3 view) const;
  float TanHalfFov() const;

  float depth_ = 0.0f;
  float fieldOfView_ = 60.0f;
  bool orthographic_ = false;
  float orthographicSize_ = 5.0f;
  float nearClipPlane_ = 0.3f;
  float farClipPlane_ = 1000.0f;
  Rect rect_{0.0f, 0.0f, 1.0f, 1.0f};
  float aspectOverride_ = 0.0f;
  int cullingMask_ = -1;
  CameraClearFlags clearFlags_ = CameraClearFlags::Skybox;
  Color backgroundColor_{0.19f, 0.3f, 0.47f, 0.0f};
  std::shared_ptr<RenderTexture> targetTexture_;
  CameraRenderType renderType_ = CameraRenderType::Base;
  std::vector<Ref<Camera>> cameraStack_;
};

}  // namespace engine

ENGINE_ENUM_NAMES(engine::CameraRenderType, {engine::CameraRenderType::Base, "Base"},
                  {engine::CameraRenderType::Overlay, "Overlay"});
ENGINE_ENUM_NAMES(engine::CameraClearFlags, {engine::CameraClearFlags::Skybox, "Skybox"},
                  {engine::CameraClearFlags::SolidColor, "SolidColor"}, {engine::CameraClearFlags::Depth, "Depth"},
                  {engine::CameraClearFlags::Nothing, "Nothing"});
