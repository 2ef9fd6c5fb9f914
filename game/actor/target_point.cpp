/*
 * Keeps a screen marker on its target and gets rid of it when the target is lost. The marker
 * remembers the target's scene object and asks it for its ITargetPoint at each use, so a vanished
 * object reads as no target instead of a stale pointer. LateUpdate either positions the marker or
 * applies the drop action.
 */
#include "game/actor/target_point.h"

#include "engine/core/component_registry.h"
#include "engine/core/object_api.h"
#include "engine/core/scene_object.h"

ENGINE_ENUM_NAMES(TargetToScreenPositioner::DisplayPoint, {TargetToScreenPositioner::DisplayPoint::Center, "Center"},
                  {TargetToScreenPositioner::DisplayPoint::Upper, "Upper"},
                  {TargetToScreenPositioner::DisplayPoint::Lower, "Lower"});
ENGINE_ENUM_NAMES(TargetToScreenPositioner::DropAction, {TargetToScreenPositioner::DropAction::None, "None"},
                  {TargetToScreenPositioner::DropAction::Destroy, "Destroy"},
                  {TargetToScreenPositioner::DropAction::Disable, "Disable"});
ENGINE_REGISTER_COMPONENT(TargetToScreenPositioner, "TargetToScreenPositioner");

ITargetPoint* TargetToScreenPositioner::target() const {
  engine::SceneObject* o = targetObject_.get();
  return o ? o->GetComponent<ITargetPoint>() : nullptr;
}

void TargetToScreenPositioner::target(ITargetPoint* value) { targetObject_ = value ? value->gameObject() : nullptr; }

bool TargetToScreenPositioner::GetTargetWorldPoint(engine::Vector3& position) const {
  ITargetPoint* t = target();
  return t && t->GetDisplayWorldPoint(displayPoint, position);
}

void TargetToScreenPositioner::LateUpdate() {
  if (target()) {
    UpdatePosition();
    return;
  }
  // A marker that was never given a target also lands here, so with the default Destroy it must
  // get one before its first LateUpdate.
  switch (targetDropAction) {
    case DropAction::Disable: gameObject()->SetActive(false); break;
    case DropAction::Destroy: engine::Destroy(gameObject()); break;
    case DropAction::None: break;
  }
}

void TargetToScreenPositioner::VisitFields(engine::FieldVisitor& v) {
  WorldToScreenPositioner::VisitFields(v);
  v("displayPoint", displayPoint)("targetDropAction", targetDropAction);
}
