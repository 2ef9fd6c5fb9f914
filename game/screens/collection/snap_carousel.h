#pragma once
// SnapCarousel: a horizontal row of equal panels under `content`, one of them centred at a
// time. Panels are added from a template at the back and removed from the back; going to a
// panel moves the content by whole panel widths and reports the newly centred panel.
#include "engine/core/behaviour.h"
#include "engine/core/event.h"
#include "engine/core/fields.h"
#include "engine/core/ref.h"
#include "engine/math/vector2.h"
#include "engine/ui/rect_transform.h"

class SnapCarousel : public engine::Behaviour {
 public:
  engine::Ref<engine::RectTransform> content;
  float panelWidth = 400.0f;
  engine::Event<int, int> onPanelCentered;  // new index, previous index
  engine::Event<int> onPanelSelecting;

  int PanelCount() const;
  engine::SceneObject* AddPanel(const engine::SceneObject* panelTemplate);
  void RemoveLastPanel();
  // Centres the panel (clamped to the panels there are); reports it when it changed.
  void GoToPanel(int index);
  int CurrentPanel() const { return current_; }
  engine::Vector2 contentAnchoredPosition() const;
  float panelSize() const { return panelWidth; }

  void VisitFields(engine::FieldVisitor& v) override;

 private:
  int current_ = -1;
};
