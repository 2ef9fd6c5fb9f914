/*
 * Vetoes a pointer hit that falls outside the component's rect; a mask that is disabled or has no
 * rect transform lets each point through, and without one canvasRect is an empty rect.
 */
#include "engine/ui/mask.h"

namespace engine {

bool Mask::IsRaycastLocationValid(Vector2 screenPoint) {
  if (!isActiveAndEnabled()) return true;
  RectTransform* rt = rectTransform();
  return !rt || rt->ContainsScreenPoint(screenPoint);
}

void Mask::VisitFields(FieldVisitor& v) {
  UIBehaviour::VisitFields(v);
  v("showMaskGraphic", showMaskGraphic);
}

bool RectMask2D::IsRaycastLocationValid(Vector2 screenPoint) {
  if (!isActiveAndEnabled()) return true;
  RectTransform* rt = rectTransform();
  return !rt || rt->ContainsScreenPoint(screenPoint);
}

Rect RectMask2D::canvasRect() {
  RectTransform* rt = rectTransform();
  return rt ? rt->WorldRect() : Rect{};
}

}  // namespace engine
