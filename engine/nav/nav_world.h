#pragma once
// Engine-internal: the loaded Detour meshes and links behind NavMesh and NavMeshAgent.
// A mesh's Detour tile is rebuilt (from its kept polygons, without re-baking) whenever the link
// set changes; the generation counter tells agents their polygon references are stale.
#include <DetourNavMesh.h>
#include <DetourNavMeshQuery.h>

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "engine/core/ref.h"
#include "engine/nav/nav_mesh_data.h"
#include "engine/nav/nav_types.h"

namespace engine::nav_detail {

struct NavMeshFree {
  void operator()(dtNavMesh* m) const { dtFreeNavMesh(m); }
};
struct NavQueryFree {
  void operator()(dtNavMeshQuery* q) const { dtFreeNavMeshQuery(q); }
};

struct LinkEntry {
  NavMeshLinkData data;
  Ref<OffMeshLink> owner;  // the component that made it, when there is one
};

struct MeshInstance {
  int id = 0;
  std::shared_ptr<const NavMeshData> data;
  std::unique_ptr<dtNavMesh, NavMeshFree> mesh;
  std::unique_ptr<dtNavMeshQuery, NavQueryFree> query;
  std::vector<int> linkIds;  // link id of each off-mesh connection, in connection order
};

struct NavState {
  NavState() = default;
  NavState(const NavState&) = delete;
  NavState& operator=(const NavState&) = delete;
  ~NavState();  // forgets State()'s remembered answer when it is this one
  std::vector<std::unique_ptr<MeshInstance>> instances;  // load order
  std::map<int, LinkEntry> links;
  uint64_t generation = 1;
  bool dirty = false;  // links changed: tiles need rebuilding before the next query
};

NavState& State();
// Rebuilds tiles when links changed (every query calls this first).
void Sync();
// Marks the link set changed.
void MarkDirty();
// Sets the link owner for a link made by an OffMeshLink component.
void SetLinkOwner(int linkId, OffMeshLink* owner);

// Query filter for an area mask, with the project's area costs.
dtQueryFilter MakeFilter(int areaMask);

// The mesh and polygon nearest to p within the half extents (any mesh); false when none.
struct Placement {
  MeshInstance* instance = nullptr;
  dtPolyRef ref = 0;
  Vector3 point;
};
bool FindNearest(Vector3 p, Vector3 halfExtents, const dtQueryFilter& filter, Placement& out);
MeshInstance* FindInstance(int id);

// Off-mesh link data of an off-mesh polygon of an instance.
OffMeshLinkData LinkDataOf(const MeshInstance& inst, dtPolyRef offMeshRef, Vector3 start, Vector3 end);

inline Vector3 V(const float* f) { return {f[0], f[1], f[2]}; }

}  // namespace engine::nav_detail
