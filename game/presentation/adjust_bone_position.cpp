#include "game/presentation/adjust_bone_position.h"

#include "engine/core/component_registry.h"
#include "engine/core/fields.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/math/matrix4x4.h"

ENGINE_REGISTER_COMPONENT(AdjustBonePosition, "AdjustBonePosition");

void AdjustBonePosition::Awake() {
  animator = GetComponent<engine::Animator>();
  localPositions.clear();
  for (auto& b : boneTransforms) localPositions.push_back(b ? b->localPosition() : engine::Vector3::zero());
}

int AdjustBonePosition::indexOf(std::string_view boneName) const {
  for (std::size_t i = 0; i < boneTransforms.size(); ++i)
    if (const engine::Transform* t = boneTransforms[i].get(); t && t->gameObject()->name() == boneName)
      return static_cast<int>(i);
  return -1;
}

void AdjustBonePosition::LateUpdate() {
  engine::Animator* a = animator.get();
  if (!a) return;
  // The animator's root pose (the character's placement; no bone is posed by the engine).
  engine::Transform* root = a->transform();
  engine::Matrix4x4 m = engine::Matrix4x4::TRS(root->position(), root->rotation(), engine::Vector3::one());
  for (auto& ref : boneTransforms) {
    engine::Transform* bone = ref.get();
    if (!bone) continue;
    int i = indexOf(bone->gameObject()->name());
    if (i < 0 || static_cast<std::size_t>(i) >= localPositions.size()) return;
    engine::Vector3 p = localPositions[static_cast<std::size_t>(i)];
    // Up to the animator's object: p ends in the root's own space, which M then places, so the
    // root's pose counts once.
    for (engine::Transform* t = bone->parent(); t && t != root; t = t->parent())
      p = t->localRotation() * p + t->localPosition();
    bone->position(m.MultiplyPoint3x4(p));
  }
}

void AdjustBonePosition::VisitFields(engine::FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("boneTransforms", boneTransforms);
}
