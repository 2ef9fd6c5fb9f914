/*
 * Turns a press and a release into one tap event by running the same raycast at both ends and
 * keeping the first answer in touchOn.
 */
#include "game/presentation/ui_tap_screen.h"

#include <vector>

#include "engine/core/component_registry.h"

ENGINE_REGISTER_COMPONENT(UITapScreen, "UITapScreen")

void UITapScreen::Awake() { raycaster = GetComponentInParent<engine::GraphicRaycaster>(true); }

// Forgets a press that was cut short by disabling, so a later release cannot complete it.
void UITapScreen::OnEnable() { touchOn = false; }

bool UITapScreen::HitTest(const engine::PointerEventData& e) {
  engine::GraphicRaycaster* r = raycaster.get();
  if (!r) return false;
  std::vector<engine::RaycastResult> results;
  r->Raycast(e, results);
  // Only the front result counts: being hit underneath another graphic is a miss.
  return !results.empty() && results.front().gameObject == gameObject();
}

void UITapScreen::OnPointerDown(engine::PointerEventData& e) { touchOn = HitTest(e); }

void UITapScreen::OnPointerUp(engine::PointerEventData& e) {
  if (touchOn && HitTest(e)) onTap.Invoke();
  touchOn = false;
}
