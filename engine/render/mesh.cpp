/*
 * Holds triangle geometry in memory and builds it through setters, from built-in shapes or from
 * JSON. The setters keep derived data in step: new vertices refresh the bounds, and index lists
 * are checked against the vertices already present, so vertices go in before triangles. The shape
 * builders end in one helper that fills a mesh in that order and then derives its normals. A scene
 * component shares its mesh with others until a private copy is asked for.
 */
#include "engine/render/mesh.h"

#include <cmath>

#include "engine/core/component_registry.h"
#include "engine/core/copy_fields.h"
#include "engine/core/log.h"
#include "engine/math/mathf.h"

ENGINE_REGISTER_COMPONENT(engine::MeshFilter, "MeshFilter");

namespace engine {
namespace {

// The order of calls matters: triangles() checks its indices against the stored vertices, and the
// normals are computed from both.
std::shared_ptr<Mesh> Build(const char* name, std::vector<Vector3> v, std::vector<int> t) {
  auto m = std::make_shared<Mesh>(name);
  m->vertices(std::move(v));
  m->triangles(std::move(t));
  m->RecalculateNormals();
  return m;
}

// A ring-based solid of revolution around y: rings of `segments` vertices at the given
// heights and radii, closed by a vertex at each end.
std::shared_ptr<Mesh> Revolve(const char* name, const std::vector<std::pair<float, float>>& rings, float bottom, float top) {
  const int segments = 12;
  std::vector<Vector3> v;
  std::vector<int> t;
  // Vertex 0 is the bottom end, ring i starts at 1 + 12 * i, and the top end comes last. The seven
  // rings of the sphere give 2 + 7 * 12 = 86 vertices, with the top at index 85.
  v.push_back({0.0f, bottom, 0.0f});
  for (auto [y, r] : rings) {
    for (int s = 0; s < segments; ++s) {
      float a = Mathf::PI * 2.0f * static_cast<float>(s) / segments;
      v.push_back({r * std::cos(a), y, r * std::sin(a)});
    }
  }
  v.push_back({0.0f, top, 0.0f});
  const int last = static_cast<int>(v.size()) - 1;
  // The modulo closes the ring: for s = 11 the neighbour s + 1 = 12 wraps to slot 0, so the last
  // segment reuses the first vertex.
  auto ring = [&](int i, int s) { return 1 + i * segments + (s % segments); };
  for (int s = 0; s < segments; ++s) t.insert(t.end(), {0, ring(0, s), ring(0, s + 1)});
  for (int i = 0; i + 1 < static_cast<int>(rings.size()); ++i) {
    for (int s = 0; s < segments; ++s) {
      t.insert(t.end(), {ring(i, s), ring(i + 1, s), ring(i + 1, s + 1)});
      t.insert(t.end(), {ring(i, s), ring(i + 1, s + 1), ring(i, s + 1)});
    }
  }
  int lastRing = static_cast<int>(rings.size()) - 1;
  // The ring order is reversed compared with the bottom fan, because this cap faces up and must
  // still be clockwise seen from outside.
  for (int s = 0; s < segments; ++s) t.insert(t.end(), {last, ring(lastRing, s + 1), ring(lastRing, s)});
  return Build(name, std::move(v), std::move(t));
}

}  // namespace

Mesh::Mesh(std::string name) : Asset(std::move(name)) {}

void Mesh::vertices(std::vector<Vector3> v) {
  vertices_ = std::move(v);
  RecalculateBounds();
}

// Both checks run before the member is assigned, so a refused list leaves the previous triangles
// in place. An empty list passes and removes them.
bool Mesh::triangles(std::vector<int> t) {
  if (t.size() % 3 != 0) {
    Log::Error("Mesh.triangles > '" + name() + "': the index count must be a multiple of 3");
    return false;
  }
  for (int i : t) {
    if (i < 0 || i >= vertexCount()) {
      Log::Error("Mesh.triangles > '" + name() + "': index " + std::to_string(i) + " is out of range");
      return false;
    }
  }
  triangles_ = std::move(t);
  return true;
}

void Mesh::RecalculateBounds() {
  if (vertices_.empty()) {
    bounds_ = Bounds();
    return;
  }
  // The box starts at the first vertex, not at the origin. Vertices at x = 2 and x = 4 must give 2
  // to 4, not 0 to 4.
  Bounds b(vertices_.front(), Vector3::zero());
  for (const Vector3& p : vertices_) b.Encapsulate(p);
  bounds_ = b;
}

void Mesh::RecalculateNormals() {
  std::vector<Vector3> n(vertices_.size(), Vector3::zero());
  // The size is unsigned, so the test adds to i; size() - 2 would wrap to a huge value for an
  // empty list.
  for (std::size_t i = 0; i + 2 < triangles_.size(); i += 3) {
    auto a = static_cast<std::size_t>(triangles_[i]), b = static_cast<std::size_t>(triangles_[i + 1]),
         c = static_cast<std::size_t>(triangles_[i + 2]);
    // The cross product is left unnormalized: its length is twice the triangle's area, so larger
    // faces pull harder on a shared vertex's normal.
    Vector3 face = Vector3::Cross(vertices_[b] - vertices_[a], vertices_[c] - vertices_[a]);
    n[a] += face;
    n[b] += face;
    n[c] += face;
  }
  for (auto& x : n) x = x.normalized();
  normals_ = std::move(n);
}

// The name and the readable flag survive; just the geometry and its bounds are reset.
void Mesh::Clear() {
  vertices_.clear();
  triangles_.clear();
  normals_.clear();
  uv_.clear();
  bounds_ = Bounds();
}

std::shared_ptr<Mesh> Mesh::CreatePrimitive(PrimitiveType type) {
  switch (type) {
    case PrimitiveType::Cube: {
      std::vector<Vector3> v;
      // The bits of i choose the corner: bit 0 is x, bit 1 is y, bit 2 is z. So i = 5 gives (0.5,
      // -0.5, 0.5). The faces share these eight corners, which blends the normals across the
      // edges.
      for (int i = 0; i < 8; ++i)
        v.push_back({(i & 1) ? 0.5f : -0.5f, (i & 2) ? 0.5f : -0.5f, (i & 4) ? 0.5f : -0.5f});
      // Clockwise seen from outside (left-handed, as the engine draws front faces).
      std::vector<int> t = {0, 2, 3, 0, 3, 1,  4, 5, 7, 4, 7, 6,  0, 4, 6, 0, 6, 2,
                            1, 3, 7, 1, 7, 5,  0, 1, 5, 0, 5, 4,  2, 6, 7, 2, 7, 3};
      return Build("Cube", std::move(v), std::move(t));
    }
    case PrimitiveType::Quad: {
      auto m = Build("Quad", {{-0.5f, -0.5f, 0.0f}, {0.5f, -0.5f, 0.0f}, {-0.5f, 0.5f, 0.0f}, {0.5f, 0.5f, 0.0f}},
                     {0, 2, 1, 2, 3, 1});
      m->uv({{0, 0}, {1, 0}, {0, 1}, {1, 1}});
      return m;
    }
    case PrimitiveType::Plane: {
      std::vector<Vector3> v;
      std::vector<Vector2> uv;
      std::vector<int> t;
      for (int z = 0; z <= 10; ++z)
        for (int x = 0; x <= 10; ++x) {
          // Both axes run from +5 down to -5. With this direction the index order used below makes
          // the faces point up (+y).
          v.push_back({5.0f - static_cast<float>(x), 0.0f, 5.0f - static_cast<float>(z)});
          uv.push_back({static_cast<float>(x) / 10.0f, static_cast<float>(z) / 10.0f});
        }
      for (int z = 0; z < 10; ++z)
        for (int x = 0; x < 10; ++x) {
          // A row has 11 vertices for 10 cells, so i + 11 is the same column in the next row. The
          // last cell starts at 9 * 11 + 9 = 108 and ends at 120, the last of the 121 vertices.
          int i = z * 11 + x;
          t.insert(t.end(), {i, i + 11, i + 1, i + 1, i + 11, i + 12});
        }
      auto m = Build("Plane", std::move(v), std::move(t));
      m->uv(std::move(uv));
      return m;
    }
    case PrimitiveType::Sphere: {
      std::vector<std::pair<float, float>> rings;
      // Steps 0 and 8 are left out because they are the poles, which Revolve adds itself. Step 4
      // is the equator: height 0, radius 0.5.
      for (int i = 1; i < 8; ++i) {
        float a = Mathf::PI * static_cast<float>(i) / 8.0f;
        rings.push_back({-0.5f * std::cos(a), 0.5f * std::sin(a)});
      }
      return Revolve("Sphere", rings, -0.5f, 0.5f);
    }
    case PrimitiveType::Cylinder:
      return Revolve("Cylinder", {{-1.0f, 0.5f}, {1.0f, 0.5f}}, -1.0f, 1.0f);
    case PrimitiveType::Capsule: {
      std::vector<std::pair<float, float>> rings;
      // The lower cap climbs from near the pole to its rim: i = 1 gives height -0.93 and radius
      // 0.25, i = 3 gives -0.5 and 0.5. The upper cap begins at height 0.5 with the same radius,
      // so the band between the two rims is the straight side.
      for (int i = 1; i <= 3; ++i) {
        float a = Mathf::PI * 0.5f * static_cast<float>(i) / 3.0f;
        rings.push_back({-0.5f - 0.5f * std::cos(a), 0.5f * std::sin(a)});
      }
      for (int i = 0; i < 3; ++i) {
        float a = Mathf::PI * 0.5f * static_cast<float>(i) / 3.0f;
        rings.push_back({0.5f + 0.5f * std::sin(a), 0.5f * std::cos(a)});
      }
      return Revolve("Capsule", rings, -1.0f, 1.0f);
    }
  }
  // Reached for a value outside the enum; the caller gets an empty mesh, not null.
  return std::make_shared<Mesh>();
}

std::shared_ptr<Mesh> Mesh::FromJson(FieldVisitor& v, const Json& j) {
  if (j.is_string()) {
    static const std::pair<const char*, PrimitiveType> kNames[] = {
        {"Sphere", PrimitiveType::Sphere}, {"Capsule", PrimitiveType::Capsule}, {"Cylinder", PrimitiveType::Cylinder},
        {"Cube", PrimitiveType::Cube},     {"Plane", PrimitiveType::Plane},     {"Quad", PrimitiveType::Quad}};
    auto s = j.get<std::string>();
    for (auto& [n, t] : kNames)
      if (s == n) return CreatePrimitive(t);
    v.Error("unknown primitive mesh '" + s + "'");
    return nullptr;
  }
  if (!j.is_object()) {
    v.TypeError("mesh object or primitive name", j);
    return nullptr;
  }
  bool good = detail::CheckAssetKeys(v, j, {"name", "vertices", "triangles", "normals", "uv", "readable"});
  std::string name;
  std::vector<Vector3> vertices, normals;
  std::vector<int> triangles;
  std::vector<Vector2> uv;
  bool readable = true;
  auto read = [&](const char* key, auto& out) {
    auto it = j.find(key);
    if (it == j.end()) return;
    std::size_t mark = v.PushPath(key);
    // Read stands before "&& good" so that it runs even after an earlier field failed, and one
    // pass can report several bad fields.
    good = FieldCodec<std::decay_t<decltype(out)>>::Read(v, *it, out) && good;
    v.PopPath(mark);
  };
  read("name", name);
  read("vertices", vertices);
  read("triangles", triangles);
  read("normals", normals);
  read("uv", uv);
  read("readable", readable);
  if (!good) return nullptr;
  auto m = std::make_shared<Mesh>(name);
  m->vertices(std::move(vertices));
  // The index rules of triangles() are repeated here so that errors go to the visitor and reject
  // the whole mesh. The checked list can then be stored directly.
  if (!triangles.empty()) {
    if (triangles.size() % 3 != 0) {
      v.Error("triangles: the index count must be a multiple of 3");
      return nullptr;
    }
    for (int i : triangles) {
      if (i < 0 || i >= m->vertexCount()) {
        v.Error("triangles: index " + std::to_string(i) + " is out of range");
        return nullptr;
      }
    }
    m->triangles_ = std::move(triangles);
  }
  if (normals.empty()) m->RecalculateNormals();
  else m->normals(std::move(normals));
  m->uv(std::move(uv));
  m->readable_ = readable;
  return m;
}

Json Mesh::ToJson(FieldVisitor& v) const {
  if (detail::WritesForCopy(v)) return Json::object();  // the copy shares this asset by its id
  Json j = Json::object();
  j["name"] = name();
  j["vertices"] = FieldCodec<std::vector<Vector3>>::Write(v, vertices_);
  j["triangles"] = Json(triangles_);
  j["normals"] = FieldCodec<std::vector<Vector3>>::Write(v, normals_);
  j["uv"] = FieldCodec<std::vector<Vector2>>::Write(v, uv_);
  j["readable"] = readable_;
  return j;
}

std::shared_ptr<Mesh> MeshFilter::mesh() {
  // The copy is made once: ownsMesh_ then stays set, and later calls return the same instance.
  // Other holders of the shared mesh keep the original, and a filter without a mesh returns null.
  if (mesh_ && !ownsMesh_) {
    auto copy = std::make_shared<Mesh>(*mesh_);
    copy->name(mesh_->name() + " Instance");
    mesh_ = std::move(copy);
    ownsMesh_ = true;
  }
  return mesh_;
}

void MeshFilter::VisitFields(FieldVisitor& v) {
  Component::VisitFields(v);
  v("mesh", mesh_);
}

}  // namespace engine
