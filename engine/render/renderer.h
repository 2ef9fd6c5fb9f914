#pragma once
// Renderers: what would draw an object, as state. Materials are shared until material() or
// materials() asks for this renderer's own instances (made once per slot, "NAME (Instance)").
// bounds() is the world-space box; isVisible() holds while the renderer is enabled on an active
// object, not culled by its LOD group, on a layer the main camera draws and inside its frustum.
#include <memory>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/fields.h"
#include "engine/core/ref.h"
#include "engine/math/bounds.h"
#include "engine/render/material.h"
#include "engine/render/mesh.h"

namespace engine {

class LODGroup;
class Transform;

class Renderer : public Behaviour {
 public:
  // Shared materials, one per slot.
  const std::vector<std::shared_ptr<Material>>& sharedMaterials() const { return materials_; }
  void sharedMaterials(std::vector<std::shared_ptr<Material>> materials);
  std::shared_ptr<Material> sharedMaterial() const { return materials_.empty() ? nullptr : materials_.front(); }
  void sharedMaterial(std::shared_ptr<Material> m);
  // This renderer's own instance of the first slot (none without materials).
  std::shared_ptr<Material> material();
  // Assigning makes the material this renderer's own (no further copy is made).
  void material(std::shared_ptr<Material> m);
  // Own instances of every slot.
  std::vector<std::shared_ptr<Material>> materials();
  void materials(std::vector<std::shared_ptr<Material>> own);
  int materialCount() const { return static_cast<int>(materials_.size()); }

  virtual Bounds bounds() const;
  // Bounds in the object's own space (without its transform).
  virtual Bounds localBounds() const;
  bool isVisible() const;

  bool forceRenderingOff() const { return forceRenderingOff_; }
  void forceRenderingOff(bool value) { forceRenderingOff_ = value; }
  int sortingOrder() const { return sortingOrder_; }
  void sortingOrder(int order) { sortingOrder_ = order; }

  // The LOD group that lists this renderer (set by LODGroup::SetLODs).
  LODGroup* lodGroup() const { return lodGroup_.get(); }

  void VisitFields(FieldVisitor& v) override;

 protected:
  Renderer() = default;
  // World box of a local box under this object's transform.
  Bounds TransformBounds(const Bounds& local) const;

 private:
  friend class LODGroup;
  std::vector<std::shared_ptr<Material>> materials_;
  std::vector<bool> owned_;  // slot holds this renderer's own instance
  bool forceRenderingOff_ = false;
  int sortingOrder_ = 0;
  Ref<LODGroup> lodGroup_;
};

// Draws the mesh of the MeshFilter on its object.
class MeshRenderer : public Renderer {
 public:
  Bounds localBounds() const override;
};

// A mesh posed by bones. No skinning is computed: the bounds are localBounds under the root
// bone (or the object when it has none).
class SkinnedMeshRenderer : public Renderer {
 public:
  const std::shared_ptr<Mesh>& sharedMesh() const { return mesh_; }
  void sharedMesh(std::shared_ptr<Mesh> m);
  Transform* rootBone() const { return rootBone_.get(); }
  void rootBone(Transform* t) { rootBone_ = t; }
  std::vector<Ref<Transform>>& bones() { return bones_; }
  // Defaults to the mesh's bounds until set.
  Bounds localBounds() const override { return hasLocalBounds_ || !mesh_ ? localBounds_ : mesh_->bounds(); }
  void localBounds(const Bounds& b) {
    localBounds_ = b;
    hasLocalBounds_ = true;
  }
  Bounds bounds() const override;
  bool updateWhenOffscreen = false;
  void VisitFields(FieldVisitor& v) override;

 private:
  std::shared_ptr<Mesh> mesh_;
  Ref<Transform> rootBone_;
  std::vector<Ref<Transform>> bones_;
  Bounds localBounds_;
  bool hasLocalBounds_ = false;
};

// A trail behind a moving object: width state only.
class TrailRenderer : public Renderer {
 public:
  float startWidth = 1.0f;
  float endWidth = 1.0f;
  float widthMultiplier = 1.0f;
  float time = 5.0f;  // seconds a trail point lives
  bool emitting = true;
  int clearCount = 0;
  void Clear() { ++clearCount; }
  Bounds localBounds() const override;
  void VisitFields(FieldVisitor& v) override;
};

}  // namespace engine
