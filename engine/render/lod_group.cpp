/*
 * Chooses which level of detail an object shows from its height on screen. RecalculateBounds
 * stores a size and centre in object space, GetRelativeHeight projects them through a camera,
 * currentLOD compares the result with the transition heights, and IsCulled answers for a single
 * renderer. Each listed renderer also holds a pointer back to its group, set whenever the levels
 * are assigned and again on Awake.
 */
#include "engine/render/lod_group.h"

#include <cmath>

#include "engine/core/component_registry.h"
#include "engine/core/log.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/render/camera.h"
#include "engine/render/frame_pacing.h"
#include "engine/render/renderer.h"

ENGINE_REGISTER_COMPONENT(engine::LODGroup, "LODGroup");

namespace engine {

void LODGroup::SetLODs(std::vector<LOD> lods) {
  // A level higher than the one before it only earns a warning; the list is stored as given. Such
  // a level can't be chosen by distance, since the earlier one matches first.
  for (std::size_t i = 1; i < lods.size(); ++i) {
    if (lods[i].screenRelativeTransitionHeight > lods[i - 1].screenRelativeTransitionHeight) {
      Log::Warning("LODGroup.SetLODs > " + name() + ": level " + std::to_string(i) +
                   " has a higher transition height than the level before it");
    }
  }
  lods_ = std::move(lods);
  AdoptRenderers();
}

void LODGroup::AdoptRenderers() {
  for (auto& lod : lods_)
    for (auto& r : lod.renderers)
      if (Renderer* rr = r.get()) rr->lodGroup_ = this;
}

// VisitFields hands lods_ to the visitor without going through SetLODs, so the back pointers are
// set here.
void LODGroup::Awake() { AdoptRenderers(); }

void LODGroup::RecalculateBounds() {
  ++recalculateCount_;
  bool any = false;
  Bounds world;
  for (auto& lod : lods_) {
    for (auto& r : lod.renderers) {
      Renderer* rr = r.get();
      if (!rr) continue;
      if (!any) world = rr->bounds();
      else world.Encapsulate(rr->bounds());
      any = true;
    }
  }
  // With no live renderer the previous size and centre stay, though the call has been counted.
  if (!any) return;
  Transform* t = transform();
  localReferencePoint_ = t->InverseTransformPoint(world.center());
  Vector3 s = world.size();
  Vector3 scale = t->lossyScale();
  float maxScale = Mathf::Max({std::fabs(scale.x), std::fabs(scale.y), std::fabs(scale.z)});
  float largest = Mathf::Max({s.x, s.y, s.z});
  // Dividing by the largest scale undoes the multiplication in GetRelativeHeight: a 6 unit box at
  // scale 2 stores 3. A zero scale skips the division.
  size_ = maxScale > 0.0f ? largest / maxScale : largest;
}

void LODGroup::ForceLOD(int index) { forced_ = index < 0 ? -1 : index; }

float LODGroup::GetRelativeHeight(const Camera* camera) const {
  if (!camera) camera = Camera::main();
  if (!camera) return 1.0f;
  Transform* t = transform();
  Vector3 scale = t->lossyScale();
  float worldSize = size_ * Mathf::Max({std::fabs(scale.x), std::fabs(scale.y), std::fabs(scale.z)});
  float height;
  if (camera->orthographic()) {
    height = camera->orthographicSize() > 0.0f ? worldSize / (2.0f * camera->orthographicSize()) : 1.0f;
  } else {
    float distance = Vector3::Distance(camera->transform()->position(), t->TransformPoint(localReferencePoint_));
    float tanHalf = std::tan(camera->fieldOfView() * Mathf::Deg2Rad * 0.5f);
    // A camera at the reference point sees the object as infinitely tall, which selects level 0.
    if (distance <= 0.0f || tanHalf <= 0.0f) return Mathf::Infinity;
    // The divisor is the view's height at that distance. Size 2 at distance 10 with a 90 degree
    // field of view gives 2 / 20 = 0.1.
    height = worldSize / (2.0f * distance * tanHalf);
  }
  return height * QualitySettings::lodBias();
}

int LODGroup::currentLOD() const {
  if (lods_.empty()) return -1;
  // A forced index past the end falls back to the last level, and a forced group is never culled
  // by distance.
  if (forced_ >= 0) return forced_ < lodCount() ? forced_ : lodCount() - 1;
  if (!Camera::main()) return 0;
  float h = GetRelativeHeight();
  // With heights 0.6, 0.3 and 0.1, a relative height of 0.35 fails level 0 and returns 1; 0.05
  // reaches none and returns -1.
  for (int i = 0; i < lodCount(); ++i)
    if (h >= lods_[static_cast<std::size_t>(i)].screenRelativeTransitionHeight) return i;
  return -1;
}

bool LODGroup::IsCulled(const Renderer* r) const {
  if (!isActiveAndEnabled()) return false;
  bool listed = false;
  for (auto& lod : lods_)
    for (auto& x : lod.renderers) listed = listed || x.get() == r;
  // The group has no say over renderers it doesn't list.
  if (!listed) return false;
  int current = currentLOD();
  if (current < 0) return true;
  // A renderer may be listed in several levels, so being in the current one is enough to keep it.
  for (auto& x : lods_[static_cast<std::size_t>(current)].renderers)
    if (x.get() == r) return false;
  return true;
}

void LODGroup::VisitFields(FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("lods", lods_)("size", size_)("localReferencePoint", localReferencePoint_)("fadeMode", fadeMode);
  v("animateCrossFading", animateCrossFading);
}

}  // namespace engine
