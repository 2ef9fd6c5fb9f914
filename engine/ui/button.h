#pragma once
// Button: raises onClick when a press that began on it is released on it (no drag between),
// or on submit, while it is interactable. Files wire its click as "onClick" (designer-bound calls).
#include "engine/core/designer_event.h"
#include "engine/ui/selectable.h"

namespace engine {

class Button : public Selectable, public IPointerClickHandler, public ISubmitHandler {
 public:
  DesignerEvent<> onClick;

  // What a click does: onClick when active and interactable.
  void Press();
  void OnPointerClick(PointerEventData& e) override;
  void OnSubmit(BaseEventData& e) override;
  void VisitFields(FieldVisitor& v) override;
};

}  // namespace engine
