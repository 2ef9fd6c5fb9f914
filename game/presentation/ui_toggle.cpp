/*
 * Adds click and pressed events to the engine's toggle and keeps its highlighted look while it is
 * on. Start saves the look set up in the scene, and each later change of state picks from those
 * saved values and overwrites the live ones. The pointer overrides let the base class update its
 * state first and then report what changed. The static helpers work on a whole group and find
 * their toggle by object name.
 */
#include "game/presentation/ui_toggle.h"

#include "engine/core/component_registry.h"

ENGINE_REGISTER_COMPONENT(UIToggle, "UIToggle")

namespace {
engine::Toggle* FindNamed(engine::ToggleGroup* group, const std::string& name) {
  for (engine::Toggle* t : group->GetComponentsInChildren<engine::Toggle>(false))
    if (t->name() == name) return t;
  return nullptr;
}
}  // namespace

void UIToggle::SetToggleOnByName(engine::ToggleGroup* group, const std::string& name) {
  if (!group) return;
  group->SetAllTogglesOff(true);
  // Since the group was just cleared, a toggle that was already on goes off and on again, so its
  // change handlers run for this selection too. An unknown name leaves the group all off.
  if (engine::Toggle* t = FindNamed(group, name)) t->isOn(true);
}

void UIToggle::SetToggleActionByName(engine::ToggleGroup* group, const std::string& name,
                                     std::function<void(engine::Toggle*)> onFunc) {
  if (!group) return;
  group->SetAllTogglesOff(true);
  // Handlers are added after the clearing and before the switch-on, so the selection below already
  // reaches onFunc.
  for (engine::Toggle* t : group->GetComponentsInChildren<engine::Toggle>(false)) {
    engine::Ref<engine::Toggle> ref(t);
    t->onValueChanged.Add([ref, onFunc](bool on) {
      if (on && ref && onFunc) onFunc(ref.get());
    });
  }
  if (engine::Toggle* t = FindNamed(group, name)) t->isOn(true);
}

void UIToggle::Start() {
  Toggle::Start();
  // Must be read before ApplyHighlight runs, because that writes over these same live colours and
  // sprites.
  defaultColor = colors.normalColor;
  defaultHighlightedColor = colors.highlightedColor;
  if (engine::Image* img = image()) {
    defaultSprite = img->sprite();
    defaultHighlightedSprite = spriteState.highlightedSprite;
  }
  if (isKeepHighlight) {
    ApplyHighlight(isOn());
    onValueChanged.Add([self = engine::Ref<UIToggle>(this)](bool on) {
      if (self) self->ApplyHighlight(on);
    });
  }
}

void UIToggle::ApplyHighlight(bool on) {
  switch (transition) {
    case Transition::SpriteSwap:
      if (defaultSprite) {
        const engine::Sprite& shown = on ? defaultHighlightedSprite : defaultSprite;
        if (engine::Image* img = image()) img->sprite(shown);
        // The hover sprite is set to the shown one as well, so hovering does not change the look.
        spriteState.highlightedSprite = shown;
      }
      break;
    case Transition::ColorTint: {
      engine::Color c = on ? defaultHighlightedColor : defaultColor;
      colors.normalColor = c;
      colors.highlightedColor = c;
      colors.selectedColor = c;
      break;
    }
    default: break;
  }
  // Applies the new values at once instead of at the next pointer event.
  EvaluateAndTransitionToSelectionState();
}

void UIToggle::UpdatePressed() {
  bool now = IsPressed() && interactable();
  // Several pointer events can leave the state as it was; onPressed fires only on a real change.
  if (now == pressed) return;
  pressed = now;
  onPressed.Invoke(now);
}

void UIToggle::OnPointerClick(engine::PointerEventData& e) {
  Toggle::OnPointerClick(e);
  onClick.Invoke();
}

void UIToggle::OnPointerEnter(engine::PointerEventData& e) {
  Toggle::OnPointerEnter(e);
  UpdatePressed();
}
void UIToggle::OnPointerExit(engine::PointerEventData& e) {
  Toggle::OnPointerExit(e);
  UpdatePressed();
}
void UIToggle::OnPointerDown(engine::PointerEventData& e) {
  Toggle::OnPointerDown(e);
  UpdatePressed();
}
void UIToggle::OnPointerUp(engine::PointerEventData& e) {
  Toggle::OnPointerUp(e);
  UpdatePressed();
}

void UIToggle::VisitFields(engine::FieldVisitor& v) {
  Toggle::VisitFields(v);
  v("isKeepHighlight", isKeepHighlight);
}
