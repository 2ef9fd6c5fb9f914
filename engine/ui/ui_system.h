#pragma once
// UiSystem: the user-interface state of one world (made on first use as a Runtime service):
// the enabled canvases and selectables, and the frame's UI passes. Root canvases fill the
// render module's Screen.
// Twice a frame (after the routines, so scroll views see this frame's layout in their late
// update, and after every late update, so what UiDriver reads is settled) every root canvas
// places its rects and runs its layout groups and fitters; the layout only when something it
// reads may have changed since the canvas last ran it (see LayoutStamp).
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/core/ref.h"
#include "engine/math/vector2.h"
#include "engine/time/runtime.h"

namespace engine {

class Canvas;
class Selectable;

class UiSystem {
 public:
  UiSystem();
  ~UiSystem();
  UiSystem(const UiSystem&) = delete;
  UiSystem& operator=(const UiSystem&) = delete;

  // The current Runtime's system (made on first use); nullptr without a Runtime.
  static UiSystem* current();

  // The Screen's size in pixels; setting it sets the Screen's resolution.
  static Vector2 screenSize();
  static void screenSize(Vector2 size);

  // Something a layout reads changed: a size, a text, a sprite, a layout setting.
  static void MarkLayoutDirty();

  // What a layout reads can only have changed when one of these counts moved: the layout marks
  // above, the component lists, the object tree's shape and switches.
  struct LayoutStamp {
    uint64_t marks = ~0ull, components = 0, tree = 0;
    bool operator==(const LayoutStamp&) const = default;
  };
  static LayoutStamp CurrentLayoutStamp();

  void RegisterCanvas(Canvas* c);
  void UnregisterCanvas(Canvas* c);
  // Enabled root canvases, in registration order.
  std::vector<Canvas*> rootCanvases() const;
  // Enabled canvases (root and nested) in drawing order: scene search order, depth first. Worked
  // out again only after a canvas registered or left, or the component lists or the object tree
  // changed (raycasts ask for it every frame).
  const std::vector<Canvas*>& canvasesInDrawOrder() const;

  void RegisterSelectable(Selectable* s);
  void UnregisterSelectable(Selectable* s);

  // Places rects, runs layouts of every root canvas and shows every selectable's state.
  void UpdateCanvases();

 private:
  std::vector<Ref<Canvas>> canvases_;
  uint64_t canvasesChanged_ = 0;  // registrations and departures
  struct DrawOrderStamp {
    const void* world = nullptr;
    uint64_t registry = ~0ull, components = 0, tree = 0;
    bool operator==(const DrawOrderStamp&) const = default;
  };
  mutable std::vector<Canvas*> drawOrder_;
  mutable DrawOrderStamp drawOrderAt_;
  std::vector<Ref<Selectable>> selectables_;
  bool updating_ = false;
  SystemId afterRoutines_ = 0;
  SystemId lateUpdate_ = 0;
};

}  // namespace engine
