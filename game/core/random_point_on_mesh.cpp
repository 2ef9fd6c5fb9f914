/*
 * Draws random points on a triangle mesh. SetTriangulation checks and stores the mesh and prepares
 * one weight per triangle; GetRandomPoint then picks a triangle by weight and a point inside it.
 * The range overloads build fresh weights on each call, leaving 0 for triangles that do not
 * qualify, so their cost grows with the mesh.
 */
#include "game/core/random_point_on_mesh.h"

#include <cmath>
#include <string>
#include <utility>

#include "engine/core/log.h"
#include "engine/math/random.h"

using engine::Vector3;

void RandomPointOnMesh::SetTriangulation(std::vector<int> triangles_, std::vector<Vector3> vertices_) {
  // Empty input leaves the previous mesh in place.
  if (triangles_.empty()) return;
  // Only whole triples count: 7 indices make 2 triangles, and the last index is neither checked
  // nor used.
  const int count = static_cast<int>(triangles_.size() / 3);
  // A bad index would read outside the vertex array on every later draw: refuse the whole mesh.
  for (int i = 0; i < count * 3; ++i) {
    const int index = triangles_[i];
    if (index < 0 || static_cast<std::size_t>(index) >= vertices_.size()) {
      engine::Log::Error("RandomPointOnMesh.SetTriangulation > vertex index " + std::to_string(index) +
                         " is outside the " + std::to_string(vertices_.size()) +
                         " vertices; the triangulation is ignored");
      return;
    }
  }
  triangles = std::move(triangles_);
  vertices = std::move(vertices_);
  std::vector<float> weights(count);
  // TriangleWeight reads the member arrays, so they must be filled before this loop.
  for (int t = 0; t < count; ++t) weights[t] = TriangleWeight(t);
  weightedRandom.emplace(weights);
}

Vector3 RandomPointOnMesh::GetRandomPoint() const {
  // Without an accepted triangulation the result is the zero vector, which a caller cannot tell
  // from a real point there.
  if (!weightedRandom) return Vector3::zero();
  const int t = weightedRandom->GetRandomIndex();
  if (t < 0 || t >= triangleCount()) return Vector3::zero();
  return PointInTriangle(t);
}

Vector3 RandomPointOnMesh::GetRandomPointInRange(Vector3 center, float range) const {
  const int count = triangleCount();
  if (count == 0) return center;
  const float rangeSqr = range * range;
  std::vector<float> weights(count, 0.0f);
  if (range > 0.0f) {
    for (int t = 0; t < count; ++t) {
      for (int c = 0; c < 3; ++c) {
        // One corner strictly inside the range admits the whole triangle at full weight, so the
        // point drawn can lie beyond range. A triangle that crosses the range with no corner
        // inside is left out.
        if (Vector3::SqrDistance(Vertex(t, c), center) < rangeSqr) {
          weights[t] = TriangleWeight(t);
          break;
        }
      }
    }
  }
  const int t = WeightedRandom::GetRandomIndex(weights);
  // With no triangle to pick, the point comes from a flat disc around center and need not lie on
  // the mesh.
  if (t < 0) return GetRandomPosition(center, range);
  return PointInTriangle(t);
}

Vector3 RandomPointOnMesh::GetRandomPointInRange(Vector3 center, float range,
                                                 const std::vector<ExcludePoint>& excludes) const {
  const int count = triangleCount();
  if (count == 0) return center;
  // Here range 0 means the whole mesh, whereas in the overload without excludes it admits no
  // triangle.
  const bool unlimited = range == 0.0f;
  const float rangeSqr = range * range;
  // Squared comparisons hold for non-negative ranges only; a negative range reaches nothing.
  auto within = [](Vector3 a, Vector3 b, float r) { return r >= 0.0f && Vector3::SqrDistance(a, b) <= r * r; };
  std::vector<float> weights(count, 0.0f);
  for (int t = 0; t < count; ++t) {
    bool candidate = unlimited;
    for (int c = 0; c < 3 && !candidate; ++c) candidate = range > 0.0f && Vector3::SqrDistance(Vertex(t, c), center) <= rangeSqr;
    if (!candidate) continue;
    bool excluded = false;
    for (const ExcludePoint& ex : excludes) {
      // One corner within an exclusion, its border included, rejects the whole triangle. Corners
      // alone are tested, so an exclusion lying in the middle of a large triangle does not reject
      // it.
      for (int c = 0; c < 3 && !excluded; ++c) excluded = within(Vertex(t, c), ex.position, ex.range);
      if (excluded) break;
    }
    if (!excluded) weights[t] = TriangleWeight(t);
  }
  const int t = WeightedRandom::GetRandomIndex(weights);
  // Unlike the other overload, this one falls back to center itself, as a random nearby point
  // could land in an excluded area.
  if (t < 0) return center;
  return PointInTriangle(t);
}

Vector3 RandomPointOnMesh::GetRandomPosition(Vector3 center, float range) {
  // The radius is drawn evenly, so points gather near center: about half fall within range / 2, a
  // quarter of the disc's area. Height stays that of center.
  const float r = engine::Random::Range(0.0f, range);
  const float a = engine::Random::Range(0.0f, 6.2831855f);
  return center + Vector3(r * std::cos(a), 0.0f, r * std::sin(a));
}

Vector3 RandomPointOnMesh::RandomPointInsideTriangle(Vector3 p1, Vector3 p2, Vector3 p3) {
  float u = engine::Random::value();
  float v = engine::Random::value();
  // Folding the far half of the unit square back keeps the point inside and the spread uniform.
  if (u + v > 1.0f) {
    u = 1.0f - u;
    v = 1.0f - v;
  }
  // The three weights add up to 1. Draws of 0.8 and 0.7 fold to 0.2 and 0.3, which leaves 0.5 for
  // p3.
  return u * p1 + v * p2 + (1.0f - u - v) * p3;
}

float RandomPointOnMesh::AreaOfTriangle(Vector3 p1, Vector3 p2, Vector3 p3) {
  // The cross product's length is twice the area: legs of 3 and 4 give 12, not 6. Used as weights,
  // the values share that factor, so the proportions between triangles hold.
  return Vector3::Cross(p1 - p2, p1 - p3).magnitude();
}

float RandomPointOnMesh::TriangleWeight(int triangle) const {
  return AreaOfTriangle(Vertex(triangle, 0), Vertex(triangle, 1), Vertex(triangle, 2));
}

Vector3 RandomPointOnMesh::PointInTriangle(int triangle) const {
  return RandomPointInsideTriangle(Vertex(triangle, 0), Vertex(triangle, 1), Vertex(triangle, 2));
}
