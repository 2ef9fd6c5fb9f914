#pragma once
// Selectable: base of the interactive widgets. It follows the pointer (inside, down), the
// selection and the interactable flag (its own and the canvas groups' above it) and shows the
// resulting state on its target graphic by colour tint, sprite swap or an animation trigger.
// The state is: Disabled when not interactable, else Pressed while the pointer is down inside
// it, else Selected, else Highlighted while the pointer is over it, else Normal.
#include <string>

#include "engine/ui/event_data.h"
#include "engine/ui/graphic.h"
#include "engine/ui/image.h"
#include "engine/ui/ui_behaviour.h"

namespace engine {

struct ColorBlock {
  Color normalColor{1.0f, 1.0f, 1.0f, 1.0f};
  Color highlightedColor{0.9607843f, 0.9607843f, 0.9607843f, 1.0f};
  Color pressedColor{0.7843137f, 0.7843137f, 0.7843137f, 1.0f};
  Color selectedColor{0.9607843f, 0.9607843f, 0.9607843f, 1.0f};
  Color disabledColor{0.7843137f, 0.7843137f, 0.7843137f, 0.5019608f};
  float colorMultiplier = 1.0f;
  float fadeDuration = 0.1f;
  static ColorBlock defaultColorBlock() { return {}; }
  void VisitFields(FieldVisitor& v) {
    v("normalColor", normalColor)("highlightedColor", highlightedColor)("pressedColor", pressedColor)(
        "selectedColor", selectedColor)("disabledColor", disabledColor)("colorMultiplier", colorMultiplier)(
        "fadeDuration", fadeDuration);
  }
};

struct SpriteState {
  Sprite highlightedSprite;
  Sprite pressedSprite;
  Sprite selectedSprite;
  Sprite disabledSprite;
  void VisitFields(FieldVisitor& v) {
    v("highlightedSprite", highlightedSprite)("pressedSprite", pressedSprite)("selectedSprite", selectedSprite)(
        "disabledSprite", disabledSprite);
  }
};

struct AnimationTriggers {
  std::string normalTrigger = "Normal";
  std::string highlightedTrigger = "Highlighted";
  std::string pressedTrigger = "Pressed";
  std::string selectedTrigger = "Selected";
  std::string disabledTrigger = "Disabled";
  void VisitFields(FieldVisitor& v) {
    v("normalTrigger", normalTrigger)("highlightedTrigger", highlightedTrigger)("pressedTrigger", pressedTrigger)(
        "selectedTrigger", selectedTrigger)("disabledTrigger", disabledTrigger);
  }
};

class Selectable : public UIBehaviour,
                   public IPointerDownHandler,
                   public IPointerUpHandler,
                   public IPointerEnterHandler,
                   public IPointerExitHandler,
                   public ISelectHandler,
                   public IDeselectHandler {
 public:
  enum class Transition { None = 0, ColorTint = 1, SpriteSwap = 2, Animation = 3 };
  enum class SelectionState { Normal = 0, Highlighted = 1, Pressed = 2, Selected = 3, Disabled = 4 };

  Transition transition = Transition::ColorTint;
  ColorBlock colors;
  SpriteState spriteState;
  AnimationTriggers animationTriggers;
  Ref<Graphic> targetGraphic;

  bool interactable() const { return interactable_; }
  void interactable(bool value);
  // Own flag and every canvas group above allow interaction.
  bool IsInteractable() const;
  // The pointer is down and inside (whatever the interactable flag says).
  bool IsPressed() const;
  bool IsHighlighted() const;
  SelectionState currentSelectionState() const;
  // The state last shown.
  SelectionState shownState() const { return shown_; }
  // The trigger last set by an Animation transition ("" before any).
  const std::string& lastTrigger() const { return lastTrigger_; }
  Image* image() const { return dynamic_cast<Image*>(targetGraphic.get()); }

  // Makes this the event system's selected object.
  void Select();

  void OnPointerDown(PointerEventData& e) override;
  void OnPointerUp(PointerEventData& e) override;
  void OnPointerEnter(PointerEventData& e) override;
  void OnPointerExit(PointerEventData& e) override;
  void OnSelect(BaseEventData& e) override;
  void OnDeselect(BaseEventData& e) override;

  void Awake() override;
  void OnEnable() override;
  void OnDisable() override;

  // Shows the current state (the frame's UI pass calls it for every enabled selectable).
  void EvaluateAndTransitionToSelectionState();
  void VisitFields(FieldVisitor& v) override;

 protected:
  virtual void DoStateTransition(SelectionState state, bool instant);
  void InstantClearState();

  bool interactable_ = true;
  bool isPointerInside_ = false;
  bool isPointerDown_ = false;
  bool hasSelection_ = false;
  SelectionState shown_ = SelectionState::Normal;
  std::string lastTrigger_;
};

}  // namespace engine

ENGINE_ENUM_NAMES(engine::Selectable::Transition, {engine::Selectable::Transition::None, "None"},
                  {engine::Selectable::Transition::ColorTint, "ColorTint"},
                  {engine::Selectable::Transition::SpriteSwap, "SpriteSwap"},
                  {engine::Selectable::Transition::Animation, "Animation"});
