/*
 * Moves a pointer from screen pixels to texture pixels and leaves the hit test itself to the base
 * class. The first usable camera is remembered together with both rectangles, and later calls
 * reuse them.
 */
#include "game/presentation/resolution_graphic_raycaster.h"

#include "engine/core/component_registry.h"
#include "engine/core/transform.h"
#include "engine/math/mathf.h"
#include "engine/render/frame_pacing.h"
#include "engine/render/screen.h"
#include "engine/ui/canvas.h"

ENGINE_REGISTER_COMPONENT(ResolutionGraphicRaycaster, "ResolutionGraphicRaycaster");

engine::Camera* ResolutionGraphicRaycaster::eventCamera() const {
  engine::Canvas* c = canvas();
  return c ? dynamic_cast<engine::Camera*>(c->worldCamera()) : nullptr;
}

void ResolutionGraphicRaycaster::Raycast(const engine::PointerEventData& data,
                                         std::vector<engine::RaycastResult>& results) {
  // The rectangles are measured only while displayCamera is empty, so clearing it makes the next
  // call measure again.
  if (!displayCamera) {
    engine::Camera* cam = eventCamera();
    if (!cam) cam = engine::Camera::main();
    // Without a target texture or a child under the camera nothing is mapped, and the search is
    // repeated on the next call.
    if (!cam || !cam->targetTexture() || cam->transform()->childCount() == 0) {
      GraphicRaycaster::Raycast(data, results);
      return;
    }
    textureRect = engine::Rect(0.0f, 0.0f, static_cast<float>(cam->targetTexture()->width()),
                               static_cast<float>(cam->targetTexture()->height()));
    renderImageRect = engine::Rect(0.0f, 0.0f, static_cast<float>(engine::Screen::width()),
                                   static_cast<float>(engine::Screen::height()));
    displayCamera = cam;
  }
  auto fraction = [](float p, float origin, float size) {
    return size != 0.0f ? engine::Mathf::Clamp01((p - origin) / size) : 0.0f;
  };
  engine::Vector2 n{fraction(data.position.x, renderImageRect.x(), renderImageRect.width()),
                    fraction(data.position.y, renderImageRect.y(), renderImageRect.height())};
  // On a 2000 wide screen with a 1000 wide texture and a factor of 0.8, x 500 gives 0.25, then
  // 0.2, then 200.
  n.x = engine::Mathf::Clamp01(n.x * engine::ScalableBufferManager::widthScaleFactor());
  n.y = engine::Mathf::Clamp01(n.y * engine::ScalableBufferManager::heightScaleFactor());
  engine::PointerEventData mapped = data;
  mapped.position = {textureRect.x() + n.x * textureRect.width(), textureRect.y() + n.y * textureRect.height()};
  GraphicRaycaster::Raycast(mapped, results);
}
