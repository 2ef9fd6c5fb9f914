#pragma once
// LayoutElementWithMatchSize: a layout element whose preferred size is another rect's preferred
// size plus a spacing. While it measures its target it reports priority -1, so it is left out
// of the target's own measure even when the target contains it.
#include "engine/ui/layout.h"

class LayoutElementWithMatchSize : public engine::LayoutElement {
 public:
  engine::Ref<engine::RectTransform> target;
  engine::Vector2 spacing;
  bool ignoreOnGettingPreferedSize = false;
  float currentHeight = 0.0f;
  float currentWidth = 0.0f;

  using LayoutElement::layoutPriority;
  using LayoutElement::preferredHeight;
  using LayoutElement::preferredWidth;
  float preferredWidth() override;
  float preferredHeight() override;
  int layoutPriority() override;

  void Update() override;
  void VisitFields(engine::FieldVisitor& v) override;
};
