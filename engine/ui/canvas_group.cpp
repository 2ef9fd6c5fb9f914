/*
 * Answers for an object by walking its transforms up to the root and reading the enabled
 * CanvasGroups found on the way; nothing is cached, so a changed field counts from the next call.
 */
#include "engine/ui/canvas_group.h"

#include "engine/core/scene_object.h"

namespace engine {

bool CanvasGroup::IsRaycastLocationValid(Vector2) { return blocksRaycasts; }

bool CanvasGroup::AllowsInteraction(const SceneObject* o) {
  // Read in place (no list of each object's groups made): selectables ask every frame.
  for (Transform* t = o ? o->transform() : nullptr; t; t = t->parent()) {
    for (const auto& c : t->gameObject()->components()) {
      auto* g = detail::ComponentAs<CanvasGroup>(c.get());
      if (!g || !g->enabled()) continue;
      // Tested before ignoreParentGroups, so a non-interactable group blocks its subtree even when
      // it ignores the groups above it.
      if (!g->interactable) return false;
      if (g->ignoreParentGroups) return true;
    }
  }
  return true;
}

float CanvasGroup::EffectiveAlpha(const SceneObject* o) {
  float a = 1.0f;
  for (Transform* t = o ? o->transform() : nullptr; t; t = t->parent()) {
    for (const auto& c : t->gameObject()->components()) {
      auto* g = detail::ComponentAs<CanvasGroup>(c.get());
      if (!g || !g->enabled()) continue;
      a *= g->alpha;
      // Returns after this group's own alpha is multiplied in: 0.5 here below a parent group of
      // 0.5 gives 0.5, not 0.25.
      if (g->ignoreParentGroups) return a;
    }
  }
  return a;
}

void CanvasGroup::VisitFields(FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("alpha", alpha)("interactable", interactable)("blocksRaycasts", blocksRaycasts)("ignoreParentGroups",
                                                                                     ignoreParentGroups);
}

}  // namespace engine
