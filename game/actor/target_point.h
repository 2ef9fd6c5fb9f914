#pragma once
// ITargetPoint: what a screen marker follows over a character (its object and a display point).
#include "engine/math/vector3.h"

namespace engine {
class SceneObject;
}

class TargetToScreenPositioner {
 public:
  enum class DisplayPoint : int { Center = 0, Upper = 1, Lower = 2 };
};

class ITargetPoint {
 public:
  virtual ~ITargetPoint() = default;
  virtual engine::SceneObject* gameObject() const = 0;
  virtual bool GetDisplayWorldPoint(TargetToScreenPositioner::DisplayPoint displayPoint,
                                    engine::Vector3& position) const = 0;
};
