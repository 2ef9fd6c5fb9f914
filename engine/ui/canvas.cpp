/*
 * Resolves how canvases nest, sort and scale, and fits screen canvases to the screen. Nesting is
 * not stored: each query walks up the transforms through ParentCanvas, so enabling or reparenting
 * a canvas takes effect on the next call. A root gets its scale from an enabled CanvasScaler or
 * its own field, and ApplyRootRect turns that into the rect's size and scale.
 */
#include "engine/ui/canvas.h"

#include <cmath>

#include "engine/core/object_api.h"
#include "engine/ui/ui_system.h"

namespace engine {

namespace {
// Finds the nearest enabled canvas strictly above c; disabled ones are skipped, so a canvas under
// a disabled parent can be a root.
Canvas* ParentCanvas(const Canvas* c) {
  for (Transform* t = c->transform()->parent(); t; t = t->parent())
    for (Canvas* p : t->gameObject()->GetComponents<Canvas>())
      if (p->isActiveAndEnabled()) return p;
  return nullptr;
}
}  // namespace

bool Canvas::isRootCanvas() const { return ParentCanvas(this) == nullptr; }

Canvas* Canvas::rootCanvas() const {
  const Canvas* c = this;
  while (Canvas* p = ParentCanvas(c)) c = p;
  return const_cast<Canvas*>(c);
}

// Without an override the nearest parent decides: order 5 under a parent of order 2 yields 2.
int Canvas::EffectiveSortingOrder() const {
  if (overrideSorting_) return sortingOrder_;
  Canvas* p = ParentCanvas(this);
  return p ? p->EffectiveSortingOrder() : sortingOrder_;
}

// Counts the roots drawn before this canvas's root, so nested canvases share their root's number.
int Canvas::renderOrder() const {
  Canvas* root = rootCanvas();
  UiSystem* ui = UiSystem::current();
  if (!ui) return 0;
  int i = 0;
  for (Canvas* c : ui->canvasesInDrawOrder()) {
    if (c == root) return i;
    if (c->isRootCanvas()) ++i;
  }
  return i;
}

float Canvas::scaleFactor() const {
  if (!isRootCanvas()) return rootCanvas()->scaleFactor();
  if (auto* scaler = GetComponent<CanvasScaler>(); scaler && scaler->enabled())
    return scaler->ComputeScaleFactor(UiSystem::screenSize());
  return scaleFactor_;
}

void Canvas::ApplyRootRect() {
  if (renderMode_ == RenderMode::WorldSpace || !isRootCanvas()) return;
  RectTransform* rt = rectTransform();
  if (!rt) return;
  Vector2 screen = UiSystem::screenSize();
  float s = scaleFactor();
  // The negated test also catches NaN, and it keeps the division below away from zero.
  if (!(s > 0.0f)) s = 1.0f;
  // Anchors go to one point first, so that sizeDelta is the full size. Setters run only on a
  // difference, so an unchanged screen causes no writes.
  if (rt->anchorMin() != Vector2::zero()) rt->anchorMin(Vector2::zero());
  if (rt->anchorMax() != Vector2::zero()) rt->anchorMax(Vector2::zero());
  if (rt->pivot() != Vector2{0.5f, 0.5f}) rt->pivot(Vector2{0.5f, 0.5f});
  // At 1920 x 1080 with s = 2 the rect is 960 x 540, and the scale of 2 makes it cover the screen
  // again.
  Vector2 size = screen / s;
  if (rt->sizeDelta() != size) rt->sizeDelta(size);
  Vector3 scale{s, s, s};
  if (rt->localScale() != scale) rt->localScale(scale);
  if (rt->localRotation() != Quaternion::identity()) rt->localRotation(Quaternion::identity());
  Vector3 centre{screen.x * 0.5f, screen.y * 0.5f, 0.0f};
  Transform* parent = rt->parent();
  Vector3 local = parent ? parent->InverseTransformPoint(centre) : centre;
  if (rt->anchoredPosition() != Vector2{local.x, local.y}) rt->anchoredPosition(Vector2{local.x, local.y});
}

void Canvas::ForceUpdateCanvases() {
  if (UiSystem* ui = UiSystem::current()) ui->UpdateCanvases();
}

void Canvas::OnEnable() {
  if (UiSystem* ui = UiSystem::current()) ui->RegisterCanvas(this);
  ApplyRootRect();
}

void Canvas::OnDisable() {
  if (Runtime* rt = Runtime::current())
    if (UiSystem* ui = rt->FindService<UiSystem>()) ui->UnregisterCanvas(this);
}

void Canvas::VisitFields(FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("renderMode", renderMode_)("sortingOrder", sortingOrder_)("overrideSorting", overrideSorting_)(
      "planeDistance", planeDistance_)("scaleFactor", scaleFactor_)("worldCamera", worldCamera_);
}

float CanvasScaler::ComputeScaleFactor(Vector2 screen) const {
  switch (uiScaleMode) {
    case ScaleMode::ConstantPixelSize:
    case ScaleMode::ConstantPhysicalSize:
      return scaleFactor;
    case ScaleMode::ScaleWithScreenSize: {
      // Zero, negative or NaN sizes would break the ratios and logarithms below, so they give a
      // neutral 1.
      if (!(referenceResolution.x > 0.0f) || !(referenceResolution.y > 0.0f) || !(screen.x > 0.0f) ||
          !(screen.y > 0.0f))
        return 1.0f;
      float wr = screen.x / referenceResolution.x;
      float hr = screen.y / referenceResolution.y;
      switch (screenMatchMode) {
        case ScreenMatchMode::Expand: return Mathf::Min(wr, hr);
        case ScreenMatchMode::Shrink: return Mathf::Max(wr, hr);
        case ScreenMatchMode::MatchWidthOrHeight:
        default: {
          float logW = std::log2(wr), logH = std::log2(hr);
          // Blending logarithms treats doubling and halving as equal opposites: ratios 2 and 0.5
          // at match 0.5 give 1, where a plain average would give 1.25.
          return std::pow(2.0f, Mathf::Lerp(logW, logH, matchWidthOrHeight));
        }
      }
    }
  }
  return 1.0f;
}

void CanvasScaler::VisitFields(FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("uiScaleMode", uiScaleMode)("scaleFactor", scaleFactor)("referenceResolution", referenceResolution)(
      "screenMatchMode", screenMatchMode)("matchWidthOrHeight", matchWidthOrHeight)("referencePixelsPerUnit",
                                                                                   referencePixelsPerUnit);
}

}  // namespace engine
