#pragma once
// Pointer events: the data of one pointer (a finger or the mouse) and the handler interfaces a
// component implements to receive them. The event system calls handlers on the object under
// the pointer or, for most events, on the nearest object above it that has one.
#include <vector>

#include "engine/core/ref.h"
#include "engine/core/scene_object.h"
#include "engine/math/vector2.h"

namespace engine {

class GraphicRaycaster;

enum class PointerButton { Left = 0, Right = 1, Middle = 2 };

struct RaycastResult {
  Ref<SceneObject> gameObject;
  Ref<GraphicRaycaster> module;
  float distance = 0.0f;
  int index = 0;
  int depth = 0;
  int sortingOrder = 0;   // effective sort order of the graphic's canvas
  int rootOrder = 0;      // drawing order of the graphic's root canvas
  bool overlay = false;   // on a screen-space overlay canvas
  float cameraDepth = 0.0f;  // depth of a camera canvas's camera
  Vector2 screenPosition;
  bool isValid() const { return gameObject != nullptr && module != nullptr; }
  void Clear() { *this = RaycastResult{}; }
};

class BaseEventData {
 public:
  virtual ~BaseEventData() = default;
  bool used = false;
  void Use() { used = true; }
  SceneObject* selectedObject() const;
};

class PointerEventData : public BaseEventData {
 public:
  int pointerId = 0;
  PointerButton button = PointerButton::Left;
  Vector2 position;
  Vector2 delta;
  Vector2 pressPosition;
  Vector2 scrollDelta;
  float clickTime = 0.0f;
  int clickCount = 0;
  bool eligibleForClick = false;
  bool dragging = false;
  bool useDragThreshold = true;
  bool pressed = false;  // the pointer is down

  Ref<SceneObject> pointerEnter;
  Ref<SceneObject> pointerPress;
  Ref<SceneObject> lastPress;
  Ref<SceneObject> rawPointerPress;
  Ref<SceneObject> pointerDrag;
  RaycastResult pointerCurrentRaycast;
  RaycastResult pointerPressRaycast;
  std::vector<Ref<SceneObject>> hovered;

  bool IsPointerMoving() const { return delta.sqrMagnitude() > 0.0f; }
};

// ---- handler interfaces ----------------------------------------------------------------------

class IEventSystemHandler {
 public:
  virtual ~IEventSystemHandler() = default;
};

class IPointerEnterHandler : public virtual IEventSystemHandler {
 public:
  virtual void OnPointerEnter(PointerEventData& e) = 0;
};
class IPointerExitHandler : public virtual IEventSystemHandler {
 public:
  virtual void OnPointerExit(PointerEventData& e) = 0;
};
class IPointerDownHandler : public virtual IEventSystemHandler {
 public:
  virtual void OnPointerDown(PointerEventData& e) = 0;
};
class IPointerUpHandler : public virtual IEventSystemHandler {
 public:
  virtual void OnPointerUp(PointerEventData& e) = 0;
};
class IPointerClickHandler : public virtual IEventSystemHandler {
 public:
  virtual void OnPointerClick(PointerEventData& e) = 0;
};
class IInitializePotentialDragHandler : public virtual IEventSystemHandler {
 public:
  virtual void OnInitializePotentialDrag(PointerEventData& e) = 0;
};
class IBeginDragHandler : public virtual IEventSystemHandler {
 public:
  virtual void OnBeginDrag(PointerEventData& e) = 0;
};
class IDragHandler : public virtual IEventSystemHandler {
 public:
  virtual void OnDrag(PointerEventData& e) = 0;
};
class IEndDragHandler : public virtual IEventSystemHandler {
 public:
  virtual void OnEndDrag(PointerEventData& e) = 0;
};
class IDropHandler : public virtual IEventSystemHandler {
 public:
  virtual void OnDrop(PointerEventData& e) = 0;
};
class IScrollHandler : public virtual IEventSystemHandler {
 public:
  virtual void OnScroll(PointerEventData& e) = 0;
};
class ISelectHandler : public virtual IEventSystemHandler {
 public:
  virtual void OnSelect(BaseEventData& e) = 0;
};
class IDeselectHandler : public virtual IEventSystemHandler {
 public:
  virtual void OnDeselect(BaseEventData& e) = 0;
};
class ISubmitHandler : public virtual IEventSystemHandler {
 public:
  virtual void OnSubmit(BaseEventData& e) = 0;
};
class ICancelHandler : public virtual IEventSystemHandler {
 public:
  virtual void OnCancel(BaseEventData& e) = 0;
};

}  // namespace engine
