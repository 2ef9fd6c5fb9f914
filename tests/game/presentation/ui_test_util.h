/*
 * Builds UI objects in code: a root canvas first, then rects and pictures parented under it and
 * placed by position and size. Tap sends pointer events to an object's centre through the current
 * event system, so one must exist before it is called.
 */
#pragma once
// Builders shared by the presentation UI tests: a screen-filling canvas and widgets in code.
#include <string>

#include "engine/core/engine.h"
#include "engine/render/screen.h"
#include "engine/ui/ui.h"

namespace uitest {

using namespace engine;

inline SceneObject* MakeCanvas(const std::string& name = "Canvas", int order = 0) {
  SceneObject* o = SceneObject::Create(name);
  o->AddComponent<RectTransform>();
  o->AddComponent<engine::Canvas>()->sortingOrder(order);
  o->AddComponent<GraphicRaycaster>();
  // Sizes the root immediately, so children can be measured before any frame has run.
  o->GetComponent<engine::Canvas>()->ApplyRootRect();
  return o;
}

inline SceneObject* MakeRect(const std::string& name, SceneObject* parent, Vector2 pos = {}, Vector2 size = {100, 100}) {
  SceneObject* o = SceneObject::Create(name, parent->transform());
  RectTransform* rt = o->AddComponent<RectTransform>();
  rt->sizeDelta(size);
  rt->anchoredPosition(pos);
  return o;
}

inline SceneObject* MakePicture(const std::string& name, SceneObject* parent, Vector2 pos = {}, Vector2 size = {100, 100}) {
  SceneObject* o = MakeRect(name, parent, pos, size);
  o->AddComponent<Image>();
  return o;
}

inline Vector2 Centre(SceneObject* o) { return RectOf(o)->WorldRect().center(); }

// The events go to whatever is topmost at that point, which need not be the given object.
inline void Tap(SceneObject* o) {
  EventSystem::current()->PointerDown(0, Centre(o));
  EventSystem::current()->PointerUp(0, Centre(o));
}

}  // namespace uitest
