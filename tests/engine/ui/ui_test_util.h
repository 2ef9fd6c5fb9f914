#pragma once
// Small builders for widget trees made in code.
#include <string>

#include "engine/core/engine.h"
#include "engine/ui/ui.h"

namespace uitest {

using namespace engine;

// A root overlay canvas with a raycaster, filling the screen.
inline SceneObject* MakeCanvas(const std::string& name, int sortingOrder = 0,
                               RenderMode mode = RenderMode::ScreenSpaceOverlay) {
  SceneObject* o = SceneObject::Create(name);
  o->AddComponent<RectTransform>();
  Canvas* c = o->AddComponent<Canvas>();
  c->renderMode(mode);
  c->sortingOrder(sortingOrder);
  o->AddComponent<GraphicRaycaster>();
  c->ApplyRootRect();
  return o;
}

// A child rect anchored at the parent's centre, at `pos` with `size`.
inline SceneObject* MakeRect(const std::string& name, SceneObject* parent, Vector2 pos = {}, Vector2 size = {100, 100}) {
  SceneObject* o = SceneObject::Create(name, parent->transform());
  RectTransform* rt = o->AddComponent<RectTransform>();
  rt->sizeDelta(size);
  rt->anchoredPosition(pos);
  return o;
}

// A rect with an Image (a raycast target).
inline SceneObject* MakeImage(const std::string& name, SceneObject* parent, Vector2 pos = {}, Vector2 size = {100, 100}) {
  SceneObject* o = MakeRect(name, parent, pos, size);
  o->AddComponent<Image>();
  return o;
}

inline Button* MakeButton(const std::string& name, SceneObject* parent, Vector2 pos = {}, Vector2 size = {100, 40}) {
  SceneObject* o = MakeImage(name, parent, pos, size);
  return o->AddComponent<Button>();
}

// Screen position of a rect's centre.
inline Vector2 Centre(SceneObject* o) { return RectOf(o)->WorldRect().center(); }

}  // namespace uitest
