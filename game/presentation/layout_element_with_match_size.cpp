/*
 * Measures another rect through the layout utility and reports that size plus a spacing as its
 * own. Update compares both measured sizes with the last ones and marks the layout for rebuild
 * only when one differs. The two size getters and the priority share one flag, raised during a
 * measure, so a nested query gets -1 instead of recursing.
 */
#include "game/presentation/layout_element_with_match_size.h"

#include "engine/core/component_registry.h"

ENGINE_REGISTER_COMPONENT(LayoutElementWithMatchSize, "LayoutElementWithMatchSize")

float LayoutElementWithMatchSize::preferredHeight() {
  engine::RectTransform* t = target.get();
  // Without a target the inherited value is returned as it is, with no spacing added.
  if (!t) return LayoutElement::preferredHeight();
  // Asked again while measuring the target (the target contains this element): no opinion.
  if (ignoreOnGettingPreferedSize) return -1.0f;
  bool old = ignoreOnGettingPreferedSize;
  ignoreOnGettingPreferedSize = true;
  float h = engine::LayoutUtility::GetPreferredHeight(t);
  ignoreOnGettingPreferedSize = old;
  return h + spacing.y;
}

float LayoutElementWithMatchSize::preferredWidth() {
  engine::RectTransform* t = target.get();
  if (!t) return LayoutElement::preferredWidth();
  if (ignoreOnGettingPreferedSize) return -1.0f;
  bool old = ignoreOnGettingPreferedSize;
  ignoreOnGettingPreferedSize = true;
  float w = engine::LayoutUtility::GetPreferredWidth(t);
  ignoreOnGettingPreferedSize = old;
  return w + spacing.x;
}

int LayoutElementWithMatchSize::layoutPriority() {
  return ignoreOnGettingPreferedSize ? -1 : LayoutElement::layoutPriority();
}

void LayoutElementWithMatchSize::Update() {
  float h = preferredHeight(), w = preferredWidth();
  // Marking without this comparison would request a rebuild on every frame.
  if (currentHeight != h || currentWidth != w) {
    currentHeight = h;
    currentWidth = w;
    engine::LayoutRebuilder::MarkLayoutForRebuild(rectTransform());
  }
}

void LayoutElementWithMatchSize::VisitFields(engine::FieldVisitor& v) {
  LayoutElement::VisitFields(v);
  v("target", target)("spacing", spacing)("ignoreOnGettingPreferedSize", ignoreOnGettingPreferedSize);
}
