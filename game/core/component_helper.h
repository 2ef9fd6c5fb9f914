#pragma once
// Component_Helper: copies a component's settings onto another scene object: the component of
// the source's exact type there (added when missing) gets every designer field of the source.
// References keep pointing at the objects the source's point at.
#include "engine/core/component.h"
#include "engine/core/scene_object.h"

class Component_Helper {
 public:
  // The target's component, or nullptr (logged) when the type cannot be added or a field does
  // not read back.
  static engine::Component* CopyComponent(engine::Component* source, engine::SceneObject* target);
  template <class T>
  static T* CopyComponent(T* source, engine::SceneObject* target) {
    return dynamic_cast<T*>(CopyComponent(static_cast<engine::Component*>(source), target));
  }
};
