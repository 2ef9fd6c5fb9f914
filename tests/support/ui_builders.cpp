/*
 * Builds widget trees in layers: a button is an image plus a Button, an image is a rect plus an
 * Image, and a rect is a scene object under its parent's transform. Tap turns an object's world
 * rect into a point for the current event system, which must exist by then.
 */
#include "tests/support/ui_builders.h"

namespace uitest {

SceneObject* MakeCanvas(const std::string& name, int sortingOrder, RenderMode mode) {
  SceneObject* o = SceneObject::Create(name);
  o->AddComponent<RectTransform>();
  Canvas* c = o->AddComponent<Canvas>();
  c->renderMode(mode);
  c->sortingOrder(sortingOrder);
  o->AddComponent<GraphicRaycaster>();
  c->ApplyRootRect();
  return o;
}

SceneObject* MakeRect(const std::string& name, SceneObject* parent, Vector2 pos, Vector2 size) {
  SceneObject* o = SceneObject::Create(name, parent->transform());
  RectTransform* rt = o->AddComponent<RectTransform>();
  rt->sizeDelta(size);
  rt->anchoredPosition(pos);
  return o;
}

SceneObject* MakeImage(const std::string& name, SceneObject* parent, Vector2 pos, Vector2 size) {
  SceneObject* o = MakeRect(name, parent, pos, size);
  o->AddComponent<Image>();
  return o;
}

Button* MakeButton(const std::string& name, SceneObject* parent, Vector2 pos, Vector2 size) {
  return MakeImage(name, parent, pos, size)->AddComponent<Button>();
}

Vector2 Centre(SceneObject* o) { return RectOf(o)->WorldRect().center(); }

void Tap(SceneObject* o) {
  EventSystem::current()->PointerDown(0, Centre(o));
  // The centre is worked out again, so a widget that moves when pressed is released where it now
  // is.
  EventSystem::current()->PointerUp(0, Centre(o));
}

}  // namespace uitest
