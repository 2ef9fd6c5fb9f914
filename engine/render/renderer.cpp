/*
 * Keeps each renderer's material slots and works out its world box and visibility. materials_ and
 * owned_ run in parallel, one flag per slot, and must keep the same length; the shared setters
 * clear flags, while material() and materials() copy an unowned material on first request and set
 * its flag. Subclasses supply localBounds(), which bounds() carries into world space and
 * isVisible() then tests against the main camera.
 */
#include "engine/render/renderer.h"

#include "engine/core/component_registry.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/render/camera.h"
#include "engine/render/lod_group.h"

ENGINE_REGISTER_COMPONENT(engine::MeshRenderer, "MeshRenderer");
ENGINE_REGISTER_COMPONENT(engine::SkinnedMeshRenderer, "SkinnedMeshRenderer");
ENGINE_REGISTER_COMPONENT(engine::TrailRenderer, "TrailRenderer");

namespace engine {
namespace {

std::shared_ptr<Material> MakeInstance(const std::shared_ptr<Material>& shared) {
  auto copy = std::make_shared<Material>(*shared);
  copy->name(shared->name() + " (Instance)");
  return copy;
}

}  // namespace

void Renderer::sharedMaterials(std::vector<std::shared_ptr<Material>> materials) {
  materials_ = std::move(materials);
  // The size comes from materials_ because the parameter has already been moved from.
  owned_.assign(materials_.size(), false);
}

void Renderer::sharedMaterial(std::shared_ptr<Material> m) {
  if (materials_.empty()) {
    materials_.push_back(std::move(m));
    owned_.push_back(false);
  } else {
    materials_[0] = std::move(m);
    owned_[0] = false;
  }
}

std::shared_ptr<Material> Renderer::material() {
  if (materials_.empty()) return nullptr;
  // An empty slot is left unowned, so a material put there later through the shared setters is
  // still copied on first request.
  if (materials_[0] && !owned_[0]) {
    materials_[0] = MakeInstance(materials_[0]);
    owned_[0] = true;
  }
  return materials_[0];
}

void Renderer::material(std::shared_ptr<Material> m) {
  sharedMaterial(std::move(m));
  // sharedMaterial() has just made sure slot 0 exists and cleared its flag, so the flag is set
  // after it.
  owned_[0] = true;
}

std::vector<std::shared_ptr<Material>> Renderer::materials() {
  for (std::size_t i = 0; i < materials_.size(); ++i) {
    if (materials_[i] && !owned_[i]) {
      materials_[i] = MakeInstance(materials_[i]);
      owned_[i] = true;
    }
  }
  return materials_;
}

void Renderer::materials(std::vector<std::shared_ptr<Material>> own) {
  materials_ = std::move(own);
  owned_.assign(materials_.size(), true);
}

Bounds Renderer::localBounds() const { return Bounds(); }

Bounds Renderer::TransformBounds(const Bounds& local) const {
  Matrix4x4 m = transform()->localToWorldMatrix();
  Vector3 mn = local.min(), mx = local.max();
  // Starts from a transformed corner rather than an empty box, which would wrongly take in the
  // world origin.
  Bounds out(m.MultiplyPoint3x4(mn), Vector3::zero());
  // The bits of i choose max or min per axis: i = 5 (binary 101) gives max x, min y, max z. All
  // eight corners are needed because a rotation can make any of them the extreme.
  for (int i = 1; i < 8; ++i)
    out.Encapsulate(m.MultiplyPoint3x4({(i & 1) ? mx.x : mn.x, (i & 2) ? mx.y : mn.y, (i & 4) ? mx.z : mn.z}));
  return out;
}

Bounds Renderer::bounds() const { return TransformBounds(localBounds()); }

bool Renderer::isVisible() const {
  if (!isActiveAndEnabled() || forceRenderingOff_) return false;
  if (LODGroup* g = lodGroup_.get(); g && g->IsCulled(this)) return false;
  Camera* cam = Camera::main();
  if (!cam || !cam->RendersLayer(gameObject()->layer())) return false;
  return cam->IsInFrustum(bounds());
}

void Renderer::VisitFields(FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("materials", materials_)("forceRenderingOff", forceRenderingOff_)("sortingOrder", sortingOrder_);
  // Loaded materials count as shared, and the flags must match the new slot count.
  if (v.reading()) owned_.assign(materials_.size(), false);
}

Bounds MeshRenderer::localBounds() const {
  if (auto* f = GetComponent<MeshFilter>(); f && f->sharedMesh()) return f->sharedMesh()->bounds();
  return Bounds();
}

void SkinnedMeshRenderer::sharedMesh(std::shared_ptr<Mesh> m) { mesh_ = std::move(m); }

Bounds SkinnedMeshRenderer::bounds() const {
  const Transform* root = rootBone_.get();
  // A root bone replaces the object's own transform here; the two are not combined.
  if (!root) return Renderer::bounds();
  Matrix4x4 m = root->localToWorldMatrix();
  Bounds local = localBounds();
  Vector3 mn = local.min(), mx = local.max();
  Bounds out(m.MultiplyPoint3x4(mn), Vector3::zero());
  for (int i = 1; i < 8; ++i)
    out.Encapsulate(m.MultiplyPoint3x4({(i & 1) ? mx.x : mn.x, (i & 2) ? mx.y : mn.y, (i & 4) ? mx.z : mn.z}));
  return out;
}

void SkinnedMeshRenderer::VisitFields(FieldVisitor& v) {
  Renderer::VisitFields(v);
  Vector3 center = localBounds_.center(), size = localBounds_.size();
  bool has = hasLocalBounds_;
  v("sharedMesh", mesh_)("rootBone", rootBone_)("bones", bones_)("updateWhenOffscreen", updateWhenOffscreen);
  v("hasLocalBounds", has)("localBoundsCenter", center)("localBoundsSize", size);
  // The box is visited through local copies, so it is rebuilt only on reading. Setting the fields
  // directly keeps the loaded flag, where the localBounds setter would force it to true.
  if (v.reading()) {
    hasLocalBounds_ = has;
    localBounds_ = Bounds(center, size);
  }
}

Bounds TrailRenderer::localBounds() const {
  // Widths 1 and 0.5 with multiplier 2 give a cube of side 2 around the object; the trail's length
  // is not counted.
  float w = Mathf::Max(startWidth, endWidth) * widthMultiplier;
  return Bounds(Vector3::zero(), {w, w, w});
}

void TrailRenderer::VisitFields(FieldVisitor& v) {
  Renderer::VisitFields(v);
  v("startWidth", startWidth)("endWidth", endWidth)("widthMultiplier", widthMultiplier)("time", time);
  v("emitting", emitting);
}

}  // namespace engine
