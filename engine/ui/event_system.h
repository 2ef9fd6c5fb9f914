#pragma once
// EventSystem: routes pointer input to the widgets, headless. Whoever plays the input (UiDriver,
// the input module's touches, a test) calls PointerDown / PointerMove / PointerUp with screen
// positions; each call raycasts through every enabled GraphicRaycaster (topmost first: overlay
// canvases above camera ones, then higher sort order, later-drawn canvas, later sibling) and
// sends the handlers their events at once, in the order a touch screen produces them:
//   down:  enter (when the object under the pointer changed), down, potential drag
//   move:  exit/enter as the pointer crosses objects; begin drag once it moved past the
//          drag threshold (the press is then no click), drag
//   up:    up, click (when released over the pressed object and no drag began), drop,
//          end drag, exit
// Every frame (before Update) held pointers are raycast again, so widgets appearing under a
// still finger get their enter and exit. Long presses are timed by the game from the down and
// up events. One EventSystem per world (a Runtime service); it also holds the selection.
#include <functional>
#include <map>
#include <memory>
#include <type_traits>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/time/runtime.h"
#include "engine/ui/event_data.h"

namespace engine {

class GraphicRaycaster;

namespace ExecuteEvents {

// Whether component c may receive events now.
bool ShouldSend(Component* c);

// Calls f on every enabled H on `target`; true when there was one.
template <class H, class F>
bool Execute(SceneObject* target, F&& f) {
  if (!target || !target->activeInHierarchy()) return false;
  std::vector<Ref<Component>> handlers;
  for (auto& c : target->components())
    if (dynamic_cast<H*>(c.get()) && ShouldSend(c.get())) handlers.emplace_back(c.get());
  for (auto& r : handlers) {
    Component* c = r.get();
    if (!c || !ShouldSend(c)) continue;  // a handler before it destroyed or disabled it
    f(dynamic_cast<H*>(c));
  }
  return !handlers.empty();
}

// The object at or above `root` that would take an H, or nullptr.
template <class H>
SceneObject* GetEventHandler(SceneObject* root) {
  for (SceneObject* o = root; o;) {
    if (o->activeInHierarchy())
      for (auto& c : o->components())
        if (dynamic_cast<H*>(c.get()) && ShouldSend(c.get())) return o;
    Transform* p = o->transform()->parent();
    o = p ? p->gameObject() : nullptr;
  }
  return nullptr;
}

// Execute on the first object at or above `root` that has an H; that object, or nullptr.
template <class H, class F>
SceneObject* ExecuteHierarchy(SceneObject* root, F&& f) {
  SceneObject* target = GetEventHandler<H>(root);
  if (target) Execute<H>(target, std::forward<F>(f));
  return target;
}

}  // namespace ExecuteEvents

class EventSystem {
 public:
  EventSystem();
  ~EventSystem();
  EventSystem(const EventSystem&) = delete;
  EventSystem& operator=(const EventSystem&) = delete;

  // The current Runtime's event system (made on first use); nullptr without a Runtime.
  static EventSystem* current();

  // Pixels a press must move before it becomes a drag.
  int pixelDragThreshold = 10;
  // Seconds within which a second press on the same object counts as a double click.
  float doubleClickTime = 0.3f;

  // ---- raycasting ----
  void RegisterRaycaster(GraphicRaycaster* r);
  void UnregisterRaycaster(GraphicRaycaster* r);
  // Every hit under the position, topmost first.
  void RaycastAll(const PointerEventData& data, std::vector<RaycastResult>& results);
  std::vector<RaycastResult> RaycastAll(Vector2 screenPosition);
  // The topmost object under the position, or nullptr.
  SceneObject* TopmostAt(Vector2 screenPosition);

  // ---- pointer input ----
  void PointerDown(int pointerId, Vector2 position, PointerButton button = PointerButton::Left);
  void PointerMove(int pointerId, Vector2 position);
  void PointerUp(int pointerId, Vector2 position);
  // A scroll wheel or two-finger scroll over the position.
  void Scroll(Vector2 position, Vector2 delta);
  // The pointer's state, or nullptr when it never pressed.
  PointerEventData* GetPointer(int pointerId);
  bool IsPointerDown(int pointerId) const;
  // True when the pointer is over a UI object (what game input asks before acting on a touch).
  bool IsPointerOverGameObject(int pointerId);

  // ---- selection ----
  SceneObject* currentSelectedGameObject() const { return selected_.get(); }
  void SetSelectedGameObject(SceneObject* o);
  // Submit and cancel go to the selected object (keyboard Enter / Escape, the driver's Submit).
  bool Submit();
  bool Cancel();

  // Re-raycasts held pointers (run by the frame; tests may call it).
  void UpdatePointers();

 private:
  PointerEventData& Pointer(int pointerId);
  void Raycast(PointerEventData& data);
  void HandlePointerExitAndEnter(PointerEventData& data, SceneObject* newEnter);
  void ProcessDrag(PointerEventData& data);

  std::vector<Ref<GraphicRaycaster>> raycasters_;
  std::map<int, std::unique_ptr<PointerEventData>> pointers_;
  Ref<SceneObject> selected_;
  bool selecting_ = false;
  SystemId updateSystem_ = 0;
};

}  // namespace engine
