#pragma once
// ITargetPoint: what a screen marker follows (a character, a console, a treasure box): its
// object and the world point to stand over for a display point.
// TargetToScreenPositioner: the screen marker that follows one (name plates, chat bubbles,
// access buttons). It holds its target and where over it to stand; once the target's object is
// gone it drops itself as its drop action says (destroyed, disabled for a pool, or left).
#include "engine/core/fields.h"
#include "engine/core/ref.h"
#include "engine/math/vector3.h"
#include "game/presentation/world_to_screen_positioner.h"

namespace engine {
class SceneObject;
}

class ITargetPoint;

class TargetToScreenPositioner : public WorldToScreenPositioner {
 public:
  enum class DisplayPoint : int { Center = 0, Upper = 1, Lower = 2 };
  enum class DropAction : int { None = 0, Destroy = 1, Disable = 2 };

  // Designer fields: where over the target the marker stands, and what a lost target does.
  DisplayPoint displayPoint = DisplayPoint::Center;
  DropAction targetDropAction = DropAction::Destroy;

  // The followed target (none once its object is gone); setting none clears it.
  ITargetPoint* target() const;
  void target(ITargetPoint* value);
  // The world point the marker stands over now; false without a target or a point.
  bool GetTargetWorldPoint(engine::Vector3& position) const;
  bool GetTargetPosition(engine::Vector3& position) const override { return GetTargetWorldPoint(position); }

  void LateUpdate() override;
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
