#pragma once
// RenderPropertyAnimation: drives a shader property of its mesh renderers over a time: a
// callback is called every frame with the property id, the renderers and the progress (the
// last call may pass 1 by up to one frame's share).
#include <functional>
#include <string_view>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/ref.h"
#include "engine/render/renderer.h"
#include "engine/time/routine.h"

class RenderPropertyAnimation : public engine::Behaviour {
 public:
  using Callback = std::function<void(int propertyId, const std::vector<engine::Ref<engine::Renderer>>& renderers,
                                      float progress)>;
  std::vector<engine::Ref<engine::Renderer>> renderers;

  engine::RoutineHandle StartAnimate(std::string_view propertyName, float time, Callback callback);
  engine::RoutineHandle StartAnimate(int propertyId, float time, Callback callback);
  engine::Routine Animate(int propertyId, float time, Callback callback);

  void Start() override;
};
