#pragma once
// ICanvasRaycastFilter: a component that can veto a pointer hit on the graphics below it
// (canvas groups, masks).
#include "engine/math/vector2.h"

namespace engine {

class ICanvasRaycastFilter {
 public:
  virtual ~ICanvasRaycastFilter() = default;
  virtual bool IsRaycastLocationValid(Vector2 screenPoint) = 0;
};

}  // namespace engine
