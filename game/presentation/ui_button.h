#pragma once
// UIButton: the game's button. Reports every click to onClicked and every change of its pressed
// state to onPressed; code can hold it pressed (isForcePressed) or count it as interactable
// (isForceInteractable). The pressed state is looked at after each pointer enter, exit, down
// and up, so a change of the force flags shows at the next pointer event.
#include <functional>

#include "engine/core/event.h"
#include "engine/ui/button.h"

class UIButton : public engine::Button {
 public:
  std::function<void()> onClicked;
  engine::Event<bool> onPressed;
  bool isForcePressed = false;
  bool isForceInteractable = false;
  bool _isPressed = false;

  bool isPressed() const { return _isPressed; }
  void SetSprite(const engine::Sprite& sprite);

  void Awake() override;
  void OnPointerEnter(engine::PointerEventData& e) override;
  void OnPointerExit(engine::PointerEventData& e) override;
  void OnPointerDown(engine::PointerEventData& e) override;
  void OnPointerUp(engine::PointerEventData& e) override;
  void VisitFields(engine::FieldVisitor& v) override;

 private:
  void UpdatePressed();
};
