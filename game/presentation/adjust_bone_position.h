#pragma once
// AdjustBonePosition: after animation, puts chosen bones back at their rest offsets from their
// parents (relative to the animator's root), whatever translation the animation gave them;
// their rotations are left to the animation.
#include <string_view>
#include <vector>

#include "engine/anim/animator.h"
#include "engine/core/behaviour.h"
#include "engine/core/ref.h"
#include "engine/math/vector3.h"

class AdjustBonePosition : public engine::Behaviour {
 public:
  std::vector<engine::Ref<engine::Transform>> boneTransforms;
  std::vector<engine::Vector3> localPositions;
  engine::Ref<engine::Animator> animator;

  int indexOf(std::string_view boneName) const;

  void Awake() override;
  void LateUpdate() override;
  void VisitFields(engine::FieldVisitor& v) override;
};
