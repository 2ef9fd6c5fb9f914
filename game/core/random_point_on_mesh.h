#pragma once
// RandomPointOnMesh: uniformly distributed random points on a triangle mesh (in practice the
// stage's walkable navigation mesh), optionally near a centre and away from given points.
// Triangles are weighted by area; every draw goes through the shared engine::Random.
#include <optional>
#include <vector>

#include "engine/math/vector3.h"
#include "game/core/weighted_random.h"

class RandomPointOnMesh {
 public:
  // A sphere in which no chosen triangle may have a vertex.
  struct ExcludePoint {
    engine::Vector3 position;
    float range = 0.0f;
  };

  std::vector<engine::Vector3> vertices;
  std::vector<int> triangles;  // three vertex indices per triangle
  std::optional<WeightedRandom> weightedRandom;  // built by SetTriangulation

  // An empty triangle array changes nothing. A triangulation with an index outside `vertices`
  // is refused with an error log and changes nothing either. Trailing indices that do not make
  // a whole triangle are ignored.
  void SetTriangulation(std::vector<int> triangles_, std::vector<engine::Vector3> vertices_);

  // The zero vector before any triangulation; else a point on an area-weighted triangle.
  engine::Vector3 GetRandomPoint() const;
  // A point on a triangle with a vertex strictly closer than `range` to `center`; when none
  // qualifies, a point of the horizontal disc around `center` (GetRandomPosition).
  engine::Vector3 GetRandomPointInRange(engine::Vector3 center, float range) const;
  // A point on a triangle with a vertex within `range` of `center` (range 0: any triangle) and
  // no vertex within any exclude sphere; `center` itself when none qualifies.
  engine::Vector3 GetRandomPointInRange(engine::Vector3 center, float range,
                                        const std::vector<ExcludePoint>& excludes) const;

  // center + (r cos a, 0, r sin a) with r uniform in [0, range]: points gather towards the centre.
  static engine::Vector3 GetRandomPosition(engine::Vector3 center, float range);
  static engine::Vector3 RandomPointInsideTriangle(engine::Vector3 p1, engine::Vector3 p2, engine::Vector3 p3);
  // |(p1 - p2) x (p1 - p3)|: twice the triangle's area, the triangle's draw weight.
  static float AreaOfTriangle(engine::Vector3 p1, engine::Vector3 p2, engine::Vector3 p3);

 private:
  int triangleCount() const { return static_cast<int>(triangles.size() / 3); }
  engine::Vector3 Vertex(int triangle, int corner) const { return vertices[triangles[triangle * 3 + corner]]; }
  float TriangleWeight(int triangle) const;
  engine::Vector3 PointInTriangle(int triangle) const;
};
