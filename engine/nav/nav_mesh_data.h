#pragma once
// NavMeshData: a navigation mesh baked with Recast from a triangle soup. The baked polygons are
// kept (not only the Detour tile) so that adding or removing off-mesh links re-creates the Detour
// tile in a moment without voxelising the world again. Immutable once built; shared by the
// instances that load it (see NavMesh::AddNavMeshData).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/result.h"
#include "engine/math/bounds.h"
#include "engine/math/matrix4x4.h"
#include "engine/math/vector3.h"

namespace engine {

// The agent the mesh is made for and the voxel resolution. Zero cell sizes are derived from the
// radius (a third of it across, half that up).
struct NavMeshBuildSettings {
  float agentRadius = 0.5f;
  float agentHeight = 2.0f;
  float agentClimb = 0.4f;   // tallest step walked up without a link
  float agentSlope = 45.0f;  // steepest walkable slope, degrees
  float cellSize = 0.0f;
  float cellHeight = 0.0f;
  float minRegionArea = 2.0f;  // islands smaller than this (square units) are dropped
  float maxEdgeLength = 12.0f;
  float maxSimplificationError = 1.3f;
  float detailSampleDistance = 6.0f;  // in cells
  float detailSampleMaxError = 1.0f;  // in cell heights
  // Upper bound of grid cells (width × depth), so a huge scene fails clearly instead of
  // allocating without bound.
  int64_t maxGridCells = 16'000'000;
};

// One piece of geometry to bake. Mesh sources give triangles; the primitive kinds are
// triangulated here. `transform` places the local shape in the world.
struct NavMeshBuildSource {
  enum class Shape { Mesh, Box, Sphere, Capsule };
  Shape shape = Shape::Mesh;
  Matrix4x4 transform = Matrix4x4::identity();
  Vector3 size{1.0f, 1.0f, 1.0f};  // box: full size; sphere: diameter in x; capsule: (2r, height, 2r) along y
  std::vector<Vector3> vertices;    // mesh
  std::vector<int> indices;         // mesh: three per triangle
  int area = 0;                     // area index; "Not Walkable" makes the geometry an obstacle only
  // Closed convex volume: its inside is filled, so nothing within or under it is walkable.
  // Primitives always are; set it for convex meshes.
  bool solid = false;
};

class NavMeshData {
 public:
  // Bakes the sources. Fails (with the reason) for bad settings, an empty or oversized world, or
  // geometry that leaves no walkable polygon.
  static Result<std::shared_ptr<NavMeshData>> Build(const std::vector<NavMeshBuildSource>& sources,
                                                    const NavMeshBuildSettings& settings,
                                                    std::string name = "NavMesh");

  const std::string& name() const { return name_; }
  const NavMeshBuildSettings& settings() const { return settings_; }
  Bounds sourceBounds() const { return sourceBounds_; }
  int polygonCount() const { return polyCount_; }

  // Baked polygon mesh, in Detour's creation layout (engine-internal).
  struct Baked {
    std::vector<unsigned short> verts;  // 3 per vertex, in cells
    std::vector<unsigned short> polys;  // 2 * nvp per polygon
    std::vector<unsigned short> flags;
    std::vector<unsigned char> areas;   // area index per polygon
    std::vector<unsigned int> detailMeshes;
    std::vector<float> detailVerts;
    std::vector<unsigned char> detailTris;
    int nvp = 6;
    float bmin[3] = {0, 0, 0};
    float bmax[3] = {0, 0, 0};
    float cs = 0.0f;
    float ch = 0.0f;
  };
  const Baked& baked() const { return baked_; }

 private:
  std::string name_;
  NavMeshBuildSettings settings_;
  Bounds sourceBounds_;
  int polyCount_ = 0;
  Baked baked_;
};

// Triangulates one source into world-space triangles (appended); exposed for tests and tools.
void AppendSourceTriangles(const NavMeshBuildSource& source, std::vector<float>& verts, std::vector<int>& tris,
                           std::vector<int>& triAreas);

}  // namespace engine
