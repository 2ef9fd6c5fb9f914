/*
 * Declares a slider built on Selectable, which supplies the pressed, selected and disabled looks.
 * Both value setters funnel into Set, and the normalized ones map 0 to 1 onto the current range
 * first.
 */
#pragma once
// Slider: a value between minValue and maxValue (whole numbers optionally), set by code or by
// pressing and dragging along it; the fill rect and the handle follow the value.
#include "engine/core/designer_event.h"
#include "engine/ui/selectable.h"

namespace engine {

class Slider : public Selectable, public IDragHandler, public IInitializePotentialDragHandler {
 public:
  enum class Direction { LeftToRight = 0, RightToLeft = 1, BottomToTop = 2, TopToBottom = 3 };

  // Both rects are optional. Their anchors along the slider's axis are overwritten whenever the
  // visuals update, so values set there by hand don't last.
  Ref<RectTransform> fillRect;
  Ref<RectTransform> handleRect;
  // A plain field: changing it moves nothing until the next UpdateVisuals.
  Direction direction = Direction::LeftToRight;
  DesignerEvent<float> onValueChanged;

  float minValue() const { return minValue_; }
  void minValue(float v);
  float maxValue() const { return maxValue_; }
  void maxValue(float v);
  bool wholeNumbers() const { return wholeNumbers_; }
  void wholeNumbers(bool v);
  float value() const;
  void value(float v) { Set(v, true); }
  // Still clamps and moves the rects; only the callback is left out.
  void SetValueWithoutNotify(float v) { Set(v, false); }
  float normalizedValue() const;
  void normalizedValue(float v);

  void OnPointerDown(PointerEventData& e) override;
  void OnDrag(PointerEventData& e) override;
  void OnInitializePotentialDrag(PointerEventData& e) override;
  void OnEnable() override;
  void VisitFields(FieldVisitor& v) override;

 protected:
  void Set(float input, bool sendCallback);
  float ClampValue(float input) const;
  void UpdateVisuals();
  void UpdateDrag(const PointerEventData& e);
  bool MayDrag(const PointerEventData& e) const;
  // Index into a Vector2: 0 for x, 1 for y.
  int axis() const { return direction == Direction::LeftToRight || direction == Direction::RightToLeft ? 0 : 1; }
  bool reverseValue() const { return direction == Direction::RightToLeft || direction == Direction::TopToBottom; }

  float minValue_ = 0.0f;
  float maxValue_ = 1.0f;
  bool wholeNumbers_ = false;
  // May lie outside the range after VisitFields until OnEnable clamps it, which is why value()
  // clamps on reading.
  float value_ = 0.0f;
};

}  // namespace engine

// A new direction needs a name here and a decision in both axis() and reverseValue().
ENGINE_ENUM_NAMES(engine::Slider::Direction, {engine::Slider::Direction::LeftToRight, "LeftToRight"},
                  {engine::Slider::Direction::RightToLeft, "RightToLeft"},
                  {engine::Slider::Direction::BottomToTop, "BottomToTop"},
                  {engine::Slider::Direction::TopToBottom, "TopToBottom"});
