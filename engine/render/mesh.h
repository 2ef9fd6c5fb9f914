#pragma once
// Mesh: vertices, triangles, normals and texture coordinates with their bounds, as data (for
// renderer bounds, particle emission shapes, physics and navigation geometry). MeshFilter holds
// an object's mesh; mesh() gives the filter its own copy, sharedMesh the shared one.
#include <memory>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/fields.h"
#include "engine/math/bounds.h"
#include "engine/math/vector2.h"
#include "engine/math/vector3.h"
#include "engine/render/asset.h"

namespace engine {

enum class PrimitiveType { Sphere = 0, Capsule = 1, Cylinder = 2, Cube = 3, Plane = 4, Quad = 5 };

class Mesh : public Asset {
 public:
  explicit Mesh(std::string name = {});
  Mesh(const Mesh&) = default;

  const std::vector<Vector3>& vertices() const { return vertices_; }
  // Recalculates the bounds, as assigning vertices does in engines.
  void vertices(std::vector<Vector3> v);
  int vertexCount() const { return static_cast<int>(vertices_.size()); }
  const std::vector<int>& triangles() const { return triangles_; }
  // Refused (error log) unless the count is a multiple of 3 and every index names a vertex.
  bool triangles(std::vector<int> t);
  const std::vector<Vector3>& normals() const { return normals_; }
  void normals(std::vector<Vector3> n) { normals_ = std::move(n); }
  const std::vector<Vector2>& uv() const { return uv_; }
  void uv(std::vector<Vector2> u) { uv_ = std::move(u); }

  // Local-space box of the vertices (zero at the origin for an empty mesh).
  const Bounds& bounds() const { return bounds_; }
  void bounds(const Bounds& b) { bounds_ = b; }
  void RecalculateBounds();
  // Per-vertex normals averaged from the triangles' faces.
  void RecalculateNormals();
  void Clear();

  bool isReadable() const { return readable_; }
  void isReadable(bool value) { readable_ = value; }

  // Unit shapes centred on the origin: Cube (1×1×1), Quad (1×1 in XY, facing -z), Plane
  // (10×10 in XZ, 11×11 vertices), Sphere (radius 0.5, a coarse UV sphere), Cylinder and Capsule
  // (height 2, radius 0.5, coarse).
  static std::shared_ptr<Mesh> CreatePrimitive(PrimitiveType type);

  // Inline JSON: a primitive name ("Cube") or {"name", "vertices": [[x,y,z], ...],
  // "triangles": [...], "normals", "uv", "readable"}.
  static std::shared_ptr<Mesh> FromJson(FieldVisitor& v, const Json& j);
  Json ToJson(FieldVisitor& v) const;

 private:
  std::vector<Vector3> vertices_;
  std::vector<int> triangles_;
  std::vector<Vector3> normals_;
  std::vector<Vector2> uv_;
  Bounds bounds_;
  bool readable_ = true;
};

template <>
struct FieldCodec<std::shared_ptr<Mesh>> : SharedAssetCodec<Mesh> {};

class MeshFilter : public Component {
 public:
  const std::shared_ptr<Mesh>& sharedMesh() const { return mesh_; }
  void sharedMesh(std::shared_ptr<Mesh> m) {
    mesh_ = std::move(m);
    ownsMesh_ = false;
  }
  // This filter's own copy, made on first use (the shared mesh is left unchanged).
  std::shared_ptr<Mesh> mesh();
  void mesh(std::shared_ptr<Mesh> m) {
    mesh_ = std::move(m);
    ownsMesh_ = true;
  }
  void VisitFields(FieldVisitor& v) override;

 private:
  std::shared_ptr<Mesh> mesh_;
  bool ownsMesh_ = false;
};

}  // namespace engine
