/*
 * Keeps a row of equally wide panels under one content object and scrolls by moving that object.
 * Active children are the panels, so adding, removing and counting need no separate list.
 * GoToPanel moves the content and tells listeners through two events.
 */
#include "game/screens/collection/snap_carousel.h"

#include <algorithm>

#include "engine/core/component_registry.h"
#include "engine/core/object_api.h"
#include "engine/core/scene_object.h"

ENGINE_REGISTER_COMPONENT(SnapCarousel, "SnapCarousel");

int SnapCarousel::PanelCount() const {
  engine::RectTransform* c = content.get();
  if (!c) return 0;
  int n = 0;
  for (int i = 0; i < c->childCount(); ++i)
    if (c->GetChild(i)->gameObject()->activeSelf()) ++n;
  return n;
}

engine::SceneObject* SnapCarousel::AddPanel(const engine::SceneObject* panelTemplate) {
  engine::RectTransform* c = content.get();
  if (!c || !panelTemplate) return nullptr;
  engine::SceneObject* panel = engine::Instantiate(panelTemplate, c);
  panel->SetActive(true);
  // The new panel is already active and counted, hence the minus one: with a width of 300 the
  // third lands at 2 * 300 = 600.
  if (auto* rt = panel->GetComponent<engine::RectTransform>()) rt->anchoredPosition({panelWidth * static_cast<float>(PanelCount() - 1), 0.0f});
  return panel;
}

void SnapCarousel::RemoveLastPanel() {
  engine::RectTransform* c = content.get();
  if (!c) return;
  for (int i = c->childCount() - 1; i >= 0; --i) {
    engine::SceneObject* o = c->GetChild(i)->gameObject();
    if (!o->activeSelf()) continue;
    // Out of the count at once; the object itself goes at the end of the frame.
    o->SetActive(false);
    engine::Destroy(o);
    break;
  }
  // Removing the last remaining panel leaves current_ at -1, so the next GoToPanel reports a
  // change even for index 0.
  if (current_ >= PanelCount()) current_ = PanelCount() - 1;
}

void SnapCarousel::GoToPanel(int index) {
  const int count = PanelCount();
  if (count == 0) return;
  index = std::clamp(index, 0, count - 1);
  if (engine::RectTransform* c = content.get()) c->anchoredPosition({-panelWidth * static_cast<float>(index), 0.0f});
  // Raised even when the index stays the same, unlike onPanelCentered, so a listener hears of each
  // request.
  onPanelSelecting.Invoke(index);
  if (index == current_) return;
  const int previous = current_;
  current_ = index;
  onPanelCentered.Invoke(index, previous);
}

engine::Vector2 SnapCarousel::contentAnchoredPosition() const {
  engine::RectTransform* c = content.get();
  return c ? c->anchoredPosition() : engine::Vector2();
}

void SnapCarousel::VisitFields(engine::FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("content", content)("panelWidth", panelWidth);
}
