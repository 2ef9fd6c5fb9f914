#pragma once
// RectTransform: the transform of every user-interface object. Besides the pose it holds a
// rectangle relative to the parent's rectangle: anchors (fractions of the parent's size, min and
// max corner), a pivot (fraction of its own size), a size delta (own size minus the anchors'
// span) and an anchored position (pivot relative to the anchors' reference point).
//
//   size         = parentSize * (anchorMax - anchorMin) + sizeDelta
//   rect (local) = (-pivot * size, size)
//   localPos.xy  = parentRect.min + parentSize * lerp(anchorMin, anchorMax, pivot) + anchoredPosition
//
// The anchored position is the truth; the local position is written from it whenever the rect
// or an ancestor's size changes (and by the UI pass every frame). A local or world position set
// through the Transform API (a tween, SetParent keeping the world pose) is noticed and turned
// back into an anchored position at the next read.
#include <array>

#include "engine/core/transform.h"
#include "engine/math/rect.h"
#include "engine/math/vector2.h"
#include "engine/ui/ui_types.h"

namespace engine {

class RectTransform : public Transform {
 public:
  enum class Edge { Left = 0, Right = 1, Top = 2, Bottom = 3 };

  RectTransform() { countsPoseChanges_ = true; }

  Vector2 anchorMin() const { return anchorMin_; }
  void anchorMin(Vector2 v);
  Vector2 anchorMax() const { return anchorMax_; }
  void anchorMax(Vector2 v);
  Vector2 pivot() const { return pivot_; }
  void pivot(Vector2 v);
  Vector2 sizeDelta() const { return sizeDelta_; }
  void sizeDelta(Vector2 v);
  Vector2 anchoredPosition();
  void anchoredPosition(Vector2 v);
  Vector3 anchoredPosition3D();
  void anchoredPosition3D(Vector3 v);
  // Offsets of the lower-left and upper-right corners from their anchors.
  Vector2 offsetMin();
  void offsetMin(Vector2 v);
  Vector2 offsetMax();
  void offsetMax(Vector2 v);

  // The rectangle in local space (origin at the pivot).
  Rect rect() const;
  // The parent's rectangle, or none (size 0) when the parent is not a RectTransform.
  RectTransform* parentRect() const;

  // Sets the size along an axis keeping the anchors (sizeDelta = size - anchor span).
  void SetSizeWithCurrentAnchors(Axis axis, float size);
  // Anchors the rect to one parent edge, `inset` from it, with the given size.
  void SetInsetAndSizeFromParentEdge(Edge edge, float inset, float size);

  // Corners (bottom-left, top-left, top-right, bottom-right) in local or world space.
  std::array<Vector3, 4> GetLocalCorners() const;
  std::array<Vector3, 4> GetWorldCorners();
  // Screen-space rectangle of the world corners (x/y of world space are pixels on screen-space canvases).
  Rect WorldRect();
  // True when the screen point falls inside the rectangle (tested in local space, so rotation
  // about z and scale are honoured).
  bool ContainsScreenPoint(Vector2 screenPoint);
  // The screen point in this rect's local space.
  Vector2 ScreenPointToLocal(Vector2 screenPoint);

  // Writes local positions of this rect and every RectTransform below it from their anchored
  // positions (after taking in any pose set through the Transform API).
  void ForceUpdateRectTransforms();
  // The same for this rect and the active objects' rects below it: the frame's UI pass. An
  // inactive object's rect is brought up to date when it is read through this class (corners,
  // world rect, screen points), and by the first pass after it is activated.
  void UpdateActiveRectTransforms();
  // Brings this rect and its ancestors up to date (top first): what world queries need.
  void SyncChain();

  void VisitFields(FieldVisitor& v) override;

 private:
  Vector2 ReferencePoint() const;
  // The same from the parent's rect, known already (none: no RectTransform parent).
  Vector2 ReferencePointIn(const Rect* parentRect) const;
  Rect RectIn(const Rect* parentRect) const;
  void TakeExternalPose();
  void TakeExternalPose(const Rect* parentRect);
  void WriteLocalPosition();
  void WriteLocalPosition(const Rect* parentRect);
  // ForceUpdateRectTransforms and SyncChain, handing each rect down to its children instead of
  // every child working out its ancestors' rects again.
  void UpdateBelow(const Rect* parentRect, bool activeOnly = false);
  Rect SyncFromTop();
  void Changed();  // after a size, anchor or pivot change: refresh this subtree

  Vector2 anchorMin_{0.5f, 0.5f};
  Vector2 anchorMax_{0.5f, 0.5f};
  Vector2 anchoredPosition_{0.0f, 0.0f};
  Vector2 sizeDelta_{100.0f, 100.0f};
  Vector2 pivot_{0.5f, 0.5f};
  Vector2 written_{0.0f, 0.0f};
  bool writtenValid_ = false;
};

// The RectTransform of a scene object, or nullptr when it has a plain Transform.
RectTransform* RectOf(const SceneObject* o);
RectTransform* RectOf(const Component* c);

}  // namespace engine
