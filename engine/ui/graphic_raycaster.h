#pragma once
// GraphicRaycaster: finds the graphics of its canvas under a screen point, topmost (last drawn)
// first. A graphic is hit when it is enabled on an active object, is a raycast target, its rect
// contains the point and no canvas group or mask above it refuses the point. Sits on a canvas's
// object; registers with the event system while enabled.
#include <cstdint>
#include <vector>

#include "engine/ui/event_data.h"
#include "engine/ui/ui_behaviour.h"

namespace engine {

class Camera;
class Canvas;
class Graphic;

class GraphicRaycaster : public UIBehaviour {
 public:
  bool ignoreReversedGraphics = true;

  Canvas* canvas() const;
  // Adds this raycaster's hits to results, topmost first. Virtual, so a raycaster that maps
  // pointer positions (a UI drawn into a texture) can wrap it.
  virtual void Raycast(const PointerEventData& data, std::vector<RaycastResult>& results);
  // The camera of a camera-space canvas, else none.
  virtual Camera* eventCamera() const;

  // Sorting between raycasters (higher first): overlay canvases by their sort order and
  // drawing order; other canvases come below every overlay one.
  int sortOrderPriority() const;
  int renderOrderPriority() const;
  bool isOverlay() const;

  void OnEnable() override;
  void OnDisable() override;
  void VisitFields(FieldVisitor& v) override;

 private:
  // The enabled graphics on active objects under the root canvas, in drawing order, as they
  // were at graphicsAt_: kept until the component lists or the object tree change.
  struct GraphicsStamp {
    const Canvas* root = nullptr;
    uint64_t components = ~0ull, tree = 0;
    bool operator==(const GraphicsStamp&) const = default;
  };
  std::vector<Graphic*> graphics_;
  GraphicsStamp graphicsAt_;
};

}  // namespace engine
