/*
 * Turns geometry sources into a polygon navigation mesh by running Recast's pipeline in one pass.
 * Build appends the sources as world-space triangles to shared vertex, index and area arrays and
 * notes which triangle ranges came from solid or blocking sources. Solid ranges are filled in the
 * heightfield, blocking ranges are marked later on the compact heightfield, and regions, contours,
 * polygons and a detail mesh follow. The steps consume earlier results, so their order matters,
 * and the final arrays are copied out before the Recast objects are freed.
 */
#include "engine/nav/nav_mesh_data.h"

#include <Recast.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "engine/core/log.h"
#include "engine/nav/nav_types.h"

namespace engine {

namespace {

// Recast reports through a context; ours forwards its warnings and errors to the engine log.
class BuildContext final : public rcContext {
 public:
  explicit BuildContext(std::string name) : rcContext(true), name_(std::move(name)) {}

 protected:
  void doLog(const rcLogCategory category, const char* msg, const int len) override {
    if (category == RC_LOG_PROGRESS) return;
    // The message is copied by its given length; the clamp keeps a negative len from turning into
    // a huge size_t.
    std::string text = "NavMesh.Build > " + name_ + ": " + std::string(msg, static_cast<std::size_t>(std::max(len, 0)));
    if (category == RC_LOG_ERROR) Log::Error(text);
    else Log::Warning(text);
  }

 private:
  std::string name_;
};

// Recast objects must go back through the matching free call. As unique_ptr deleters these make
// the early returns in Build release what was allocated so far.
struct HeightfieldDeleter { void operator()(rcHeightfield* p) const { rcFreeHeightField(p); } };
struct CompactDeleter { void operator()(rcCompactHeightfield* p) const { rcFreeCompactHeightfield(p); } };
struct ContourDeleter { void operator()(rcContourSet* p) const { rcFreeContourSet(p); } };
struct PolyMeshDeleter { void operator()(rcPolyMesh* p) const { rcFreePolyMesh(p); } };
struct DetailDeleter { void operator()(rcPolyMeshDetail* p) const { rcFreePolyMeshDetail(p); } };

// Vertex i starts at element 3 * i, the flat layout Recast reads.
void PushVertex(std::vector<float>& verts, Vector3 p) {
  verts.push_back(p.x);
  verts.push_back(p.y);
  verts.push_back(p.z);
}

// Unit primitives, triangulated in local space and then placed by the source's matrix.
void BoxTriangles(const NavMeshBuildSource& s, std::vector<Vector3>& v, std::vector<int>& t) {
  Vector3 h = s.size * 0.5f;
  // The bits of the corner number pick the signs: bit 0 is x, bit 1 is y, bit 2 is z, so corner 5
  // (binary 101) is (+x, -y, +z). The face table relies on this numbering and on v being empty at
  // entry.
  for (int i = 0; i < 8; ++i)
    v.push_back({(i & 1) ? h.x : -h.x, (i & 2) ? h.y : -h.y, (i & 4) ? h.z : -h.z});
  static const int faces[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
  for (auto& f : faces) {
    t.insert(t.end(), {f[0], f[1], f[2], f[0], f[2], f[3]});
  }
}

// A sphere (cylinderHeight 0) or a capsule along y: rings of vertices from bottom to top.
void RoundTriangles(float radius, float cylinderHeight, std::vector<Vector3>& v, std::vector<int>& t) {
  const int segments = 12;
  const int halfRings = 4;  // rings per hemisphere, poles excluded
  float half = cylinderHeight * 0.5f;
  std::vector<std::pair<float, float>> rings;  // (y, ring radius)
  // The angles below the equator are 72, 54, 36 and 18 degrees. Counting down keeps y rising from
  // ring to ring, which the stitching below depends on.
  for (int i = halfRings; i >= 1; --i) {
    float a = Mathf::PI * 0.5f * static_cast<float>(i) / static_cast<float>(halfRings + 1);
    rings.push_back({-half - radius * std::sin(a), radius * std::cos(a)});
  }
  rings.push_back({-half, radius});
  // A capsule needs a second full-radius ring where its straight part ends. For a sphere both
  // rings would coincide and give zero-area triangles, so a sphere has 9 rings and a capsule 10.
  if (cylinderHeight > 0.0f) rings.push_back({half, radius});
  for (int i = 1; i <= halfRings; ++i) {
    float a = Mathf::PI * 0.5f * static_cast<float>(i) / static_cast<float>(halfRings + 1);
    rings.push_back({half + radius * std::sin(a), radius * std::cos(a)});
  }
  int bottom = static_cast<int>(v.size());
  v.push_back({0.0f, -half - radius, 0.0f});
  int first = static_cast<int>(v.size());
  for (auto& [y, r] : rings)
    for (int s = 0; s < segments; ++s) {
      float a = 2.0f * Mathf::PI * static_cast<float>(s) / static_cast<float>(segments);
      v.push_back({r * std::cos(a), y, r * std::sin(a)});
    }
  int top = static_cast<int>(v.size());
  v.push_back({0.0f, half + radius, 0.0f});
  int ringCount = static_cast<int>(rings.size());
  for (int s = 0; s < segments; ++s) {
    // Wraps the last segment onto the first: for s = 11, n is 0.
    int n = (s + 1) % segments;
    t.insert(t.end(), {bottom, first + n, first + s});
    for (int r = 0; r + 1 < ringCount; ++r) {
      // Vertex s of ring r is first + r * segments + s, so adding segments moves an index straight
      // up one ring.
      int a0 = first + r * segments + s, a1 = first + r * segments + n;
      int b0 = a0 + segments, b1 = a1 + segments;
      t.insert(t.end(), {a0, a1, b1, a0, b1, b0});
    }
    int last = first + (ringCount - 1) * segments;
    t.insert(t.end(), {last + s, last + n, top});
  }
}

bool IsSolid(const NavMeshBuildSource& s) { return s.solid || s.shape != NavMeshBuildSource::Shape::Mesh; }

// Fills the inside of a closed convex source with obstacle spans: a surface-only raster leaves a
// hollow inside, and the floor under a tall box would then count as walkable.
void FillSolid(rcContext* ctx, rcHeightfield& hf, const std::vector<float>& verts, int triFirst, int triEnd,
               const std::vector<int>& tris, int flagMergeThr) {
  // With no triangles the bounds would keep their 1e30 start values, which do not fit the casts to
  // int below.
  if (triEnd <= triFirst) return;
  float mn[2] = {1e30f, 1e30f}, mx[2] = {-1e30f, -1e30f};
  for (int t = triFirst; t < triEnd; ++t)
    for (int k = 0; k < 3; ++k) {
      const float* p = &verts[static_cast<std::size_t>(tris[static_cast<std::size_t>(t * 3 + k)]) * 3];
      mn[0] = std::min(mn[0], p[0]); mx[0] = std::max(mx[0], p[0]);
      mn[1] = std::min(mn[1], p[2]); mx[1] = std::max(mx[1], p[2]);
    }
  // The bounds become a cell range clamped to the grid. With 10 cells of size 1, a far edge at
  // exactly 10 floors to cell 10 and is pulled back to 9.
  int x0 = std::max(0, static_cast<int>(std::floor((mn[0] - hf.bmin[0]) / hf.cs)));
  int x1 = std::min(hf.width - 1, static_cast<int>(std::floor((mx[0] - hf.bmin[0]) / hf.cs)));
  int z0 = std::max(0, static_cast<int>(std::floor((mn[1] - hf.bmin[2]) / hf.cs)));
  int z1 = std::min(hf.height - 1, static_cast<int>(std::floor((mx[1] - hf.bmin[2]) / hf.cs)));
  for (int z = z0; z <= z1; ++z) {
    for (int x = x0; x <= x1; ++x) {
      // Columns are tested at their centre. Where a solid covers part of a cell but not its
      // centre, no fill is added and the surface raster alone stands.
      float px = hf.bmin[0] + (static_cast<float>(x) + 0.5f) * hf.cs;
      float pz = hf.bmin[2] + (static_cast<float>(z) + 0.5f) * hf.cs;
      float ylo = 1e30f, yhi = -1e30f;
      for (int t = triFirst; t < triEnd; ++t) {
        const float* a = &verts[static_cast<std::size_t>(tris[static_cast<std::size_t>(t * 3)]) * 3];
        const float* b = &verts[static_cast<std::size_t>(tris[static_cast<std::size_t>(t * 3 + 1)]) * 3];
        const float* c = &verts[static_cast<std::size_t>(tris[static_cast<std::size_t>(t * 3 + 2)]) * 3];
        // d is twice the signed area of the triangle seen from above. It is zero for a vertical
        // face, which has no single height at a point.
        float d = (b[2] - c[2]) * (a[0] - c[0]) + (c[0] - b[0]) * (a[2] - c[2]);
        if (std::fabs(d) < 1e-9f) continue;  // vertical face
        float u = ((b[2] - c[2]) * (px - c[0]) + (c[0] - b[0]) * (pz - c[2])) / d;
        float w = ((c[2] - a[2]) * (px - c[0]) + (a[0] - c[0]) * (pz - c[2])) / d;
        // u, w and 1 - u - w are barycentric weights; a negative one puts the column centre
        // outside this triangle.
        if (u < 0.0f || w < 0.0f || u + w > 1.0f) continue;
        float y = u * a[1] + w * b[1] + (1.0f - u - w) * c[1];
        // In a convex shape the lowest and highest hits bound one unbroken interior, so a single
        // span fills the column. A concave shape would have its gaps filled too.
        ylo = std::min(ylo, y);
        yhi = std::max(yhi, y);
      }
      if (ylo > yhi) continue;
      float ich = 1.0f / hf.ch;
      // Heights round outward to whole cells, and the clamp below forces at least one cell: a flat
      // hit at 2.0 with ch 0.5 and bmin 0 gives 4 and 4, widened to 4 to 5.
      int smin = static_cast<int>(std::floor((ylo - hf.bmin[1]) * ich));
      int smax = static_cast<int>(std::ceil((yhi - hf.bmin[1]) * ich));
      smin = std::clamp(smin, 0, RC_SPAN_MAX_HEIGHT);
      smax = std::clamp(smax, smin + 1, RC_SPAN_MAX_HEIGHT);
      if (smin >= smax) continue;
      // The fill has no walkable area, yet the solid's top can stay walkable: rcAddSpan keeps the
      // larger area value when the merged spans end within flagMergeThr cells of each other. A
      // floor swallowed deeper inside the fill loses its area.
      rcAddSpan(ctx, hf, x, z, static_cast<unsigned short>(smin), static_cast<unsigned short>(smax), RC_NULL_AREA,
                flagMergeThr);
    }
  }
}

// The x/z convex hull of a triangle range (monotone chain), for marking an area volume.
std::vector<float> HullXZ(const std::vector<float>& verts, const std::vector<int>& tris, int first, int end) {
  std::vector<std::pair<float, float>> pts;
  for (int t = first; t < end; ++t)
    for (int k = 0; k < 3; ++k) {
      const float* p = &verts[static_cast<std::size_t>(tris[static_cast<std::size_t>(t * 3 + k)]) * 3];
      pts.push_back({p[0], p[2]});
    }
  // The chain needs points ordered by x, then z. Triangles share corners, so duplicates are
  // removed before the count is tested.
  std::sort(pts.begin(), pts.end());
  pts.erase(std::unique(pts.begin(), pts.end()), pts.end());
  // Fewer than three distinct points enclose no area; Build skips marking on an empty result.
  if (pts.size() < 3) return {};
  auto cross = [](std::pair<float, float> o, std::pair<float, float> a, std::pair<float, float> b) {
    return (a.first - o.first) * (b.second - o.second) - (a.second - o.second) * (b.first - o.first);
  };
  std::vector<std::pair<float, float>> hull(pts.size() * 2);
  std::size_t k = 0;
  // Lower chain: the last point is dropped until the new one makes a left turn. The <= also drops
  // points lying on a straight edge.
  for (std::size_t i = 0; i < pts.size(); ++i) {
    while (k >= 2 && cross(hull[k - 2], hull[k - 1], pts[i]) <= 0.0f) --k;
    hull[k++] = pts[i];
  }
  // Upper chain, walked back from the rightmost point; t keeps the popping from eating into the
  // lower chain.
  for (std::size_t i = pts.size() - 1, t = k + 1; i > 0; --i) {
    while (k >= t && cross(hull[k - 2], hull[k - 1], pts[i - 1]) <= 0.0f) --k;
    hull[k++] = pts[i - 1];
  }
  // The walk ends on its starting point, so the last entry is a duplicate. A unit square with an
  // extra point at its centre reaches k = 5 and leaves 4 corners.
  hull.resize(k - 1);
  std::vector<float> out;  // Recast's point-in-polygon test takes either winding
  for (auto& p : hull) out.insert(out.end(), {p.first, 0.0f, p.second});
  return out;
}

}  // namespace

void AppendSourceTriangles(const NavMeshBuildSource& source, std::vector<float>& verts, std::vector<int>& tris,
                           std::vector<int>& triAreas) {
  std::vector<Vector3> local;
  std::vector<int> idx;
  switch (source.shape) {
    case NavMeshBuildSource::Shape::Mesh:
      local = source.vertices;
      idx = source.indices;
      break;
    case NavMeshBuildSource::Shape::Box:
      BoxTriangles(source, local, idx);
      break;
    case NavMeshBuildSource::Shape::Sphere:
      RoundTriangles(source.size.x * 0.5f, 0.0f, local, idx);
      break;
    case NavMeshBuildSource::Shape::Capsule: {
      float r = source.size.x * 0.5f;
      RoundTriangles(r, std::max(0.0f, source.size.y - 2.0f * r), local, idx);
      break;
    }
  }
  int base = static_cast<int>(verts.size() / 3);
  // Vertices go in before the triangles are checked, so those of a dropped triangle still count
  // toward the bounds in Build.
  for (Vector3 p : local) PushVertex(verts, source.transform.MultiplyPoint3x4(p));
  int n = static_cast<int>(local.size());
  // An incomplete last triple is ignored. tris and triAreas grow together, so triangle t has its
  // indices at tris[3 * t] onward and its area at triAreas[t]. Local indices shift by base: with 8
  // vertices already stored, 3 becomes 11.
  for (std::size_t i = 0; i + 2 < idx.size(); i += 3) {
    int a = idx[i], b = idx[i + 1], c = idx[i + 2];
    if (a < 0 || b < 0 || c < 0 || a >= n || b >= n || c >= n) continue;  // bad index: triangle dropped
    tris.insert(tris.end(), {base + a, base + b, base + c});
    triAreas.push_back(source.area);
  }
}

Result<std::shared_ptr<NavMeshData>> NavMeshData::Build(const std::vector<NavMeshBuildSource>& sources,
                                                        const NavMeshBuildSettings& in, std::string name) {
  using R = Result<std::shared_ptr<NavMeshData>>;
  NavMeshBuildSettings s = in;
  // The !(x > 0) form also rejects a NaN radius, height or slope.
  if (!(s.agentRadius > 0.0f) || !(s.agentHeight > 0.0f) || s.agentClimb < 0.0f || !(s.agentSlope > 0.0f) ||
      !(s.agentSlope < 90.0f))
    return R::Fail("bad agent settings (radius and height > 0, climb >= 0, slope in (0, 90))");
  // The default radius of 0.5 gives cells about 0.167 across and 0.083 high.
  if (!(s.cellSize > 0.0f)) s.cellSize = s.agentRadius / 3.0f;
  if (!(s.cellHeight > 0.0f)) s.cellHeight = s.cellSize * 0.5f;

  // Geometry, with the per-source triangle ranges the solid fill needs.
  std::vector<float> verts;
  std::vector<int> tris;
  std::vector<int> triAreas;
  std::vector<std::pair<int, int>> solidRanges;
  std::vector<std::pair<int, int>> blockedRanges;  // "Not Walkable" sources
  for (const auto& src : sources) {
    // Ranges count triangles, not indices, and exclude their end. A blocking primitive lands in
    // both lists.
    int before = static_cast<int>(triAreas.size());
    AppendSourceTriangles(src, verts, tris, triAreas);
    int after = static_cast<int>(triAreas.size());
    if (IsSolid(src)) solidRanges.push_back({before, after});
    if (src.area == kNavAreaNotWalkable && after > before) blockedRanges.push_back({before, after});
  }
  if (tris.empty()) return R::Fail("no geometry to bake");
  // A NaN or infinity would spread into the bounds and the grid size, so it is refused first.
  for (float f : verts)
    if (!std::isfinite(f)) return R::Fail("geometry has a non-finite coordinate");

  float bmin[3] = {verts[0], verts[1], verts[2]}, bmax[3] = {verts[0], verts[1], verts[2]};
  for (std::size_t i = 0; i < verts.size(); i += 3)
    for (int k = 0; k < 3; ++k) {
      bmin[k] = std::min(bmin[k], verts[i + static_cast<std::size_t>(k)]);
      bmax[k] = std::max(bmax[k], verts[i + static_cast<std::size_t>(k)]);
    }
  bmax[1] += s.agentHeight;  // headroom above the highest surface

  const float cs = s.cellSize, ch = s.cellHeight;
  int gw = 0, gh = 0;
  rcCalcGridSize(bmin, bmax, cs, &gw, &gh);
  if (gw <= 0 || gh <= 0) return R::Fail("world bounds are empty");
  // The product is taken in 64 bits because two large ints could overflow, and it is checked
  // before the grid is allocated.
  if (static_cast<int64_t>(gw) * gh > s.maxGridCells)
    return R::Fail("world of " + std::to_string(gw) + "x" + std::to_string(gh) + " cells exceeds maxGridCells");
  if ((bmax[1] - bmin[1]) / ch >= static_cast<float>(RC_SPAN_MAX_HEIGHT))
    return R::Fail("world is too tall for the cell height");

  // Rounding goes against the agent: height and radius up, climb down. With ch 0.3, height 2
  // becomes 7 cells and climb 0.4 becomes 1; with cs 0.2, radius 0.5 becomes 3.
  const int walkableHeight = static_cast<int>(std::ceil(s.agentHeight / ch));
  const int walkableClimb = static_cast<int>(std::floor(s.agentClimb / ch));
  const int walkableRadius = static_cast<int>(std::ceil(s.agentRadius / cs));
  const int maxEdgeLen = static_cast<int>(s.maxEdgeLength / cs);
  const int minRegion = static_cast<int>(s.minRegionArea / (cs * cs));
  const int mergeRegion = 400;
  const int flagMergeThr = 1;

  BuildContext ctx(name);
  std::unique_ptr<rcHeightfield, HeightfieldDeleter> hf(rcAllocHeightfield());
  if (!hf || !rcCreateHeightfield(&ctx, *hf, gw, gh, bmin, bmax, cs, ch)) return R::Fail("out of memory (heightfield)");

  // Walkable = flat enough, either winding (closed shapes are filled below, so a downward face
  // never leaves a walkable ceiling). Area index i is Recast area i + 1; 0 is Recast's "none".
  const float walkableNy = std::cos(s.agentSlope * Mathf::Deg2Rad);
  const int nt = static_cast<int>(triAreas.size());
  std::vector<unsigned char> rcAreas(static_cast<std::size_t>(nt), RC_NULL_AREA);
  for (int t = 0; t < nt; ++t) {
    int area = triAreas[static_cast<std::size_t>(t)];
    // Blocking and out-of-range areas keep RC_NULL_AREA but are still rasterised, so they act as
    // obstacles.
    if (area < 0 || area >= kNavAreaCount || area == kNavAreaNotWalkable) continue;
    const float* a = &verts[static_cast<std::size_t>(tris[static_cast<std::size_t>(t * 3)]) * 3];
    const float* b = &verts[static_cast<std::size_t>(tris[static_cast<std::size_t>(t * 3 + 1)]) * 3];
    const float* c = &verts[static_cast<std::size_t>(tris[static_cast<std::size_t>(t * 3 + 2)]) * 3];
    Vector3 e0{b[0] - a[0], b[1] - a[1], b[2] - a[2]}, e1{c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    Vector3 nrm = Vector3::Cross(e0, e1);
    float len = nrm.magnitude();
    if (len <= 1e-12f) continue;
    if (std::fabs(nrm.y) / len >= walkableNy) rcAreas[static_cast<std::size_t>(t)] = static_cast<unsigned char>(area + 1);
  }
  if (!rcRasterizeTriangles(&ctx, verts.data(), static_cast<int>(verts.size() / 3), tris.data(), rcAreas.data(), nt,
                            *hf, flagMergeThr))
    return R::Fail("rasterising failed");
  // Filling comes before the filters because they judge headroom and drops from the finished
  // spans.
  for (auto [first, end] : solidRanges) FillSolid(&ctx, *hf, verts, first, end, tris, flagMergeThr);

  // Obstacles within climb of a walkable span below become walkable first. Then spans beside a
  // drop deeper than climb, and spans with too little headroom, lose their area.
  rcFilterLowHangingWalkableObstacles(&ctx, walkableClimb, *hf);
  rcFilterLedgeSpans(&ctx, walkableHeight, walkableClimb, *hf);
  rcFilterWalkableLowHeightSpans(&ctx, walkableHeight, *hf);

  std::unique_ptr<rcCompactHeightfield, CompactDeleter> chf(rcAllocCompactHeightfield());
  if (!chf || !rcBuildCompactHeightfield(&ctx, walkableHeight, walkableClimb, *hf, *chf))
    return R::Fail("compact heightfield failed");
  // Later steps read the compact form, so freeing the spans here lowers peak memory.
  hf.reset();
  // "Not Walkable" geometry blocks whatever stands on it, even where Recast's filters would have
  // let a low slab be stepped onto.
  for (auto [first, end] : blockedRanges) {
    std::vector<float> hull = HullXZ(verts, tris, first, end);
    if (hull.empty()) continue;
    float ylo = 1e30f, yhi = -1e30f;
    for (int t = first; t < end; ++t)
      for (int k2 = 0; k2 < 3; ++k2) {
        float y = verts[static_cast<std::size_t>(tris[static_cast<std::size_t>(t * 3 + k2)]) * 3 + 1];
        ylo = std::min(ylo, y);
        yhi = std::max(yhi, y);
      }
    // Rasterised surfaces snap to whole cells, so the marked slab reaches one cell below and two
    // above the geometry. Marking before erosion also keeps the agent's radius clear around the
    // blocker.
    rcMarkConvexPolyArea(&ctx, hull.data(), static_cast<int>(hull.size() / 3), ylo - ch, yhi + 2.0f * ch, RC_NULL_AREA,
                         *chf);
  }
  // Pulls the walkable area back from walls and edges by the agent's radius, so the mesh describes
  // where its centre may go.
  if (!rcErodeWalkableArea(&ctx, walkableRadius, *chf)) return R::Fail("erosion failed");
  // rcBuildRegions grows its regions from this distance field. Its border size is 0 as the bake is
  // a single tile.
  if (!rcBuildDistanceField(&ctx, *chf)) return R::Fail("distance field failed");
  if (!rcBuildRegions(&ctx, *chf, 0, minRegion, mergeRegion)) return R::Fail("regions failed");

  std::unique_ptr<rcContourSet, ContourDeleter> cset(rcAllocContourSet());
  if (!cset || !rcBuildContours(&ctx, *chf, s.maxSimplificationError, maxEdgeLen, *cset))
    return R::Fail("contours failed");
  std::unique_ptr<rcPolyMesh, PolyMeshDeleter> pmesh(rcAllocPolyMesh());
  if (!pmesh || !rcBuildPolyMesh(&ctx, *cset, 6, *pmesh)) return R::Fail("polygon mesh failed");
  std::unique_ptr<rcPolyMeshDetail, DetailDeleter> dmesh(rcAllocPolyMeshDetail());
  // Both detail settings are in cells while Recast expects world units: 6 cells at cs 0.2 is 1.2.
  // A distance of zero turns interior sampling off.
  float sampleDist = s.detailSampleDistance < 0.9f ? 0.0f : cs * s.detailSampleDistance;
  if (!dmesh || !rcBuildPolyMeshDetail(&ctx, *pmesh, *chf, sampleDist, ch * s.detailSampleMaxError, *dmesh))
    return R::Fail("detail mesh failed");

  if (pmesh->npolys <= 0) return R::Fail("no walkable surface");
  // Polygon vertex indices are 16-bit and 0xffff marks an unused slot, so it cannot be a real
  // index.
  if (pmesh->nverts >= 0xffff) return R::Fail("too many vertices for one tile");

  auto data = std::make_shared<NavMeshData>();
  data->name_ = std::move(name);
  data->settings_ = s;
  Bounds b;
  // The agent headroom added to bmax is taken off again, leaving the bounds of the geometry.
  b.SetMinMax({bmin[0], bmin[1], bmin[2]}, {bmax[0], bmax[1] - s.agentHeight, bmax[2]});
  data->sourceBounds_ = b;
  data->polyCount_ = pmesh->npolys;
  Baked& k = data->baked_;
  k.nvp = pmesh->nvp;
  k.cs = cs;
  k.ch = ch;
  for (int i = 0; i < 3; ++i) {
    k.bmin[i] = pmesh->bmin[i];
    k.bmax[i] = pmesh->bmax[i];
  }
  k.verts.assign(pmesh->verts, pmesh->verts + pmesh->nverts * 3);
  // A polygon is nvp vertex indices followed by nvp neighbour entries, 12 values for nvp 6.
  k.polys.assign(pmesh->polys, pmesh->polys + pmesh->npolys * 2 * pmesh->nvp);
  k.areas.resize(static_cast<std::size_t>(pmesh->npolys));
  k.flags.resize(static_cast<std::size_t>(pmesh->npolys));
  for (int i = 0; i < pmesh->npolys; ++i) {
    // Undoes the + 1 shift made before rasterising: Recast area 3 becomes area 2, with flag 1 << 2
    // = 4.
    int area = std::clamp(static_cast<int>(pmesh->areas[i]) - 1, 0, kNavAreaCount - 1);
    k.areas[static_cast<std::size_t>(i)] = static_cast<unsigned char>(area);
    k.flags[static_cast<std::size_t>(i)] = static_cast<unsigned short>(1u << area);
  }
  k.detailMeshes.assign(dmesh->meshes, dmesh->meshes + dmesh->nmeshes * 4);
  k.detailVerts.assign(dmesh->verts, dmesh->verts + dmesh->nverts * 3);
  k.detailTris.assign(dmesh->tris, dmesh->tris + dmesh->ntris * 4);
  return R::Ok(std::move(data));
}

}  // namespace engine
