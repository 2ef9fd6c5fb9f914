#pragma once
// MeshCollider: a triangle mesh given as vertex and index arrays (in the scene file, in code, or
// from a mesh file content/PATH.json {"vertices": [[x,y,z]...], "triangles": [i, ...]}).
// Convex meshes collide as their hull and may move; non-convex meshes are for static geometry
// (on a moving body they collide as their hull, with a warning). Triggers need a convex mesh.
#include <memory>
#include <string>
#include <vector>

#include "engine/physics/collider.h"

namespace engine {

class MeshCollider : public Collider {
 public:
  bool convex() const { return convex_; }
  void convex(bool value);
  const std::vector<Vector3>& vertices() const { return vertices_; }
  const std::vector<int>& triangles() const { return triangles_; }
  // Three indices per triangle; out-of-range indices drop their triangle with a warning.
  void SetMesh(std::vector<Vector3> vertices, std::vector<int> triangles);
  // Loads the mesh file at `path` (relative to content/, without .json); false when missing or bad.
  bool LoadMesh(const std::string& path);
  const std::string& meshPath() const { return meshPath_; }

  void VisitFields(FieldVisitor& v) override;
  physics_detail::ShapeDesc Describe() const override;

 private:
  void Rebuild();
  bool convex_ = false;
  std::string meshPath_;
  std::vector<Vector3> vertices_;
  std::vector<int> triangles_;
  std::shared_ptr<const physics_detail::MeshData> data_;
};

}  // namespace engine
