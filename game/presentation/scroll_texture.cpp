/*
 * Gathers materials from the child renderers once in Start, then advances one shared offset in
 * each Update and writes it to the gathered materials that have the named texture.
 */
#include "game/presentation/scroll_texture.h"

#include "engine/core/component_registry.h"
#include "engine/core/log.h"
#include "engine/render/renderer.h"
#include "engine/time/time.h"

ENGINE_REGISTER_COMPONENT(ScrollTexture, "ScrollTexture");

void ScrollTexture::Start() {
  materials.clear();
  for (engine::Renderer* r : GetComponentsInChildren<engine::Renderer>())
    if (auto m = r->material()) materials.push_back(m);
  propertyId = engine::Shader::PropertyToID(propertyName);
}

void ScrollTexture::Update() {
  // Scaling by frame time keeps the speed independent of frame rate: 0.5 per second over a 0.02 s
  // frame adds 0.01.
  currentUV += uvScroll * engine::Time::deltaTime();
  for (const auto& m : materials) {
    if (m->HasTexture(propertyName)) m->SetTextureOffset(propertyId, currentUV);
    else engine::Log::Warning(name() + " does not have a property called " + propertyName);
  }
}

void ScrollTexture::VisitFields(engine::FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("propertyName", propertyName)("uvScroll", uvScroll);
}
