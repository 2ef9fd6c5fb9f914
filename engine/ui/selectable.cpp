/*
 * Turns pointer, selection and enable events into one displayed state. The event handlers update a
 * flag and call EvaluateAndTransitionToSelectionState, which derives the state afresh through
 * currentSelectionState and hands it to DoStateTransition. The flags are the source of truth, and
 * shown_ only records what was last displayed. While the object is inactive nothing is displayed;
 * OnEnable catches up, and OnDisable wipes the flags.
 */
#include "engine/ui/selectable.h"

#include "engine/ui/canvas_group.h"
#include "engine/ui/event_system.h"
#include "engine/ui/ui_system.h"

namespace engine {

void Selectable::interactable(bool value) {
  if (interactable_ == value) return;
  interactable_ = value;
  // Gives up the selection only when this object holds it, so disabling one widget leaves
  // another's selection alone.
  if (!value) {
    EventSystem* es = EventSystem::current();
    if (es && es->currentSelectedGameObject() == gameObject()) es->SetSelectedGameObject(nullptr);
  }
  EvaluateAndTransitionToSelectionState();
}

bool Selectable::IsInteractable() const { return interactable_ && CanvasGroup::AllowsInteraction(gameObject()); }

bool Selectable::IsPressed() const { return IsActive() && isPointerInside_ && isPointerDown_; }

// Ignores the interactable flag, so it can be true while currentSelectionState says Disabled.
bool Selectable::IsHighlighted() const { return IsActive() && isPointerInside_ && !isPointerDown_ && !hasSelection_; }

// The order of the tests is the priority. With down, inside and selected all set the result is
// Pressed; moving the pointer out while still holding gives Selected, and moving back in gives
// Pressed again because isPointerDown_ is kept until the release.
Selectable::SelectionState Selectable::currentSelectionState() const {
  if (!IsInteractable()) return SelectionState::Disabled;
  if (isPointerDown_ && isPointerInside_) return SelectionState::Pressed;
  if (hasSelection_) return SelectionState::Selected;
  if (isPointerInside_) return SelectionState::Highlighted;
  return SelectionState::Normal;
}

// Leaves hasSelection_ alone: that flag changes in OnSelect and OnDeselect. Does nothing without
// an event system.
void Selectable::Select() {
  EventSystem* es = EventSystem::current();
  if (es) es->SetSelectedGameObject(gameObject());
}

void Selectable::OnPointerDown(PointerEventData& e) {
  if (e.button != PointerButton::Left) return;
  if (IsInteractable()) Select();
  // Recorded even when not interactable. The state stays Disabled then, but turns to Pressed if
  // the widget becomes interactable while the button is still held inside it.
  isPointerDown_ = true;
  EvaluateAndTransitionToSelectionState();
}

void Selectable::OnPointerUp(PointerEventData& e) {
  if (e.button != PointerButton::Left) return;
  isPointerDown_ = false;
  EvaluateAndTransitionToSelectionState();
}

void Selectable::OnPointerEnter(PointerEventData&) {
  isPointerInside_ = true;
  EvaluateAndTransitionToSelectionState();
}

void Selectable::OnPointerExit(PointerEventData&) {
  isPointerInside_ = false;
  EvaluateAndTransitionToSelectionState();
}

void Selectable::OnSelect(BaseEventData&) {
  hasSelection_ = true;
  EvaluateAndTransitionToSelectionState();
}

void Selectable::OnDeselect(BaseEventData&) {
  hasSelection_ = false;
  EvaluateAndTransitionToSelectionState();
}

void Selectable::Awake() {
  // A graphic assigned beforehand wins; the one on this object is only the fallback.
  if (!targetGraphic) targetGraphic = GetComponent<Graphic>();
}

void Selectable::OnEnable() {
  if (UiSystem* ui = UiSystem::current()) ui->RegisterSelectable(this);
  EventSystem* es = EventSystem::current();
  // InstantClearState dropped the flag at the last disable, so it is read back from the event
  // system before the state is derived.
  hasSelection_ = es && es->currentSelectedGameObject() == gameObject();
  DoStateTransition(currentSelectionState(), true);
}

// The flags and the look are reset even when no runtime or UI system is found.
void Selectable::OnDisable() {
  if (Runtime* rt = Runtime::current())
    if (UiSystem* ui = rt->FindService<UiSystem>()) ui->UnregisterSelectable(this);
  InstantClearState();
}

// Sets Normal directly instead of deriving it, so even a non-interactable widget is left as Normal
// until the next OnEnable. An Animation transition keeps its last trigger.
void Selectable::InstantClearState() {
  isPointerInside_ = false;
  isPointerDown_ = false;
  hasSelection_ = false;
  switch (transition) {
    case Transition::ColorTint:
      // Fades to plain white in zero time, not to colors.normalColor, so no tint remains on the
      // graphic.
      if (Graphic* g = targetGraphic.get()) g->CrossFadeColor(Color::white(), 0.0f, true, true);
      break;
    case Transition::SpriteSwap:
      if (Image* img = image()) img->overrideSprite(Sprite{});
      break;
    default: break;
  }
  shown_ = SelectionState::Normal;
}

void Selectable::EvaluateAndTransitionToSelectionState() {
  // Flag changes made while inactive are kept and show up through OnEnable.
  if (!IsActive()) return;
  DoStateTransition(currentSelectionState(), false);
}

// Picks the colour, sprite and trigger for the state, then applies only the one that the
// transition mode uses. There is no early exit for an unchanged state, so edits to the colours or
// sprites show at the next evaluation.
void Selectable::DoStateTransition(SelectionState state, bool instant) {
  (void)instant;
  shown_ = state;
  // These are the Normal values, which is why that case below is empty. Normal has no sprite of
  // its own and uses a default Sprite.
  Color tint = colors.normalColor;
  Sprite sprite;
  std::string trigger = animationTriggers.normalTrigger;
  switch (state) {
    case SelectionState::Normal: break;
    case SelectionState::Highlighted:
      tint = colors.highlightedColor;
      sprite = spriteState.highlightedSprite;
      trigger = animationTriggers.highlightedTrigger;
      break;
    case SelectionState::Pressed:
      tint = colors.pressedColor;
      sprite = spriteState.pressedSprite;
      trigger = animationTriggers.pressedTrigger;
      break;
    case SelectionState::Selected:
      tint = colors.selectedColor;
      sprite = spriteState.selectedSprite;
      trigger = animationTriggers.selectedTrigger;
      break;
    case SelectionState::Disabled:
      tint = colors.disabledColor;
      sprite = spriteState.disabledSprite;
      trigger = animationTriggers.disabledTrigger;
      break;
  }
  switch (transition) {
    case Transition::ColorTint:
      if (Graphic* g = targetGraphic.get()) g->CrossFadeColor(tint * colors.colorMultiplier, colors.fadeDuration, true, true);
      break;
    case Transition::SpriteSwap:
      if (Image* img = image()) img->overrideSprite(sprite);
      break;
    // Only stores the trigger name, for lastTrigger() to return.
    case Transition::Animation: lastTrigger_ = trigger; break;
    case Transition::None: break;
  }
}

// The visitor gets the members themselves, so a value written through it bypasses
// interactable(bool) and its deselection and transition.
void Selectable::VisitFields(FieldVisitor& v) {
  UIBehaviour::VisitFields(v);
  v("interactable", interactable_)("transition", transition)("colors", colors)("spriteState", spriteState)(
      "animationTriggers", animationTriggers)("targetGraphic", targetGraphic);
}

}  // namespace engine
