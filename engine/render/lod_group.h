#pragma once
// LODGroup: levels of detail of an object, each a list of renderers with the screen-relative
// height (object height on screen ÷ screen height) down to which it is used. The current level
// follows the main camera's distance: the first level whose transition height the object's
// relative height reaches (times QualitySettings::lodBias); below the last level the object is
// culled (currentLOD -1). Renderers of the other levels read as not visible. ForceLOD pins a level.
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/fields.h"
#include "engine/core/ref.h"
#include "engine/math/vector3.h"

namespace engine {

class Renderer;
class Camera;

struct LOD {
  float screenRelativeTransitionHeight = 0.0f;
  float fadeTransitionWidth = 0.0f;
  std::vector<Ref<Renderer>> renderers;

  LOD() = default;
  LOD(float height, std::vector<Ref<Renderer>> list) : screenRelativeTransitionHeight(height), renderers(std::move(list)) {}
  void VisitFields(FieldVisitor& v) {
    v("screenRelativeTransitionHeight", screenRelativeTransitionHeight)("fadeTransitionWidth", fadeTransitionWidth);
    v("renderers", renderers);
  }
};

enum class LODFadeMode { None = 0, CrossFade = 1 };

class LODGroup : public Behaviour {
 public:
  const std::vector<LOD>& GetLODs() const { return lods_; }
  // Transition heights must fall from level to level; the renderers learn their group.
  void SetLODs(std::vector<LOD> lods);
  int lodCount() const { return static_cast<int>(lods_.size()); }

  // Object-space size (largest side) and centre used for the distance and screen height.
  float size() const { return size_; }
  void size(float s) { size_ = s; }
  Vector3 localReferencePoint() const { return localReferencePoint_; }
  void localReferencePoint(Vector3 p) { localReferencePoint_ = p; }
  // Size and reference point from the world bounds of every listed renderer.
  void RecalculateBounds();
  int recalculateCount() const { return recalculateCount_; }

  LODFadeMode fadeMode = LODFadeMode::None;
  bool animateCrossFading = false;

  // -1 returns to distance-based selection.
  void ForceLOD(int index);
  int forcedLOD() const { return forced_; }

  // Relative height from `camera` (the main camera when none); 1 without a camera.
  float GetRelativeHeight(const Camera* camera = nullptr) const;
  // The level in use now, or -1 when culled.
  int currentLOD() const;
  // Whether `r` is listed in some level but not in the current one (a disabled group culls
  // nothing).
  bool IsCulled(const Renderer* r) const;

  void VisitFields(FieldVisitor& v) override;
  void Awake() override;

 private:
  void AdoptRenderers();
  std::vector<LOD> lods_;
  float size_ = 1.0f;
  Vector3 localReferencePoint_;
  int forced_ = -1;
  int recalculateCount_ = 0;
};

}  // namespace engine

ENGINE_ENUM_NAMES(engine::LODFadeMode, {engine::LODFadeMode::None, "None"}, {engine::LODFadeMode::CrossFade, "CrossFade"});
