/*
 * Routes left clicks and submit events through Press, which invokes onClick only while the button
 * is active and interactable.
 */
#include "engine/ui/button.h"

namespace engine {

void Button::Press() {
  if (!IsActive() || !IsInteractable()) return;
  onClick.Invoke();
}

void Button::OnPointerClick(PointerEventData& e) {
  if (e.button != PointerButton::Left) return;
  Press();
}

void Button::OnSubmit(BaseEventData&) { Press(); }

void Button::VisitFields(FieldVisitor& v) {
  Selectable::VisitFields(v);
  v("onClick", onClick.calls);
}

}  // namespace engine
