#pragma once
// Masks clip what is below them to their rect; pointers outside the rect do not reach the
// graphics below. Mask uses the graphic on its object (shown or not); RectMask2D just the rect.
#include "engine/ui/raycast_filter.h"
#include "engine/ui/ui_behaviour.h"

namespace engine {

class Mask : public UIBehaviour, public ICanvasRaycastFilter {
 public:
  bool showMaskGraphic = true;
  bool IsRaycastLocationValid(Vector2 screenPoint) override;
  void VisitFields(FieldVisitor& v) override;
};

class RectMask2D : public UIBehaviour, public ICanvasRaycastFilter {
 public:
  bool IsRaycastLocationValid(Vector2 screenPoint) override;
  // The clip rect in screen space.
  Rect canvasRect();
};

}  // namespace engine
