#pragma once
// ScrollRect: a content rect moved inside a viewport by dragging (or scrolling), with inertia
// and elastic or clamped edges. Normalised positions run 0..1 along each axis: horizontal 0 is
// the content's left edge at the viewport's left, vertical 0 its bottom at the bottom (1 is the
// top). Movement runs in the late update on unscaled time, as touch lists do.
#include "engine/core/designer_event.h"
#include "engine/math/bounds.h"
#include "engine/ui/event_data.h"
#include "engine/ui/ui_behaviour.h"

namespace engine {

class ScrollRect : public UIBehaviour,
                   public IInitializePotentialDragHandler,
                   public IBeginDragHandler,
                   public IDragHandler,
                   public IEndDragHandler,
                   public IScrollHandler {
 public:
  enum class MovementType { Unrestricted = 0, Elastic = 1, Clamped = 2 };

  Ref<RectTransform> content;
  Ref<RectTransform> viewport;  // the own rect when unset
  bool horizontal = true;
  bool vertical = true;
  MovementType movementType = MovementType::Elastic;
  float elasticity = 0.1f;
  bool inertia = true;
  float decelerationRate = 0.135f;
  float scrollSensitivity = 1.0f;
  DesignerEvent<Vector2> onValueChanged;

  Vector2 velocity() const { return velocity_; }
  void velocity(Vector2 v) { velocity_ = v; }
  bool dragging() const { return dragging_; }

  Vector2 normalizedPosition();
  void normalizedPosition(Vector2 v);
  float horizontalNormalizedPosition();
  void horizontalNormalizedPosition(float v);
  float verticalNormalizedPosition();
  void verticalNormalizedPosition(float v);
  void SetNormalizedPosition(float value, int axis);
  void StopMovement() { velocity_ = Vector2::zero(); }

  RectTransform* viewRect() const;
  // Content and view bounds in the view's local space (as last updated).
  Bounds contentBounds() const { return contentBounds_; }
  Bounds viewBounds() const { return viewBounds_; }
  void UpdateBounds();

  void OnInitializePotentialDrag(PointerEventData& e) override;
  void OnBeginDrag(PointerEventData& e) override;
  void OnDrag(PointerEventData& e) override;
  void OnEndDrag(PointerEventData& e) override;
  void OnScroll(PointerEventData& e) override;

  void OnEnable() override;
  void OnDisable() override;
  void LateUpdate() override;
  void VisitFields(FieldVisitor& v) override;

 protected:
  void SetContentAnchoredPosition(Vector2 position);
  Vector2 CalculateOffset(Vector2 delta) const;
  static float RubberDelta(float overStretching, float viewSize);
  void UpdatePrevData();

  Vector2 velocity_;
  bool dragging_ = false;
  bool scrolling_ = false;
  Vector2 pointerStartLocalCursor_;
  Vector2 contentStartPosition_;
  Bounds contentBounds_;
  Bounds viewBounds_;
  Bounds prevContentBounds_;
  Bounds prevViewBounds_;
  Vector2 prevPosition_;
  bool hasPrev_ = false;
};

}  // namespace engine

ENGINE_ENUM_NAMES(engine::ScrollRect::MovementType, {engine::ScrollRect::MovementType::Unrestricted, "Unrestricted"},
                  {engine::ScrollRect::MovementType::Elastic, "Elastic"},
                  {engine::ScrollRect::MovementType::Clamped, "Clamped"});
