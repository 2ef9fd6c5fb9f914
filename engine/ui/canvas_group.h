#pragma once
// CanvasGroup: alpha, interactivity and raycast blocking for a whole subtree. Groups multiply
// and combine up the parents until one that ignores its parent groups.
#include "engine/core/behaviour.h"
#include "engine/core/fields.h"
#include "engine/ui/raycast_filter.h"

namespace engine {

class CanvasGroup : public Behaviour, public ICanvasRaycastFilter {
 public:
  float alpha = 1.0f;
  bool interactable = true;
  bool blocksRaycasts = true;
  bool ignoreParentGroups = false;

  bool IsRaycastLocationValid(Vector2 screenPoint) override;

  // False when an enabled group on `o` or above it (up to a group that ignores its parents)
  // is not interactable.
  static bool AllowsInteraction(const SceneObject* o);
  // The product of the alphas of the enabled groups on `o` and above it.
  static float EffectiveAlpha(const SceneObject* o);

  void VisitFields(FieldVisitor& v) override;
};

}  // namespace engine
