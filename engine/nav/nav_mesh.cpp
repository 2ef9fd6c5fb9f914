/*
 * Turns baked navigation data and manual links into Detour tiles and answers nearest-point,
 * raycast, path and edge queries on them. Loaded meshes and links live in one NavState, reached
 * through State(); handles hold only an id that is looked up there. Link changes merely set a
 * dirty flag, and Sync rebuilds the tiles before the next query reads them. A position query makes
 * a filter from its area mask, snaps its start to the mesh with FindNearest, which calls Sync, and
 * then stays inside the one mesh instance it found. Meshes are not connected to each other, so no
 * path or ray crosses from one to another.
 */
#include "engine/nav/nav_mesh.h"

#include <DetourNavMeshBuilder.h>

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "engine/core/log.h"
#include "engine/nav/nav_areas.h"
#include "engine/nav/nav_world.h"
#include "engine/nav/off_mesh_link.h"
#include "engine/time/remembered_service.h"
#include "engine/time/runtime.h"

namespace engine {

namespace nav_detail {

namespace {

// Size of the search node pool. When a search uses it up, Detour returns the best route found so
// far, which CalculatePath reports as partial.
constexpr int kMaxQueryNodes = 4096;
// Longest polygon corridor a query can return. A longer route is cut here, so its last polygon is
// not the goal's and the path counts as partial.
constexpr int kMaxPathPolys = 512;
constexpr int kMaxCorners = 256;

// Builds (or rebuilds) an instance's Detour tile from its baked polygons and the current links.
bool BuildTile(MeshInstance& inst, const std::map<int, LinkEntry>& links) {
  // Every link is offered to every instance, because a link belongs to the state and not to one
  // mesh. Detour reads links from parallel arrays, so each pass of the loop must push to all of
  // them or to none; conVerts takes six floats per link, start then end.
  const NavMeshData::Baked& k = inst.data->baked();
  const NavMeshBuildSettings& s = inst.data->settings();
  std::vector<float> conVerts;
  std::vector<float> conRad;
  std::vector<unsigned short> conFlags;
  std::vector<unsigned char> conAreas, conDir;
  std::vector<unsigned int> conIds;
  for (auto& [id, link] : links) {
    const NavMeshLinkData& d = link.data;
    int area = std::clamp(d.area, 0, kNavAreaCount - 1);
    if (area == kNavAreaNotWalkable) continue;  // a link on the obstacle area can never be used
    conVerts.insert(conVerts.end(), {d.startPosition.x, d.startPosition.y, d.startPosition.z, d.endPosition.x,
                                     d.endPosition.y, d.endPosition.z});
    // Ends snap to the mesh within this radius; the mesh stops one agent radius short of ledges,
    // so a link placed at an edge needs at least twice that.
    conRad.push_back(d.width > 0.0f ? std::max(d.width * 0.5f, s.agentRadius) : s.agentRadius * 2.0f);
    // The flag is the area's bit, the same one MakeFilter puts in the include flags, so a link
    // obeys area masks as ground polygons do.
    conFlags.push_back(static_cast<unsigned short>(1u << area));
    conAreas.push_back(static_cast<unsigned char>(area));
    conDir.push_back(d.bidirectional ? DT_OFFMESH_CON_BIDIR : 0);
    // The link id travels through Detour as the user id; LinkDataOf reads it back to find the
    // link's owner.
    conIds.push_back(static_cast<unsigned int>(id));
  }

  // The parameters only point into the vectors above and the baked data, so those must stay alive
  // and unresized until dtCreateNavMeshData has copied them. Counts are in elements, not array
  // entries: three floats per vertex and four bytes per detail triangle.
  dtNavMeshCreateParams p{};
  p.verts = k.verts.data();
  p.vertCount = static_cast<int>(k.verts.size() / 3);
  p.polys = k.polys.data();
  p.polyFlags = k.flags.data();
  p.polyAreas = k.areas.data();
  p.polyCount = static_cast<int>(k.areas.size());
  p.nvp = k.nvp;
  p.detailMeshes = k.detailMeshes.data();
  p.detailVerts = k.detailVerts.data();
  p.detailVertsCount = static_cast<int>(k.detailVerts.size() / 3);
  p.detailTris = k.detailTris.data();
  p.detailTriCount = static_cast<int>(k.detailTris.size() / 4);
  p.offMeshConVerts = conVerts.data();
  p.offMeshConRad = conRad.data();
  p.offMeshConFlags = conFlags.data();
  p.offMeshConAreas = conAreas.data();
  p.offMeshConDir = conDir.data();
  p.offMeshConUserID = conIds.data();
  p.offMeshConCount = static_cast<int>(conIds.size());
  p.walkableHeight = s.agentHeight;
  p.walkableRadius = s.agentRadius;
  p.walkableClimb = s.agentClimb;
  for (int i = 0; i < 3; ++i) {
    p.bmin[i] = k.bmin[i];
    p.bmax[i] = k.bmax[i];
  }
  p.cs = k.cs;
  p.ch = k.ch;
  p.buildBvTree = true;

  unsigned char* tileData = nullptr;
  int tileSize = 0;
  if (!dtCreateNavMeshData(&p, &tileData, &tileSize)) {
    Log::Error("NavMesh.Load > " + inst.data->name() + ": could not create the Detour tile");
    return false;
  }
  // The new mesh and query are built in locals and moved into the instance only once both work, so
  // a failed rebuild leaves the previous tile in use.
  std::unique_ptr<dtNavMesh, NavMeshFree> mesh(dtAllocNavMesh());
  if (!mesh || dtStatusFailed(mesh->init(tileData, tileSize, DT_TILE_FREE_DATA))) {
    // DT_TILE_FREE_DATA makes the mesh own the buffer only after a successful init; on failure it
    // is still ours to free.
    dtFree(tileData);
    Log::Error("NavMesh.Load > " + inst.data->name() + ": could not initialise the Detour mesh");
    return false;
  }
  std::unique_ptr<dtNavMeshQuery, NavQueryFree> query(dtAllocNavMeshQuery());
  if (!query || dtStatusFailed(query->init(mesh.get(), kMaxQueryNodes))) {
    Log::Error("NavMesh.Load > " + inst.data->name() + ": could not initialise the query");
    return false;
  }
  inst.query = std::move(query);  // the old query refers to the old mesh: drop it first
  inst.mesh = std::move(mesh);
  return true;
}

bool FindNearestIn(MeshInstance& inst, Vector3 p, Vector3 halfExtents, const dtQueryFilter& filter, Placement& best,
                   float& bestSqr) {
  // best and bestSqr are both input and output: only a point closer than bestSqr replaces best.
  // Passing the same pair for several instances therefore finds the nearest point over all of
  // them, and on a tie the earlier one stays. Start with FLT_MAX to accept any distance.
  if (!inst.query) return false;
  float c[3] = {p.x, p.y, p.z}, e[3] = {halfExtents.x, halfExtents.y, halfExtents.z};
  dtPolyRef polys[256];
  int n = 0;
  // This picks polygons by their bounds overlapping the box, so the exact closest point found
  // below can lie outside it. Callers that need a strict radius must check the distance
  // themselves.
  inst.query->queryPolygons(c, e, &filter, polys, &n, 256);
  bool found = false;
  for (int i = 0; i < n; ++i) {
    float q[3];
    bool over = false;
    if (dtStatusFailed(inst.query->closestPointOnPoly(polys[i], c, q, &over))) continue;
    Vector3 qp = V(q);
    float d = (qp - p).sqrMagnitude();
    if (d < bestSqr) {
      bestSqr = d;
      best = {&inst, polys[i], qp};
      found = true;
    }
  }
  return found;
}

int AreaOf(const MeshInstance& inst, dtPolyRef ref) {
  const dtMeshTile* tile = nullptr;
  const dtPoly* poly = nullptr;
  // An unknown reference reports area 0. A polygon reference means something only in the mesh that
  // issued it, so inst must be the instance the reference came from.
  if (!inst.mesh || dtStatusFailed(inst.mesh->getTileAndPolyByRef(ref, &tile, &poly))) return 0;
  return poly->getArea();
}

float HeightOn(const MeshInstance& inst, dtPolyRef ref, Vector3 p) {
  // Needs an instance with a query, which holds for any placement FindNearestIn produced. When
  // Detour finds no height under p, for instance just outside the polygon, p keeps its own y.
  float h = p.y;
  float c[3] = {p.x, p.y, p.z};
  if (dtStatusFailed(inst.query->getPolyHeight(ref, c, &h))) return p.y;
  return h;
}

}  // namespace

namespace {
// Agents ask for the state several times a frame each.
RememberedService<NavState> g_knownState;
}  // namespace

// Clears the remembered state so that State() does not hand out a destroyed one.
NavState::~NavState() { g_knownState.Forget(this); }

// A Runtime service, so meshes never outlive the Runtime whose scenes made them; code without a
// Runtime (tools, bake-only tests) uses one process-wide state.
NavState& State() {
  Runtime* rt = Runtime::current();
  if (!rt) {
    static NavState fallback;
    return fallback;
  }
  return g_knownState.Get(*rt);
}

int NextId() {
  // Meshes and links share this counter. It starts at 1 because 0 marks an empty handle.
  static int next = 1;  // process-wide, so a handle from an ended Runtime never names a new mesh
  return next++;
}

void MarkDirty() { State().dirty = true; }

// Rebuilding is put off until a query needs it, so adding ten links in a row costs one rebuild of
// each tile and not ten. Anything that reads Detour data must come through here first.
void Sync() {
  NavState& w = State();
  if (!w.dirty) return;
  w.dirty = false;
  for (auto& inst : w.instances) BuildTile(*inst, w.links);
  ++w.generation;
}

// The owner is not part of the tile, so no rebuild is needed. An id that is no longer registered
// is ignored.
void SetLinkOwner(int linkId, OffMeshLink* owner) {
  auto it = State().links.find(linkId);
  if (it != State().links.end()) it->second.owner = owner;
}

// Each area is one include bit, so a mask of 5 admits areas 0 and 2, and -1 admits all sixteen
// bits. Costs are copied in now; a later SetAreaCost affects only filters made after it.
dtQueryFilter MakeFilter(int areaMask) {
  dtQueryFilter f;
  f.setIncludeFlags(static_cast<unsigned short>(static_cast<unsigned int>(areaMask) & 0xffffu));
  f.setExcludeFlags(0);
  for (int i = 0; i < kNavAreaCount; ++i) f.setAreaCost(i, NavMeshAreas::Cost(i));
  return f;
}

bool FindNearest(Vector3 p, Vector3 halfExtents, const dtQueryFilter& filter, Placement& out) {
  Sync();
  float bestSqr = FLT_MAX;
  bool found = false;
  // The call stands before "|| found" so that it runs for every instance; the other way round, the
  // first success would skip the rest and the nearest point could be missed.
  for (auto& inst : State().instances) found = FindNearestIn(*inst, p, halfExtents, filter, out, bestSqr) || found;
  return found;
}

// The pointer belongs to the state and dies when the instance is removed, so do not keep it across
// calls that may unload meshes.
MeshInstance* FindInstance(int id) {
  for (auto& inst : State().instances)
    if (inst->id == id) return inst.get();
  return nullptr;
}

OffMeshLinkData LinkDataOf(const MeshInstance& inst, dtPolyRef offMeshRef, Vector3 start, Vector3 end) {
  OffMeshLinkData d;
  d.startPos = start;
  d.endPos = end;
  d.linkType = OffMeshLinkType::LinkTypeManual;
  d.area = AreaOf(inst, offMeshRef);
  // Null for an ordinary ground polygon, which is how valid tells links from ground. A link
  // without an owner is still valid and activated; its offMeshLink is simply not set here.
  const dtOffMeshConnection* con = inst.mesh ? inst.mesh->getOffMeshConnectionByRef(offMeshRef) : nullptr;
  d.valid = con != nullptr;
  if (con) {
    auto it = State().links.find(static_cast<int>(con->userId));
    if (it != State().links.end()) d.offMeshLink = it->second.owner;
    d.activated = true;
  }
  return d;
}

}  // namespace nav_detail

using namespace nav_detail;

// ---- handles ---------------------------------------------------------------------------------

NavMeshDataInstance& NavMeshDataInstance::operator=(NavMeshDataInstance&& o) noexcept {
  if (this != &o) {
    // Releases the mesh this handle held before taking over the other id. Clearing o.id_ keeps one
    // mesh from having two handles that would both remove it.
    Remove();
    id_ = o.id_;
    o.id_ = 0;
  }
  return *this;
}

bool NavMeshDataInstance::valid() const { return id_ != 0 && FindInstance(id_) != nullptr; }

// A second call does nothing, and neither does a handle whose state has already gone, since its id
// is never reused. The other tiles do not depend on this one, so only the generation changes and
// nothing is marked dirty.
void NavMeshDataInstance::Remove() {
  if (id_ == 0) return;
  auto& list = State().instances;
  auto it = std::find_if(list.begin(), list.end(), [this](const auto& i) { return i->id == id_; });
  if (it != list.end()) {
    list.erase(it);
    ++State().generation;
  }
  id_ = 0;
}

NavMeshLinkInstance& NavMeshLinkInstance::operator=(NavMeshLinkInstance&& o) noexcept {
  if (this != &o) {
    Remove();
    id_ = o.id_;
    o.id_ = 0;
  }
  return *this;
}

bool NavMeshLinkInstance::valid() const { return id_ != 0 && State().links.count(id_) != 0; }

void NavMeshLinkInstance::Remove() {
  if (id_ == 0) return;
  // The link is baked into the tiles, so it stays in the Detour data until the next Sync rebuilds
  // them.
  if (State().links.erase(id_) != 0) MarkDirty();
  id_ = 0;
}

// ---- loading ---------------------------------------------------------------------------------

NavMeshDataInstance NavMesh::AddNavMeshData(std::shared_ptr<const NavMeshData> data) {
  if (!data) {
    Log::Error("NavMesh.AddNavMeshData > no data given");
    return {};
  }
  NavState& w = State();
  // Flushes pending link changes first. The new tile is built from the current links anyway, and a
  // dirty flag left set would have it built a second time at the next Sync.
  Sync();
  auto inst = std::make_unique<MeshInstance>();
  inst->id = NextId();
  inst->data = std::move(data);
  if (!BuildTile(*inst, w.links)) return {};
  int id = inst->id;
  w.instances.push_back(std::move(inst));
  ++w.generation;
  return NavMeshDataInstance(id);
}

NavMeshLinkInstance NavMesh::AddLink(const NavMeshLinkData& link) {
  NavState& w = State();
  int id = NextId();
  // The owner starts as null; SetLinkOwner fills it in afterwards for links that have one.
  w.links[id] = LinkEntry{link, nullptr};
  MarkDirty();
  return NavMeshLinkInstance(id);
}

int NavMesh::instanceCount() { return static_cast<int>(State().instances.size()); }

// Syncs first so that pending link changes are already counted. Callers can compare the number
// with an earlier one to learn that the meshes changed.
uint64_t NavMesh::generation() {
  Sync();
  return State().generation;
}

// Half sizes, so the box searched around a point is 4 wide, 8 high and 4 deep.
Vector3 NavMesh::queryExtents() { return {2.0f, 4.0f, 2.0f}; }

// ---- queries ---------------------------------------------------------------------------------

bool NavMesh::SamplePosition(Vector3 sourcePosition, NavMeshHit& hit, float maxDistance, int areaMask) {
  hit = NavMeshHit{};
  hit.position = sourcePosition;
  // Written as a negation so that NaN is rejected along with negative distances. The cap below
  // keeps an infinite distance from producing an infinite search box.
  if (!(maxDistance >= 0.0f)) return false;
  float r = std::min(maxDistance, 1e6f);
  Placement p;
  dtQueryFilter filter = MakeFilter(areaMask);
  if (!FindNearest(sourcePosition, {r, r, r}, filter, p)) return false;
  float d = Vector3::Distance(p.point, sourcePosition);
  // The search region is a box and the limit is a sphere: with maxDistance 1, a point at the box
  // corner (1, 1, 1) is about 1.73 away and must be refused.
  if (d > maxDistance) return false;
  hit.position = p.point;
  hit.normal = Vector3::up();
  hit.distance = d;
  hit.mask = 1 << AreaOf(*p.instance, p.ref);
  hit.hit = true;
  return true;
}

// Returns true when the way is blocked, false when the target is reached. A start that is not near
// the mesh, or a failed ray, counts as blocked at the start.
bool NavMesh::Raycast(Vector3 sourcePosition, Vector3 targetPosition, NavMeshHit& hit, int areaMask) {
  hit = NavMeshHit{};
  dtQueryFilter filter = MakeFilter(areaMask);
  Placement p;
  if (!FindNearest(sourcePosition, queryExtents(), filter, p)) {
    hit.position = sourcePosition;
    hit.hit = true;
    return true;
  }
  MeshInstance& inst = *p.instance;
  float s[3] = {p.point.x, p.point.y, p.point.z};
  float e[3] = {targetPosition.x, targetPosition.y, targetPosition.z};
  float t = 0.0f, nrm[3] = {0, 0, 0};
  dtPolyRef path[kMaxPathPolys];
  int npath = 0;
  if (dtStatusFailed(inst.query->raycast(p.ref, s, e, &filter, &t, nrm, path, &npath, kMaxPathPolys)) || npath == 0) {
    hit.position = p.point;
    hit.hit = true;
    return true;
  }
  dtPolyRef last = path[npath - 1];
  bool blocked = t <= 1.0f;  // FLT_MAX when the target was reached
  // t is the fraction of the way to the wall: from x = 0 to x = 10, t = 0.3 stops at x = 3.
  // Detour's ray ignores height, so y is then taken from the last polygon crossed.
  Vector3 at = blocked ? Vector3::LerpUnclamped(p.point, targetPosition, t) : targetPosition;
  at.y = HeightOn(inst, last, at);
  hit.position = at;
  hit.normal = blocked ? V(nrm) : Vector3::zero();
  // Measured from the snapped start, not from sourcePosition.
  hit.distance = Vector3::Distance(p.point, at);
  hit.mask = 1 << AreaOf(inst, last);
  hit.hit = blocked;
  return blocked;
}

bool NavMesh::CalculatePath(Vector3 sourcePosition, Vector3 targetPosition, int areaMask, NavMeshPath& path) {
  path.ClearCorners();
  dtQueryFilter filter = MakeFilter(areaMask);
  Placement start;
  if (!FindNearest(sourcePosition, queryExtents(), filter, start)) return false;
  MeshInstance& inst = *start.instance;
  Placement end;
  float bestSqr = FLT_MAX;
  // The goal is looked up only in the start's instance, because findPath needs both references
  // from the same mesh. A goal that lies only on another mesh gives false, not a partial path.
  if (!FindNearestIn(inst, targetPosition, queryExtents(), filter, end, bestSqr)) return false;

  float sp[3] = {start.point.x, start.point.y, start.point.z};
  float ep[3] = {end.point.x, end.point.y, end.point.z};
  dtPolyRef polys[kMaxPathPolys];
  int npolys = 0;
  dtStatus st = inst.query->findPath(start.ref, end.ref, sp, ep, &filter, polys, &npolys, kMaxPathPolys);
  if (dtStatusFailed(st) || npolys == 0) return false;
  // When the goal cannot be reached, findPath still succeeds with a corridor to the polygon
  // nearest to it. The goal then moves to the closest point on that last polygon, so the corners
  // end on the corridor.
  bool partial = polys[npolys - 1] != end.ref;
  float goal[3] = {ep[0], ep[1], ep[2]};
  if (partial) inst.query->closestPointOnPoly(polys[npolys - 1], ep, goal, nullptr);

  float corners[kMaxCorners * 3];
  unsigned char flags[kMaxCorners];
  dtPolyRef refs[kMaxCorners];
  int ncorners = 0;
  // Pulls the corridor tight into corner points, start and goal included. At most kMaxCorners are
  // kept.
  if (dtStatusFailed(inst.query->findStraightPath(sp, goal, polys, npolys, corners, flags, refs, &ncorners, kMaxCorners)) ||
      ncorners == 0)
    return false;
  path.corners.reserve(static_cast<std::size_t>(ncorners));
  for (int i = 0; i < ncorners; ++i) path.corners.push_back(V(&corners[i * 3]));
  path.status = partial ? NavMeshPathStatus::PathPartial : NavMeshPathStatus::PathComplete;
  return true;
}

bool NavMesh::FindClosestEdge(Vector3 sourcePosition, NavMeshHit& hit, int areaMask) {
  hit = NavMeshHit{};
  hit.position = sourcePosition;
  dtQueryFilter filter = MakeFilter(areaMask);
  Placement p;
  if (!FindNearest(sourcePosition, queryExtents(), filter, p)) return false;
  MeshInstance& inst = *p.instance;
  float c[3] = {p.point.x, p.point.y, p.point.z};
  float dist = 0.0f, pos[3], nrm[3];
  if (dtStatusFailed(inst.query->findDistanceToWall(p.ref, c, 100.0f, &filter, &dist, pos, nrm))) return false;
  // Detour reports the search radius itself when it meets no wall, so a distance of 100 means
  // there is no edge in range.
  if (dist >= 100.0f) return false;
  hit.position = V(pos);
  hit.normal = V(nrm);
  hit.distance = dist;
  hit.mask = 1 << AreaOf(inst, p.ref);
  hit.hit = true;
  return true;
}

NavMeshTriangulation NavMesh::CalculateTriangulation() {
  Sync();
  NavMeshTriangulation out;
  for (auto& inst : State().instances) {
    const dtNavMesh* mesh = inst->mesh.get();
    if (!mesh) continue;
    for (int ti = 0; ti < mesh->getMaxTiles(); ++ti) {
      const dtMeshTile* tile = mesh->getTile(ti);
      if (!tile || !tile->header) continue;
      int base = static_cast<int>(out.vertices.size());
      // All vertices are copied, even those no triangle uses, so a polygon's own index needs only
      // base added: with 10 vertices already in the output, vertex 3 becomes 13.
      for (int v = 0; v < tile->header->vertCount; ++v) out.vertices.push_back(V(&tile->verts[v * 3]));
      for (int pi = 0; pi < tile->header->polyCount; ++pi) {
        const dtPoly& poly = tile->polys[pi];
        // Links are stored as two-point polygons and have no surface to show.
        if (poly.getType() != DT_POLYTYPE_GROUND) continue;
        // Splits the convex polygon into a fan around its first vertex: a quad 0, 1, 2, 3 gives
        // (0, 1, 2) and (0, 2, 3). One area is added per triangle, so areas[i] belongs to indices
        // 3i to 3i + 2.
        for (int k = 2; k < poly.vertCount; ++k) {
          out.indices.insert(out.indices.end(), {base + poly.verts[0], base + poly.verts[k - 1], base + poly.verts[k]});
          out.areas.push_back(poly.getArea());
        }
      }
    }
  }
  return out;
}

// ---- areas -----------------------------------------------------------------------------------

int NavMesh::GetAreaFromName(std::string_view name) { return NavMeshAreas::IndexOf(name); }
int NavMesh::GetAreaMask(std::initializer_list<std::string_view> names) { return NavMeshAreas::MaskOf(names); }
void NavMesh::SetAreaCost(int areaIndex, float cost) { NavMeshAreas::SetCost(areaIndex, cost); }
float NavMesh::GetAreaCost(int areaIndex) { return NavMeshAreas::Cost(areaIndex); }

// ---- NavMeshPath -----------------------------------------------------------------------------

int NavMeshPath::GetCornersNonAlloc(std::vector<Vector3>& results) const {
  // The vector's size, not its capacity, is the room available: it is never grown, an empty one
  // receives nothing, and entries past the returned count keep their old values.
  std::size_t n = std::min(results.size(), corners.size());
  std::copy_n(corners.begin(), n, results.begin());
  return static_cast<int>(n);
}

// Sums the straight pieces between corners: (0, 0, 0), (3, 0, 0), (3, 0, 4) gives 3 + 4 = 7. Fewer
// than two corners give 0.
float NavMeshPath::Length() const {
  float sum = 0.0f;
  for (std::size_t i = 1; i < corners.size(); ++i) sum += Vector3::Distance(corners[i - 1], corners[i]);
  return sum;
}

}  // namespace engine
