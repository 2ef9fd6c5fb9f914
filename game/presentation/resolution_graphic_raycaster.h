#pragma once
// ResolutionGraphicRaycaster: hit-tests a user interface that a camera draws into a render
// texture shown on screen: a pointer position is mapped from the screen into the part of the
// texture the dynamically scaled buffers fill, so taps hit what is shown.
#include <vector>

#include "engine/core/ref.h"
#include "engine/math/rect.h"
#include "engine/render/camera.h"
#include "engine/ui/graphic_raycaster.h"

class ResolutionGraphicRaycaster : public engine::GraphicRaycaster {
 public:
  engine::Ref<engine::Camera> displayCamera;
  engine::Rect renderImageRect;
  engine::Rect textureRect;

  // The toolkit's hit test with the pointer mapped into the texture.
  void Raycast(const engine::PointerEventData& data, std::vector<engine::RaycastResult>& results) override;
  // The camera of its canvas (camera-space canvases), else none.
  engine::Camera* eventCamera() const override;
};
