/*
 * Turns pointer calls into handler events. PointerDown, PointerMove and PointerUp each fetch the
 * pointer's stored PointerEventData, update its position, raycast into pointerCurrentRaycast and
 * then run the hover, press, drag and click handlers that follow from the hit. Down records the
 * press and drag targets that move and up rely on until up clears them, so an id that is not down
 * gets no events from either. UpdatePointers, registered with the Runtime, refreshes the hover of
 * held pointers. Selection is kept apart from the pointers, as one object that receives submit and
 * cancel.
 */
#include "engine/ui/event_system.h"

#include <algorithm>

#include "engine/core/log.h"
#include "engine/time/time.h"
#include "engine/ui/graphic_raycaster.h"

namespace engine {

namespace ExecuteEvents {
bool ShouldSend(Component* c) {
  if (!c || !c->gameObject() || !c->gameObject()->activeInHierarchy()) return false;
  // A Behaviour must also be enabled itself; other components need just an active object.
  if (auto* b = detail::ComponentAs<Behaviour>(c)) return b->isActiveAndEnabled();
  return true;
}
}  // namespace ExecuteEvents

// Reads the live selection rather than a copy in the event, so during OnDeselect it is still the
// old object and during OnSelect the new one.
SceneObject* BaseEventData::selectedObject() const {
  EventSystem* es = EventSystem::current();
  return es ? es->currentSelectedGameObject() : nullptr;
}

EventSystem::EventSystem() {
  if (Runtime* rt = Runtime::current())
    updateSystem_ = rt->AddSystem(Phase::PreUpdate, [this] { UpdatePointers(); }, -100, "ui.pointers");
}

EventSystem::~EventSystem() {
  // The registered callback captures this, so it must not outlive the object. An id of 0 means
  // nothing was registered.
  if (Runtime* rt = Runtime::current(); rt && updateSystem_) rt->RemoveSystem(updateSystem_);
}

EventSystem* EventSystem::current() {
  Runtime* rt = Runtime::current();
  return rt ? &rt->Service<EventSystem>() : nullptr;
}

// ---- raycasting --------------------------------------------------------------------------------

void EventSystem::RegisterRaycaster(GraphicRaycaster* r) {
  for (auto& e : raycasters_)
    if (e == r) return;
  raycasters_.emplace_back(r);
}

void EventSystem::UnregisterRaycaster(GraphicRaycaster* r) {
  // Also drops references whose raycaster is gone, so the list doesn't collect dead entries.
  raycasters_.erase(std::remove_if(raycasters_.begin(), raycasters_.end(),
                                   [r](const Ref<GraphicRaycaster>& e) { return e == nullptr || e == r; }),
                    raycasters_.end());
}

void EventSystem::RaycastAll(const PointerEventData& data, std::vector<RaycastResult>& results) {
  results.clear();
  // Works on a copy, so a change to raycasters_ during a Raycast call can't invalidate the loop;
  // each reference is resolved again just before use.
  std::vector<Ref<GraphicRaycaster>> live;
  for (auto& r : raycasters_)
    if (r && r->IsActive()) live.push_back(r);
  for (auto& r : live)
    if (GraphicRaycaster* g = r.get()) g->Raycast(data, results);
  // Numbers the hits in the order they were gathered, as the last tie-break of the sort below.
  for (std::size_t i = 0; i < results.size(); ++i) results[i].index = static_cast<int>(i);
  std::stable_sort(results.begin(), results.end(), [](const RaycastResult& a, const RaycastResult& b) {
    if (a.overlay != b.overlay) return a.overlay;
    // Camera depth is compared only between two non-overlay hits. It outranks sort order: a hit at
    // camera depth 2 with order 0 comes before one at depth 1 with order 50.
    if (!a.overlay && a.cameraDepth != b.cameraDepth) return a.cameraDepth > b.cameraDepth;
    if (a.sortingOrder != b.sortingOrder) return a.sortingOrder > b.sortingOrder;
    if (a.rootOrder != b.rootOrder) return a.rootOrder > b.rootOrder;
    if (a.depth != b.depth) return a.depth > b.depth;
    if (a.distance != b.distance) return a.distance < b.distance;
    return a.index < b.index;
  });
}

std::vector<RaycastResult> EventSystem::RaycastAll(Vector2 screenPosition) {
  PointerEventData data;
  data.position = screenPosition;
  std::vector<RaycastResult> results;
  RaycastAll(data, results);
  return results;
}

SceneObject* EventSystem::TopmostAt(Vector2 screenPosition) {
  auto results = RaycastAll(screenPosition);
  return results.empty() ? nullptr : results.front().gameObject.get();
}

void EventSystem::Raycast(PointerEventData& data) {
  std::vector<RaycastResult> results;
  RaycastAll(data, results);
  data.pointerCurrentRaycast = results.empty() ? RaycastResult{} : results.front();
}

// ---- pointers ----------------------------------------------------------------------------------

PointerEventData& EventSystem::Pointer(int pointerId) {
  // Makes the state on first use. Map nodes and the unique_ptr keep the returned reference valid
  // when a handler brings in another pointer id.
  auto& slot = pointers_[pointerId];
  if (!slot) {
    slot = std::make_unique<PointerEventData>();
    slot->pointerId = pointerId;
  }
  return *slot;
}

PointerEventData* EventSystem::GetPointer(int pointerId) {
  // Uses find rather than the index operator, so asking about an unknown pointer doesn't add an
  // entry.
  auto it = pointers_.find(pointerId);
  return it == pointers_.end() ? nullptr : it->second.get();
}

bool EventSystem::IsPointerDown(int pointerId) const {
  auto it = pointers_.find(pointerId);
  return it != pointers_.end() && it->second->pressed;
}

bool EventSystem::IsPointerOverGameObject(int pointerId) {
  PointerEventData* p = GetPointer(pointerId);
  if (!p) return false;
  // Raycasts afresh at the last known position and overwrites pointerCurrentRaycast, so the answer
  // reflects the UI as it is now, even for a lifted pointer.
  Raycast(*p);
  return p->pointerCurrentRaycast.gameObject != nullptr;
}

namespace {
// The chain from o up to the root.
std::vector<SceneObject*> Ancestry(SceneObject* o) {
  // Innermost first, starting with o itself; empty for null.
  std::vector<SceneObject*> out;
  for (SceneObject* s = o; s;) {
    out.push_back(s);
    Transform* p = s->transform()->parent();
    s = p ? p->gameObject() : nullptr;
  }
  return out;
}
bool Contains(const std::vector<SceneObject*>& v, const SceneObject* o) {
  return std::find(v.begin(), v.end(), o) != v.end();
}
}  // namespace

// Keeps data.hovered ordered outermost first, which is why walking it backwards sends exits
// innermost first. Going from Root/A/Button to Root/B/Icon keeps Root, exits Button then A, and
// enters B then Icon.
void EventSystem::HandlePointerExitAndEnter(PointerEventData& data, SceneObject* newEnter) {
  if (!newEnter) {
    // Leaving everything: every hovered object gets its exit, innermost first.
    auto hovered = data.hovered;
    // The state is cleared before any handler runs, hence the copy above: an exit handler already
    // sees a pointer that hovers nothing.
    data.hovered.clear();
    data.pointerEnter = nullptr;
    for (auto it = hovered.rbegin(); it != hovered.rend(); ++it)
      if (SceneObject* o = it->get())
        ExecuteEvents::Execute<IPointerExitHandler>(o, [&](IPointerExitHandler* x) { x->OnPointerExit(data); });
    return;
  }
  if (data.pointerEnter == newEnter) return;
  data.pointerEnter = newEnter;

  // Objects on both chains (the common ancestors) stay hovered; the old ones exit innermost
  // first, then the new ones enter outermost first.
  auto newChain = Ancestry(newEnter);
  std::vector<Ref<SceneObject>> keep, leaving;
  for (auto& h : data.hovered) {
    // Objects destroyed while hovered drop out here without an exit event.
    if (!h) continue;
    (Contains(newChain, h.get()) ? keep : leaving).push_back(h);
  }
  data.hovered = keep;
  for (auto it = leaving.rbegin(); it != leaving.rend(); ++it)
    if (SceneObject* o = it->get())
      ExecuteEvents::Execute<IPointerExitHandler>(o, [&](IPointerExitHandler* x) { x->OnPointerExit(data); });
  for (auto it = newChain.rbegin(); it != newChain.rend(); ++it) {
    SceneObject* o = *it;
    bool already = false;
    for (auto& h : data.hovered)
      if (h == o) already = true;
    if (already) continue;
    // Recorded before the call, so the object is already in hovered when its enter handler looks.
    data.hovered.emplace_back(o);
    ExecuteEvents::Execute<IPointerEnterHandler>(o, [&](IPointerEnterHandler* x) { x->OnPointerEnter(data); });
  }
}

void EventSystem::PointerDown(int pointerId, Vector2 position, PointerButton button) {
  PointerEventData& data = Pointer(pointerId);
  if (data.pressed) PointerUp(pointerId, data.position);  // a lost release: finish the old press first
  data.button = button;
  data.delta = position - data.position;
  data.position = position;
  data.used = false;
  Raycast(data);
  SceneObject* current = data.pointerCurrentRaycast.gameObject.get();

  data.pressed = true;
  data.eligibleForClick = true;
  data.delta = Vector2::zero();
  data.dragging = false;
  // Reset before OnInitializePotentialDrag below, where a handler can set it to false to start the
  // drag at the first movement.
  data.useDragThreshold = true;
  data.pressPosition = position;
  data.pointerPressRaycast = data.pointerCurrentRaycast;

  // Pressing elsewhere drops the selection (a selectable below selects itself on down).
  if (ExecuteEvents::GetEventHandler<ISelectHandler>(current) != currentSelectedGameObject())
    SetSelectedGameObject(nullptr);

  // Hover is settled before the press, so a widget gets its enter ahead of its down.
  HandlePointerExitAndEnter(data, current);

  SceneObject* pressed = ExecuteEvents::ExecuteHierarchy<IPointerDownHandler>(
      current, [&](IPointerDownHandler* h) { h->OnPointerDown(data); });
  // With no down handler on the chain, the nearest click handler becomes the press target, so that
  // PointerUp can still match it and send the click.
  if (!pressed) pressed = ExecuteEvents::GetEventHandler<IPointerClickHandler>(current);

  float now = Time::unscaledTime();
  // The window runs from the previous press, not the release. With the default 0.3, presses on one
  // object at 1.0, 1.2 and 1.6 seconds count 1, 2 and then 1 again.
  if (pressed && data.lastPress == pressed && now - data.clickTime < doubleClickTime) ++data.clickCount;
  else data.clickCount = 1;
  data.clickTime = now;

  data.pointerPress = pressed;
  data.rawPointerPress = current;
  // Looked up separately from the press target: a button inside a draggable panel gives the button
  // as pointerPress and the panel as pointerDrag.
  data.pointerDrag = ExecuteEvents::GetEventHandler<IDragHandler>(current);
  if (SceneObject* drag = data.pointerDrag.get())
    ExecuteEvents::Execute<IInitializePotentialDragHandler>(
        drag, [&](IInitializePotentialDragHandler* h) { h->OnInitializePotentialDrag(data); });
}

void EventSystem::ProcessDrag(PointerEventData& data) {
  // A held pointer that did not move since its last position sends no drag events.
  if (!data.IsPointerMoving() || !data.pointerDrag) return;
  if (!data.dragging) {
    // Squared lengths avoid a square root. With the default of 10, an offset of (6, 8) gives 100
    // >= 100 and starts the drag.
    float threshold = static_cast<float>(pixelDragThreshold);
    bool past = !data.useDragThreshold ||
                (data.pressPosition - data.position).sqrMagnitude() >= threshold * threshold;
    if (!past) return;
    if (SceneObject* drag = data.pointerDrag.get())
      ExecuteEvents::Execute<IBeginDragHandler>(drag, [&](IBeginDragHandler* h) { h->OnBeginDrag(data); });
    // Set after OnBeginDrag, so that handler still sees dragging as false. The same move goes on
    // to send the first OnDrag below.
    data.dragging = true;
  }
  if (!data.dragging) return;
  // Once dragging, the press is no longer a click.
  if (data.pointerPress != data.pointerDrag) {
    // The pressed object gets its up event now, because the drag has moved to another object.
    // Clearing pointerPress then keeps PointerUp from sending it a second one.
    if (SceneObject* press = data.pointerPress.get())
      ExecuteEvents::Execute<IPointerUpHandler>(press, [&](IPointerUpHandler* h) { h->OnPointerUp(data); });
    data.eligibleForClick = false;
    data.pointerPress = nullptr;
    data.rawPointerPress = nullptr;
  }
  if (SceneObject* drag = data.pointerDrag.get())
    ExecuteEvents::Execute<IDragHandler>(drag, [&](IDragHandler* h) { h->OnDrag(data); });
}

void EventSystem::PointerMove(int pointerId, Vector2 position) {
  // Position and raycast are updated even when the pointer is not down, so the next delta starts
  // from here; events need a press.
  PointerEventData& data = Pointer(pointerId);
  data.delta = position - data.position;
  data.position = position;
  Raycast(data);
  SceneObject* current = data.pointerCurrentRaycast.gameObject.get();
  // A finger that is not down hovers nothing; a mouse would. Touch semantics here.
  if (data.pressed) {
    HandlePointerExitAndEnter(data, current);
    ProcessDrag(data);
  }
}

void EventSystem::PointerUp(int pointerId, Vector2 position) {
  PointerEventData& data = Pointer(pointerId);
  // An up without a matching down does nothing, so a repeated release can't click twice.
  if (!data.pressed) return;
  data.delta = position - data.position;
  data.position = position;
  Raycast(data);
  // A release away from the last position is first handled as a move. A quick swipe with no
  // PointerMove in between can therefore still begin a drag before it ends.
  if (data.IsPointerMoving()) {
    HandlePointerExitAndEnter(data, data.pointerCurrentRaycast.gameObject.get());
    ProcessDrag(data);
  }
  SceneObject* current = data.pointerCurrentRaycast.gameObject.get();

  if (SceneObject* press = data.pointerPress.get())
    ExecuteEvents::Execute<IPointerUpHandler>(press, [&](IPointerUpHandler* h) { h->OnPointerUp(data); });

  // Looked up from the object now under the pointer and compared with the press target, so
  // releasing elsewhere gives no click. Two children of one button both resolve to that button and
  // still match.
  SceneObject* clickHandler = ExecuteEvents::GetEventHandler<IPointerClickHandler>(current);
  if (data.pointerPress && data.pointerPress == clickHandler && data.eligibleForClick) {
    if (SceneObject* press = data.pointerPress.get())
      ExecuteEvents::Execute<IPointerClickHandler>(press, [&](IPointerClickHandler* h) { h->OnPointerClick(data); });
  } else if (data.pointerDrag && data.dragging) {
    // A drop goes to what lies under the pointer, not to the dragged object, and is sent before
    // the end of the drag.
    ExecuteEvents::ExecuteHierarchy<IDropHandler>(current, [&](IDropHandler* h) { h->OnDrop(data); });
  }

  data.eligibleForClick = false;
  // Remembered for the double-click test in PointerDown. A drag that took over the press leaves
  // this null, so the next press counts as 1.
  data.lastPress = data.pointerPress;
  data.pointerPress = nullptr;
  data.rawPointerPress = nullptr;
  if (data.dragging)
    if (SceneObject* drag = data.pointerDrag.get())
      ExecuteEvents::Execute<IEndDragHandler>(drag, [&](IEndDragHandler* h) { h->OnEndDrag(data); });
  // Cleared after OnEndDrag, so that handler still sees dragging as true and pointerDrag set.
  data.dragging = false;
  data.pointerDrag = nullptr;
  data.pressed = false;
  // A lifted finger leaves everything it hovered.
  HandlePointerExitAndEnter(data, nullptr);
}

void EventSystem::Scroll(Vector2 position, Vector2 delta) {
  // A temporary event, so scrolling leaves the stored pointers, their hover and their presses
  // untouched.
  PointerEventData data;
  data.pointerId = -1;
  data.position = position;
  data.scrollDelta = delta;
  Raycast(data);
  ExecuteEvents::ExecuteHierarchy<IScrollHandler>(data.pointerCurrentRaycast.gameObject.get(),
                                                  [&](IScrollHandler* h) { h->OnScroll(data); });
}

void EventSystem::UpdatePointers() {
  for (auto& [id, p] : pointers_) {
    if (!p->pressed) continue;
    // Zero movement marks this as a hover refresh; no drag step runs here.
    p->delta = Vector2::zero();
    Raycast(*p);
    HandlePointerExitAndEnter(*p, p->pointerCurrentRaycast.gameObject.get());
  }
}

// ---- selection ---------------------------------------------------------------------------------

void EventSystem::SetSelectedGameObject(SceneObject* o) {
  // Blocks nested calls: a select or deselect handler that sets the selection again would
  // otherwise change it halfway through the events below.
  if (selecting_) {
    Log::Error("EventSystem.SetSelectedGameObject > called while a selection change is running; ignored");
    return;
  }
  // Selecting the current object again sends no events.
  if (selected_ == o) return;
  selecting_ = true;
  BaseEventData data;
  if (SceneObject* old = selected_.get())
    ExecuteEvents::Execute<IDeselectHandler>(old, [&](IDeselectHandler* h) { h->OnDeselect(data); });
  // Switched between the two events, so OnDeselect runs with the old selection in place and
  // OnSelect with the new one.
  selected_ = o;
  if (o) ExecuteEvents::Execute<ISelectHandler>(o, [&](ISelectHandler* h) { h->OnSelect(data); });
  selecting_ = false;
}

bool EventSystem::Submit() {
  BaseEventData data;
  // False when nothing is selected or the object has no enabled submit handler; the event does not
  // climb to its parents. Cancel works the same way.
  return ExecuteEvents::Execute<ISubmitHandler>(selected_.get(), [&](ISubmitHandler* h) { h->OnSubmit(data); });
}

bool EventSystem::Cancel() {
  BaseEventData data;
  return ExecuteEvents::Execute<ICancelHandler>(selected_.get(), [&](ICancelHandler* h) { h->OnCancel(data); });
}

}  // namespace engine
