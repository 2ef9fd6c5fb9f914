#pragma once
// Small worlds for navigation tests: floors and obstacles as boxes, baked in code.
#include <gtest/gtest.h>

#include <vector>

#include "engine/math/matrix4x4.h"
#include "engine/nav/nav_mesh.h"
#include "engine/nav/nav_mesh_data.h"
#include "engine/time/runtime.h"

namespace navtest {

using namespace engine;

// A box centred at `center` with full size `size`.
inline NavMeshBuildSource Box(Vector3 center, Vector3 size, int area = kNavAreaWalkable) {
  NavMeshBuildSource s;
  s.shape = NavMeshBuildSource::Shape::Box;
  s.transform = Matrix4x4::Translate(center);
  s.size = size;
  s.area = area;
  return s;
}

// A floor slab whose top is at y = 0.
inline NavMeshBuildSource Floor(float minX, float maxX, float minZ, float maxZ, int area = kNavAreaWalkable) {
  return Box({(minX + maxX) * 0.5f, -0.25f, (minZ + maxZ) * 0.5f}, {maxX - minX, 0.5f, maxZ - minZ}, area);
}

inline std::shared_ptr<NavMeshData> Bake(const std::vector<NavMeshBuildSource>& sources) {
  auto r = NavMeshData::Build(sources, NavMeshBuildSettings{});
  EXPECT_TRUE(r.ok()) << r.error();
  return r.ok() ? r.value() : nullptr;
}

// True when p lies inside the footprint (x/z) of the box centred at c with size s, shrunk by margin.
inline bool InsideFootprint(Vector3 p, Vector3 c, Vector3 s, float margin = 0.0f) {
  return std::fabs(p.x - c.x) < s.x * 0.5f - margin && std::fabs(p.z - c.z) < s.z * 0.5f - margin;
}

// Every point sampled along the polyline stays outside the footprint.
inline bool PolylineAvoids(const std::vector<Vector3>& pts, Vector3 c, Vector3 s) {
  for (std::size_t i = 1; i < pts.size(); ++i)
    for (int k = 0; k <= 50; ++k) {
      Vector3 p = Vector3::Lerp(pts[i - 1], pts[i], static_cast<float>(k) / 50.0f);
      if (InsideFootprint(p, c, s)) return false;
    }
  return true;
}

}  // namespace navtest
