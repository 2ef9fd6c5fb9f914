/*
 * Keeps a number within a range and maps it to and from a position along one axis. Pointer input
 * goes through UpdateDrag to normalizedValue and then Set, the same path as a value set by code.
 * Set clamps, moves the rects and then notifies.
 */
#include "engine/ui/slider.h"

#include <cmath>

namespace engine {

// With a range of 0 to 10 and whole numbers on, 12.3 gives 10 and 2.5 gives 2.
float Slider::ClampValue(float input) const {
  float v = Mathf::Clamp(input, minValue_, maxValue_);
  if (wholeNumbers_) v = Mathf::Round(v);  // half to even, as the engine rounds
  return v;
}

float Slider::value() const { return ClampValue(value_); }

void Slider::minValue(float v) {
  minValue_ = v;
  Set(value_, true);
  // Set returns early when the value survives the new range, yet its relative position still
  // moves: 0.5 in 0 to 1 sits at 0.5, but in 0 to 2 at 0.25.
  UpdateVisuals();
}
void Slider::maxValue(float v) {
  maxValue_ = v;
  Set(value_, true);
  UpdateVisuals();
}
void Slider::wholeNumbers(bool v) {
  wholeNumbers_ = v;
  Set(value_, true);
  UpdateVisuals();
}

float Slider::normalizedValue() const {
  // An empty range has no meaningful position, so it counts as the start.
  if (Mathf::Approximately(minValue_, maxValue_)) return 0.0f;
  return Mathf::InverseLerp(minValue_, maxValue_, value());
}

void Slider::normalizedValue(float v) { value(Mathf::Lerp(minValue_, maxValue_, v)); }

void Slider::Set(float input, bool sendCallback) {
  float newValue = ClampValue(input);
  if (value_ == newValue) return;
  value_ = newValue;
  // The visuals come before the callback, so listeners find the rects already moved.
  UpdateVisuals();
  if (sendCallback) onValueChanged.Invoke(newValue);
}

void Slider::UpdateVisuals() {
  int a = axis();
  float n = normalizedValue();
  if (RectTransform* fill = fillRect.get()) {
    Vector2 mn = fill->anchorMin(), mx = fill->anchorMax();
    if (reverseValue()) {
      mn[a] = 1.0f - n;
      mx[a] = 1.0f;
    } else {
      mn[a] = 0.0f;
      mx[a] = n;
    }
    fill->anchorMin(mn);
    fill->anchorMax(mx);
  }
  if (RectTransform* handle = handleRect.get()) {
    Vector2 mn = handle->anchorMin(), mx = handle->anchorMax();
    mn[a] = mx[a] = reverseValue() ? 1.0f - n : n;
    handle->anchorMin(mn);
    handle->anchorMax(mx);
  }
}

bool Slider::MayDrag(const PointerEventData& e) const {
  return IsActive() && IsInteractable() && e.button == PointerButton::Left;
}

// Measures along the parent of the handle, else the parent of the fill, else the slider's own
// rect. An offset of 50 in a 200 wide rect gives 0.25, or 0.75 when reversed.
void Slider::UpdateDrag(const PointerEventData& e) {
  RectTransform* clickRect = nullptr;
  if (RectTransform* h = handleRect.get()) clickRect = h->parentRect();
  if (!clickRect)
    if (RectTransform* f = fillRect.get()) clickRect = f->parentRect();
  if (!clickRect) clickRect = rectTransform();
  if (!clickRect) return;
  Rect r = clickRect->rect();
  int a = axis();
  // Avoids dividing by a zero extent; the value stays as it is.
  if (r.size()[a] <= 0.0f) return;
  Vector2 local = clickRect->ScreenPointToLocal(e.position) - r.position();
  float v = Mathf::Clamp01(local[a] / r.size()[a]);
  normalizedValue(reverseValue() ? 1.0f - v : v);
}

void Slider::OnPointerDown(PointerEventData& e) {
  // A refused press skips the base handler too, so it neither selects the slider nor marks it
  // pressed.
  if (!MayDrag(e)) return;
  Selectable::OnPointerDown(e);
  UpdateDrag(e);
}

void Slider::OnDrag(PointerEventData& e) {
  if (!MayDrag(e)) return;
  UpdateDrag(e);
}

void Slider::OnInitializePotentialDrag(PointerEventData& e) { e.useDragThreshold = false; }

void Slider::OnEnable() {
  Selectable::OnEnable();
  // Assigned directly rather than through Set, so enabling never raises onValueChanged.
  value_ = ClampValue(value_);
  UpdateVisuals();
}

void Slider::VisitFields(FieldVisitor& v) {
  Selectable::VisitFields(v);
  v("fillRect", fillRect)("handleRect", handleRect)("direction", direction)("minValue", minValue_)("maxValue", maxValue_)(
      "wholeNumbers", wholeNumbers_)("value", value_)("onValueChanged", onValueChanged.calls);
}

}  // namespace engine
