/*
 * Forwards the fog getters and setters to fields of the state that detail::Render() returns.
 * Nothing is cached here: the state is looked up on each call, so a value set under one Runtime is
 * not seen under another, and without a Runtime the process-wide fallback is read and written.
 */
#include "engine/render/render_settings.h"

#include "engine/render/render_world.h"

namespace engine {

bool RenderSettings::fog() { return detail::Render().fog; }
void RenderSettings::fog(bool value) { detail::Render().fog = value; }
Color RenderSettings::fogColor() { return detail::Render().fogColor; }
void RenderSettings::fogColor(Color value) { detail::Render().fogColor = value; }
FogMode RenderSettings::fogMode() { return detail::Render().fogMode; }
void RenderSettings::fogMode(FogMode value) { detail::Render().fogMode = value; }
float RenderSettings::fogDensity() { return detail::Render().fogDensity; }
void RenderSettings::fogDensity(float value) { detail::Render().fogDensity = value; }
float RenderSettings::fogStartDistance() { return detail::Render().fogStartDistance; }
void RenderSettings::fogStartDistance(float value) { detail::Render().fogStartDistance = value; }
float RenderSettings::fogEndDistance() { return detail::Render().fogEndDistance; }
void RenderSettings::fogEndDistance(float value) { detail::Render().fogEndDistance = value; }

}  // namespace engine
