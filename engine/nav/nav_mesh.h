#pragma once
// NavMesh: queries over every loaded navigation mesh (Detour underneath). Meshes are loaded by
// adding baked data (NavMeshSurface components do this for their scene at load); links are added
// by OffMeshLink components or in code. Each query answers from the mesh nearest to its start.
//
// Handles returned by AddNavMeshData / AddLink remove what they added when they go out of scope
// (or on Remove()), so a mesh lives exactly as long as its owner. Main thread only.
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string_view>

#include "engine/math/vector3.h"
#include "engine/nav/nav_mesh_data.h"
#include "engine/nav/nav_types.h"

namespace engine {

class NavMeshDataInstance {
 public:
  NavMeshDataInstance() = default;
  ~NavMeshDataInstance() { Remove(); }
  NavMeshDataInstance(NavMeshDataInstance&& o) noexcept : id_(o.id_) { o.id_ = 0; }
  NavMeshDataInstance& operator=(NavMeshDataInstance&& o) noexcept;
  NavMeshDataInstance(const NavMeshDataInstance&) = delete;
  NavMeshDataInstance& operator=(const NavMeshDataInstance&) = delete;

  bool valid() const;
  void Remove();
  int id() const { return id_; }

 private:
  friend class NavMesh;
  explicit NavMeshDataInstance(int id) : id_(id) {}
  int id_ = 0;
};

class NavMeshLinkInstance {
 public:
  NavMeshLinkInstance() = default;
  ~NavMeshLinkInstance() { Remove(); }
  NavMeshLinkInstance(NavMeshLinkInstance&& o) noexcept : id_(o.id_) { o.id_ = 0; }
  NavMeshLinkInstance& operator=(NavMeshLinkInstance&& o) noexcept;
  NavMeshLinkInstance(const NavMeshLinkInstance&) = delete;
  NavMeshLinkInstance& operator=(const NavMeshLinkInstance&) = delete;

  bool valid() const;
  void Remove();
  int id() const { return id_; }

 private:
  friend class NavMesh;
  explicit NavMeshLinkInstance(int id) : id_(id) {}
  int id_ = 0;
};

class NavMesh {
 public:
  static constexpr int AllAreas = -1;

  // ---- loading ----
  static NavMeshDataInstance AddNavMeshData(std::shared_ptr<const NavMeshData> data);
  static NavMeshLinkInstance AddLink(const NavMeshLinkData& link);
  // Meshes currently loaded.
  static int instanceCount();

  // ---- queries ----
  // The nearest point of the mesh within maxDistance of sourcePosition (a sphere), on an area in
  // areaMask. False (hit cleared, position = sourcePosition) when there is none.
  static bool SamplePosition(Vector3 sourcePosition, NavMeshHit& hit, float maxDistance, int areaMask);
  // Walks the mesh surface in a straight line from source towards target. True when something
  // (an edge of the mesh or an excluded area) stops it; `hit` holds where. A source that is not
  // on the mesh counts as blocked at the source.
  static bool Raycast(Vector3 sourcePosition, Vector3 targetPosition, NavMeshHit& hit, int areaMask);
  // Plans a path. False with PathInvalid when either end is not near the mesh (within
  // queryExtents()); a target that cannot be reached gives PathPartial, ending at the nearest
  // point that can.
  static bool CalculatePath(Vector3 sourcePosition, Vector3 targetPosition, int areaMask, NavMeshPath& path);
  // The nearest boundary edge from sourcePosition (searched within 100 units).
  static bool FindClosestEdge(Vector3 sourcePosition, NavMeshHit& hit, int areaMask);
  static NavMeshTriangulation CalculateTriangulation();

  // How far from a point the planner looks for the mesh (half sizes of a box).
  static Vector3 queryExtents();

  // ---- areas ----
  static int GetAreaFromName(std::string_view name);  // -1 when unknown
  static int GetAreaMask(std::initializer_list<std::string_view> names);
  static void SetAreaCost(int areaIndex, float cost);
  static float GetAreaCost(int areaIndex);

  // Changes whenever the loaded meshes or links change; agents re-place themselves on it.
  static uint64_t generation();
};

}  // namespace engine
