#pragma once
// UIBehaviour: base of the widgets; IsActive is "enabled on an active object".
#include "engine/core/behaviour.h"
#include "engine/core/fields.h"
#include "engine/ui/rect_transform.h"

namespace engine {

class UIBehaviour : public Behaviour {
 public:
  bool IsActive() const { return isActiveAndEnabled(); }
  RectTransform* rectTransform() const { return RectOf(this); }
};

}  // namespace engine
