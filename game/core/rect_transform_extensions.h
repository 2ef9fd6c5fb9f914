#pragma once
// User-interface layout helpers: re-anchoring or re-pivoting a rect without moving it, scrolling
// a list so that an entry is in view, and canvas/screen conversions.
#include "engine/math/rect.h"
#include "engine/math/vector2.h"
#include "engine/math/vector3.h"

namespace engine {
class Camera;
class Canvas;
class RectTransform;
class ScrollRect;
class SceneObject;
}  // namespace engine

class RectTransformExtensions {
 public:
  static void SetPivotWithKeepingPosition(engine::RectTransform* rect, engine::Vector2 pivot);
  static void SetPivotWithKeepingPosition(engine::RectTransform* rect, float x, float y);
  static void SetAnchorWithKeepingPosition(engine::RectTransform* rect, engine::Vector2 anchor);
  static void SetAnchorWithKeepingPosition(engine::RectTransform* rect, float x, float y);
  // Needs a parent rect; without one it logs "Parent cannot find." and leaves the rect alone.
  static void SetAnchorWithKeepingPosition(engine::RectTransform* rect, engine::Vector2 min, engine::Vector2 max);
  static void SetAnchorWithKeepingPosition(engine::RectTransform* rect, float minX, float minY, float maxX,
                                           float maxY);
};

class ScrollRectExtension {
 public:
  // Scrolls each axis the view scrolls in so that the entry sits at the head (0), centre (0.5)
  // or end (1) of the viewport; `animate` seconds > 0 eases there (out-quart), else at once.
  static void ScrollToBeHead(engine::ScrollRect* scroll, engine::SceneObject* entry, float animate = 0.0f);
  static void ScrollToBeCenter(engine::ScrollRect* scroll, engine::SceneObject* entry, float animate = 0.0f);
  static void ScrollToBeLast(engine::ScrollRect* scroll, engine::SceneObject* entry, float animate = 0.0f);
  // The least scroll that brings the entry into view (none when it is already in view).
  static void ScrollToAuto(engine::ScrollRect* scroll, engine::SceneObject* entry, float animate = 0.0f);
  static void ScrollToV(engine::ScrollRect* scroll, float position, float animate = 0.0f);
  static void ScrollToH(engine::ScrollRect* scroll, float position, float animate = 0.0f);
  static float GetPosY(engine::RectTransform* entry);
  static float GetPosX(engine::RectTransform* entry);
  // The normalised position that places the entry at `alignment` along the axis.
  static float VerticalPositionFor(engine::ScrollRect* scroll, engine::RectTransform* entry, float alignment);
  static float HorizontalPositionFor(engine::ScrollRect* scroll, engine::RectTransform* entry, float alignment);
};

class CanvasExtensions {
 public:
  // The world position's screen point relative to the screen centre, in pixels (main camera when none).
  static engine::Vector2 WorldToCanvas(engine::Canvas* canvas, engine::Vector3 world, engine::Camera* camera = nullptr);
  // The rect's screen rectangle, snapped to whole pixels.
  static engine::Rect RectTransformToScreenSpace(engine::Canvas* canvas, engine::RectTransform* rect);
};
