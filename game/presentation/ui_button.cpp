/*
 * Adds a click callback and a pressed-state event to the engine's button. Each pointer handler
 * runs the base class first, so that UpdatePressed then reads the new state, and the event fires
 * only on a change.
 */
#include "game/presentation/ui_button.h"

#include "engine/core/component_registry.h"

ENGINE_REGISTER_COMPONENT(UIButton, "UIButton")

void UIButton::SetSprite(const engine::Sprite& sprite) {
  if (engine::Image* img = image()) img->sprite(sprite);
}

void UIButton::Awake() {
  Button::Awake();
  onClick.Add([self = engine::Ref<UIButton>(this)] {
    if (self && self->onClicked) self->onClicked();
  });
}

void UIButton::UpdatePressed() {
  // Each flag overrides one half of the test, so isForcePressed alone does not press a button that
  // is not interactable.
  bool pressed = (isForcePressed || IsPressed()) && (isForceInteractable || interactable());
  if (pressed == _isPressed) return;
  // Stored before Invoke so that listeners calling isPressed() see the new state.
  _isPressed = pressed;
  onPressed.Invoke(pressed);
}

void UIButton::OnPointerEnter(engine::PointerEventData& e) {
  Button::OnPointerEnter(e);
  UpdatePressed();
}
void UIButton::OnPointerExit(engine::PointerEventData& e) {
  Button::OnPointerExit(e);
  UpdatePressed();
}
void UIButton::OnPointerDown(engine::PointerEventData& e) {
  Button::OnPointerDown(e);
  UpdatePressed();
}
void UIButton::OnPointerUp(engine::PointerEventData& e) {
  Button::OnPointerUp(e);
  UpdatePressed();
}

void UIButton::VisitFields(engine::FieldVisitor& v) {
  Button::VisitFields(v);
  v("isForcePressed", isForcePressed)("isForceInteractable", isForceInteractable);
}
