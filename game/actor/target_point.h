#pragma once
// ITargetPoint: what a screen marker follows over a character (its object and a display point).
// TargetToScreenPositioner: the screen-space marker that follows one (a name plate over a party
// member); it holds its target and where over it to stand, and gives up a target that is gone.
#include "engine/core/behaviour.h"
#include "engine/core/fields.h"
#include "engine/core/ref.h"
#include "engine/math/vector3.h"

namespace engine {
class SceneObject;
}

class ITargetPoint;

class TargetToScreenPositioner : public engine::Behaviour {
 public:
  enum class DisplayPoint : int { Center = 0, Upper = 1, Lower = 2 };

  // Designer field: where over the target the marker stands.
  DisplayPoint displayPoint = DisplayPoint::Upper;

  // The followed target (none once its object is gone); setting none clears it.
  ITargetPoint* target() const;
  void target(ITargetPoint* value);
  // The world point the marker stands over now; false without a target or a point.
  bool GetTargetWorldPoint(engine::Vector3& position) const;

  void VisitFields(engine::FieldVisitor& v) override;

 private:
  engine::Ref<engine::SceneObject> targetObject_;
};

class ITargetPoint {
 public:
  virtual ~ITargetPoint() = default;
  virtual engine::SceneObject* gameObject() const = 0;
  virtual bool GetDisplayWorldPoint(TargetToScreenPositioner::DisplayPoint displayPoint,
                                    engine::Vector3& position) const = 0;
};
