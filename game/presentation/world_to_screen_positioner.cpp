/*
 * Projects a world point through the main camera onto a canvas each frame and moves, fades, scales
 * or hides an interface element to match. UpdatePosition drives it: GetScreenPos works out the
 * place, scale and fade or reports that the element cannot be shown, and SetVisible switches the
 * graphics and linked objects. Awake and Start must have run first, since they supply the bounds,
 * base scale, canvas and graphics list. The second component goes from a rectangle's centre
 * through its camera to a world position.
 */
#include "game/presentation/world_to_screen_positioner.h"

#include <algorithm>
#include <cmath>

#include "engine/core/component_registry.h"
#include "engine/core/scene_object.h"
#include "engine/render/camera.h"
#include "engine/render/frame_pacing.h"
#include "engine/render/screen.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/image.h"
#include "engine/ui/rect_transform.h"
#include "game/presentation/camera_target_manager.h"
#include "game/presentation/ui_color_changer.h"

ENGINE_REGISTER_COMPONENT(WorldToScreenPositioner, "WorldToScreenPositioner");
ENGINE_REGISTER_COMPONENT(ScreenToWorldPositioner, "ScreenToWorldPositioner");

using engine::Rect;
using engine::Vector2;
using engine::Vector3;

namespace {

// The search begins with the given transform itself, so callers pass the parent when the element's
// own rectangle must not be found.
engine::RectTransform* NearestRect(engine::Transform* from) {
  for (engine::Transform* t = from; t; t = t->parent())
    if (auto* rect = dynamic_cast<engine::RectTransform*>(t)) return rect;
  return nullptr;
}

// The fraction of the way from `from` to `from + length`, 0 for an empty span, kept in 0..1.
float Fraction(float value, float from, float length) {
  if (length == 0.0f) return 0.0f;
  return std::clamp((value - from) / length, 0.0f, 1.0f);
}

}  // namespace

engine::Camera* WorldToScreenPositioner::displayCamera() { return CameraTargetManager::mainCamera(); }

void WorldToScreenPositioner::Awake() {
  if (auto* image = GetComponent<engine::Image>()) {
    const float w = image->preferredWidth();
    const float h = image->preferredHeight();
    // The box is relative to the element's origin and centred on it: a 100 by 40 image gives
    // -50..50 across and -20..20 up.
    viewBoundBox = Rect(-w / 2, -h / 2, w, h);
  }
  // Depth scaling multiplies this saved scale each frame; using the live scale instead would make
  // the factor pile up.
  baseScale = transform()->localScale();
}

void WorldToScreenPositioner::Start() {
  if (!canvasTransform) canvasTransform = NearestRect(transform()->parent());
  if (!uiCamera) {
    if (auto* canvas = GetComponentInParent<engine::Canvas>(true)) uiCamera = canvas->worldCamera();
  }
  if (graphics.empty()) {
    for (engine::Graphic* g : GetComponentsInChildren<engine::Graphic>(true)) graphics.emplace_back(g);
  }
  // Hidden until the first placement shows it, so nothing flashes at the origin.
  isVisible = true;
  // SetVisible returns early when nothing changes, so isVisible is first set to true to make this
  // call really switch everything off.
  SetVisible(false);
  UpdatePosition();
}

void WorldToScreenPositioner::LateUpdate() { UpdatePosition(); }

bool WorldToScreenPositioner::GetTargetPosition(Vector3& position) const {
  position = worldPosition;
  // An override that returns false hides the element for that frame, because GetScreenPos then
  // fails.
  return true;
}

void WorldToScreenPositioner::UpdatePosition() {
  Vector2 local;
  float depthScale = 1.0f;
  float fade = 1.0f;
  // The cheap hiding tests come first, so a hidden element skips the projection. The three outputs
  // are used only when GetScreenPos returns true.
  if (hidden_ || (isHiddenFunction_ && isHiddenFunction_()) || !GetScreenPos(local, depthScale, fade)) {
    SetVisible(false);
    return;
  }
  SetVisible(true);
  transform()->localPosition(Vector3{local.x, local.y, 0.0f});
  if (UIColorChanger* changer = visibleTransparency.get()) changer->updateColor.a = fade;
  if (uiPlaneDistance > 0.0f) transform()->localScale(baseScale * depthScale);
}

float WorldToScreenPositioner::DepthScale(float depth) const {
  if (depth <= 0.0f) return minmaxScale.MaxValue();
  // With uiPlaneDistance 5, a depth of 10 gives 0.5; a depth of 0.25 gives 20, which the default
  // range cuts to 10.
  return minmaxScale.Clamp(uiPlaneDistance / depth);
}

Vector3 WorldToScreenPositioner::ConvertResolution(Vector3 p) const {
  float u = Fraction(p.x, textureRect.xMin(), textureRect.width());
  float v = Fraction(p.y, textureRect.yMin(), textureRect.height());
  const float ws = engine::ScalableBufferManager::widthScaleFactor();
  const float hs = engine::ScalableBufferManager::heightScaleFactor();
  // The fraction is divided by the buffer scale because a scaled-down picture fills only part of
  // the texture. At x 400 of a 1000 wide texture u is 0.4; with a width scale of 0.8 it becomes
  // 0.5, so a 1920 wide screen gets 960.
  u = std::clamp(ws > 0.0f ? u / ws : 0.0f, 0.0f, 1.0f);
  v = std::clamp(hs > 0.0f ? v / hs : 0.0f, 0.0f, 1.0f);
  return {renderImageRect.xMin() + u * renderImageRect.width(), renderImageRect.yMin() + v * renderImageRect.height(),
          p.z};
}

bool WorldToScreenPositioner::GetScreenPos(Vector2& localPoint, float& depthScale, float& fade) {
  engine::Camera* camera = displayCamera();
  Vector3 target;
  if (!camera || !GetTargetPosition(target)) return false;

  const float d2 = (target - camera->transform()->position()).sqrMagnitude();
  const float nearest = visibleDistance.MinValue();
  const float farthest = visibleDistance.MaxValue();
  // Comparing squares leaves the square root to points that are in the fading band.
  if (d2 > farthest * farthest) return false;
  // With the default 14..15 range a distance of 14.25 gives a fade of 0.75. Equal bounds cannot
  // divide by zero: a point beyond the near bound is then also beyond the far one and has already
  // returned.
  fade = d2 > nearest * nearest ? 1.0f - (std::sqrt(d2) - nearest) / (farthest - nearest) : 1.0f;

  if (!isResolutionConvert && camera->targetTexture() && camera->transform()->childCount() > 0) {
    const auto& texture = camera->targetTexture();
    textureRect = Rect(0, 0, static_cast<float>(texture->width()), static_cast<float>(texture->height()));
    renderImageRect = Rect(0, 0, static_cast<float>(engine::Screen::width()), static_cast<float>(engine::Screen::height()));
    // The flag also marks the two rectangles as filled in: they are not read again while it stays
    // set, even if the texture or screen changes size.
    isResolutionConvert = true;
  }

  Vector3 p = camera->WorldToScreenPoint(target);
  if (isConfineInCanvas) {
    if (p.y < 0) {
      p.x = -p.x;
      p.y = -p.y;
    }
    // A confined element is still shown for a point behind the camera, so it gets a positive depth
    // that DepthScale can divide by.
    if (p.z < 0) p.z = 1;
  } else if (p.z < 0) {
    return false;
  }
  if (isResolutionConvert) p = ConvertResolution(p);

  engine::RectTransform* canvas = canvasTransform.get();
  if (!canvas) return false;
  localPoint = canvas->ScreenPointToLocal(Vector2{p.x, p.y});
  localPoint.x += viewOffset.x;
  localPoint.y += viewOffset.y;
  const Rect area = canvas->rect();
  // The edges are taken as plus and minus half the size, which fits a canvas whose local origin is
  // at its centre.
  const float hw = area.width() / 2;
  const float hh = area.height() / 2;
  const float bx = viewBoundBox.x(), by = viewBoundBox.y(), bw = viewBoundBox.width(), bh = viewBoundBox.height();
  float& x = localPoint.x;
  float& y = localPoint.y;
  if (isConfineInCanvas) {
    // Each edge of the box is pushed back inside. With a half width of 400 and a box of -50..50, x
    // 380 would reach 430 and becomes 350. The right and top tests run last, so they win for a box
    // larger than the canvas.
    if (x + bx < -hw) x = -bx - hw;
    if (y + by < -hh) y = -by - hh;
    if (x + bx + bw > hw) x = hw - (bx + bw);
    if (y + by + bh > hh) y = hh - (by + bh);
  } else if (x + bx + bw < -hw || y + by > hh || x + bx > hw || y + by + bh < -hh) {
    // Reached only when the box lies wholly beyond one edge; an element that is partly on the
    // canvas stays visible.
    return false;
  }
  depthScale = DepthScale(p.z);
  return true;
}

void WorldToScreenPositioner::SetVisible(bool visible) {
  // Runs every frame, so the graphics and objects are touched only when the state flips.
  if (visible == isVisible) return;
  isVisible = visible;
  for (const auto& g : graphics)
    if (g) g->enabled(visible);
  for (const auto& o : visibleObjects)
    if (o) o->SetActive(visible);
}

void WorldToScreenPositioner::VisitFields(engine::FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("worldPosition", worldPosition)("uiCamera", uiCamera)("canvasTransform", canvasTransform)("viewOffset", viewOffset);
  v("uiPlaneDistance", uiPlaneDistance)("minmaxScale", minmaxScale);
  v("visibleDistance", visibleDistance)("visibleTransparency", visibleTransparency)("isConfineInCanvas", isConfineInCanvas);
  v("hidden", hidden_)("graphics", graphics)("visibleObjects", visibleObjects);
}

// ---- ScreenToWorldPositioner ----

Vector3 ScreenToWorldPositioner::GetWorldPosition() const {
  engine::RectTransform* rect = target.get();
  engine::Camera* camera = uiCamera.get();
  if (!rect || !camera) return Vector3::zero();
  const Vector3 centre = rect->position();
  const Vector3 screen = camera->WorldToScreenPoint(centre);
  // A centre on or behind the camera's plane, or one without a finite projection, has no usable
  // screen point.
  if (!std::isfinite(screen.x) || !std::isfinite(screen.y) || screen.z <= 0.0f) return Vector3::zero();
  return camera->ScreenToWorldPoint(screen);
}

void ScreenToWorldPositioner::Start() { transform()->position(GetWorldPosition()); }
void ScreenToWorldPositioner::Update() { transform()->position(GetWorldPosition()); }

void ScreenToWorldPositioner::VisitFields(engine::FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("target", target)("uiCamera", uiCamera);
}
