/*
 * Gathers the mesh renderers below this object once at start, then lends that list to a callback
 * from a routine that runs frame by frame.
 */
#include "game/presentation/render_property_animation.h"

#include <typeinfo>

#include "engine/core/component_registry.h"
#include "engine/render/material.h"
#include "engine/time/time.h"

ENGINE_REGISTER_COMPONENT(RenderPropertyAnimation, "RenderPropertyAnimation");

void RenderPropertyAnimation::Start() {
  renderers.clear();
  for (engine::Renderer* r : GetComponentsInChildren<engine::Renderer>()) {
    const std::type_info& t = typeid(*r);
    // Exact types are compared, so a renderer class derived from either of these is left out.
    if (t == typeid(engine::MeshRenderer) || t == typeid(engine::SkinnedMeshRenderer)) renderers.emplace_back(r);
  }
}

engine::RoutineHandle RenderPropertyAnimation::StartAnimate(std::string_view propertyName, float time, Callback callback) {
  return StartAnimate(engine::Shader::PropertyToID(propertyName), time, std::move(callback));
}

engine::RoutineHandle RenderPropertyAnimation::StartAnimate(int propertyId, float time, Callback callback) {
  return StartRoutine(Animate(propertyId, time, std::move(callback)));
}

engine::Routine RenderPropertyAnimation::Animate(int propertyId, float time, Callback callback) {
  float timer = 0.0f;
  // A time of zero or less skips the loop: no callback, and no division by zero.
  while (timer < time) {
    timer += engine::Time::deltaTime();
    // With a time of 0.5 and frames of 0.1, the first call passes 0.2.
    if (callback) callback(propertyId, renderers, timer / time);
    co_await engine::NextFrame{};
  }
}
