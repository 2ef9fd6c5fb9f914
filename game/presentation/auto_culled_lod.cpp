/*
 * On Start the enabled renderers are gathered into one LOD group, and a routine measures its
 * bounds after a delay. Apply clears autoApply, while a group already set in the fields gets its
 * bounds measured even without Apply.
 */
#include "game/presentation/auto_culled_lod.h"

#include "engine/core/component_registry.h"
#include "engine/core/scene_object.h"
#include "engine/render/renderer.h"

ENGINE_REGISTER_COMPONENT(AutoCulledLOD, "AutoCulledLOD");

void AutoCulledLOD::Start() {
  if (autoApply) Apply();
  if (group) StartRoutine(BuildBouns());
}

void AutoCulledLOD::Apply() {
  autoApply = false;
  if (GetComponentInChildren<engine::LODGroup>(true)) return;  // designers set one up already
  std::vector<engine::Ref<engine::Renderer>> renderers;
  for (engine::Renderer* r : GetComponentsInChildren<engine::Renderer>())
    if (r->enabled()) renderers.emplace_back(r);
  // With nothing to draw, group keeps its value, so an empty one means that Start launches no
  // measurement.
  if (renderers.empty()) return;
  engine::LODGroup* g = GetComponent<engine::LODGroup>();
  if (!g) g = gameObject()->AddComponent<engine::LODGroup>();
  g->SetLODs({engine::LOD(screenRelativeTransitionHeight, std::move(renderers))});
  group = g;
}

engine::Routine AutoCulledLOD::BuildBouns() {
  co_await engine::Seconds{recalculateBoundsTime};
  // The group may have been destroyed during the wait, so the reference is resolved only now.
  if (engine::LODGroup* g = group.get()) g->RecalculateBounds();
}

void AutoCulledLOD::VisitFields(engine::FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("screenRelativeTransitionHeight", screenRelativeTransitionHeight)("autoApply", autoApply);
  v("recalculateBoundsTime", recalculateBoundsTime)("group", group);
}
