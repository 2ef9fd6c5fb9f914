#pragma once
// Button: raises onClick when a press that began on it is released on it (no drag between),
// or on submit, while it is interactable.
#include "engine/core/event.h"
#include "engine/ui/selectable.h"

namespace engine {

class Button : public Selectable, public IPointerClickHandler, public ISubmitHandler {
 public:
  Event<> onClick;

  // What a click does: onClick when active and interactable.
  void Press();
  void OnPointerClick(PointerEventData& e) override;
  void OnSubmit(BaseEventData& e) override;
};

}  // namespace engine
