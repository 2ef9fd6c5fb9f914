/*
 * Holds a triangle mesh and hands it to the physics world as a shared snapshot. Geometry arrives
 * through SetMesh, LoadMesh or the field visitor, and each route ends in Rebuild, which copies the
 * arrays into a new MeshData and reports the shape change. Describe passes out that snapshot, so a
 * change to the arrays counts only after a Rebuild.
 */
#include "engine/physics/mesh_collider.h"

#include <map>

#include "engine/core/component_registry.h"
#include "engine/core/fields.h"
#include "engine/core/log.h"
#include "engine/core/resources.h"

ENGINE_REGISTER_COMPONENT(engine::MeshCollider, "MeshCollider");

namespace engine {

namespace {

struct MeshFile {
  std::vector<Vector3> vertices;
  std::vector<int> triangles;
  void VisitFields(FieldVisitor& v) { v("vertices", vertices)("triangles", triangles); }
};

}  // namespace

void MeshCollider::convex(bool value) {
  if (convex_ == value) return;
  convex_ = value;
  ShapeChanged();
}

void MeshCollider::SetMesh(std::vector<Vector3> vertices, std::vector<int> triangles) {
  vertices_ = std::move(vertices);
  triangles_ = std::move(triangles);
  Rebuild();
}

bool MeshCollider::LoadMesh(const std::string& path) {
  auto mesh = Resources::LoadData<MeshFile>(path);
  // A failed load returns before any member changes, so the old path and geometry stay.
  if (!mesh) {
    Log::Error("MeshCollider.LoadMesh > no usable mesh at '" + path + "'");
    return false;
  }
  meshPath_ = path;
  SetMesh(std::move(mesh->vertices), std::move(mesh->triangles));
  return true;
}

void MeshCollider::Rebuild() {
  // A fresh object each time, so holders of the earlier pointer keep an unchanged mesh.
  auto data = std::make_shared<physics_detail::MeshData>();
  data->vertices = vertices_;
  data->triangles = triangles_;
  data_ = std::move(data);
  ShapeChanged();
}

void MeshCollider::VisitFields(FieldVisitor& v) {
  Collider::VisitFields(v);
  v("convex", convex_)("mesh", meshPath_)("vertices", vertices_)("triangles", triangles_);
  if (v.reading()) {
    // Inline vertices win; the file is read only when there are none.
    if (vertices_.empty() && !meshPath_.empty()) {
      auto mesh = Resources::LoadData<MeshFile>(meshPath_);
      if (!mesh) v.Error("field 'mesh': no usable mesh file '" + meshPath_ + "'");
      else vertices_ = std::move(mesh->vertices), triangles_ = std::move(mesh->triangles);
    }
    if (triangles_.size() % 3 != 0) v.Error("field 'triangles': the count must be a multiple of 3");
    for (int i : triangles_) {
      // With 4 vertices the valid indices are 0 to 3. The first bad one ends the scan, so a broken
      // list gives one error.
      if (i < 0 || i >= static_cast<int>(vertices_.size())) {
        v.Error("field 'triangles': index " + std::to_string(i) + " is outside the vertex list");
        break;
      }
    }
    Rebuild();
  }
}

physics_detail::ShapeDesc MeshCollider::Describe() const {
  physics_detail::ShapeDesc d;
  d.kind = physics_detail::ShapeKind::Mesh;
  d.convex = convex_;
  d.mesh = data_;
  return d;
}

}  // namespace engine
