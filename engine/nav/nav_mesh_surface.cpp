/*
 * Turns a scene's static colliders into bake sources, bakes them and keeps the resulting mesh
 * loaded while the surface is enabled. The first enable runs BuildNavMesh, which collects sources,
 * calls NavMeshData::Build and stores the result in data_ and its loaded handle in instance_.
 * Disabling drops the handle but keeps the data, so a later enable loads it again without baking.
 */
#include "engine/nav/nav_mesh_surface.h"

#include <algorithm>
#include <cmath>

#include "engine/core/component_registry.h"
#include "engine/core/log.h"
#include "engine/core/scene.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/nav/nav_mesh_modifier.h"
#include "engine/physics/collider.h"

ENGINE_REGISTER_COMPONENT(engine::NavMeshSurface, "NavMeshSurface");

namespace engine {

namespace {

// Active once its scene is live: the surface bakes while its scene is still being activated
// root by root, so later objects are not active yet but will be.
bool WouldBeActive(const SceneObject* o) {
  // The walk starts at the object itself, and one inactive ancestor is enough to exclude it.
  for (const Transform* t = o->transform(); t; t = t->parent())
    if (!t->gameObject()->activeSelf()) return false;
  return true;
}

// Climbs from the object to the root. Disabled modifiers, and ancestors' modifiers with
// applyToChildren off, are passed over and the search goes on above them. The first match wins
// even if it changes nothing, hiding those further up.
const NavMeshModifier* ModifierFor(const SceneObject* o) {
  for (const Transform* t = o->transform(); t; t = t->parent()) {
    const NavMeshModifier* m = t->gameObject()->GetComponent<NavMeshModifier>();
    if (m && m->enabled() && (t == o->transform() || m->applyToChildren)) return m;
  }
  return nullptr;
}

// Mirrored objects have negative scales; absolute values keep the radii positive.
float MaxAbs(float a, float b) { return std::max(std::fabs(a), std::fabs(b)); }

// A collider's shape as bake geometry in world space.
bool SourceOf(const Collider& c, NavMeshBuildSource& out) {
  physics_detail::ShapeDesc d = c.Describe();
  const Transform* t = c.transform();
  Vector3 s = t->lossyScale();
  Quaternion rot = t->rotation();
  using Shape = NavMeshBuildSource::Shape;
  switch (d.kind) {
    case physics_detail::ShapeKind::Box:
      out.shape = Shape::Box;
      // The matrix carries rotation and scale, so the size stays unscaled. The centre offset is
      // applied first, in local space.
      out.transform = t->localToWorldMatrix() * Matrix4x4::Translate(d.center);
      out.size = d.size;
      return true;
    case physics_detail::ShapeKind::Sphere: {
      out.shape = Shape::Sphere;
      // A sphere stays round under uneven scale by taking the largest axis: radius 0.5 with scale
      // (1, -3, 2) gives 1.5. The scale is now in the size, so the matrix below uses a scale of
      // one.
      float r = d.radius * std::max(MaxAbs(s.x, s.y), std::fabs(s.z));
      out.transform = Matrix4x4::TRS(t->TransformPoint(d.center), rot, Vector3::one());
      out.size = {2.0f * r, 2.0f * r, 2.0f * r};
      return true;
    }
    case physics_detail::ShapeKind::Capsule: {
      out.shape = Shape::Capsule;
      // Local y is the capsule axis; turn it onto the collider's chosen axis.
      Quaternion axis = Quaternion::identity();
      float axisScale = std::fabs(s.y), radial = MaxAbs(s.x, s.z);
      if (d.direction == 0) {
        // A capsule looks the same from both ends, so the sign of the quarter turn does not
        // matter.
        axis = Quaternion::Euler(0.0f, 0.0f, 90.0f);
        axisScale = std::fabs(s.x);
        radial = MaxAbs(s.y, s.z);
      } else if (d.direction == 2) {
        axis = Quaternion::Euler(90.0f, 0.0f, 0.0f);
        axisScale = std::fabs(s.z);
        radial = MaxAbs(s.x, s.y);
      }
      float r = d.radius * radial;
      // The height cannot fall below the two caps. Radius 0.5 and height 2 along y with scale (1,
      // 3, 2) give r = 1 and h = 6; a height under 2r gives a sphere.
      float h = std::max(d.height * axisScale, 2.0f * r);
      out.transform = Matrix4x4::TRS(t->TransformPoint(d.center), rot * axis, Vector3::one());
      out.size = {2.0f * r, h, 2.0f * r};
      return true;
    }
    case physics_detail::ShapeKind::Mesh:
      if (!d.mesh || d.mesh->triangles.empty()) return false;
      out.shape = Shape::Mesh;
      out.transform = t->localToWorldMatrix();
      out.vertices = d.mesh->vertices;
      out.indices = d.mesh->triangles;
      // Filling suits convex meshes; a concave one, such as a room, would lose its walkable
      // inside.
      out.solid = d.convex;
      return true;
  }
  return false;
}

}  // namespace

void NavMeshSurface::VisitFields(FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("collectObjects", collectObjects)("layerMask", layerMask)("defaultArea", defaultArea)("agentRadius", agentRadius)(
      "agentHeight", agentHeight)("agentClimb", agentClimb)("agentSlope", agentSlope)("cellSize", cellSize)(
      "minRegionArea", minRegionArea)("buildOnLoad", buildOnLoad);
}

// Settings the surface has no field for, such as cellHeight and maxEdgeLength, keep their
// defaults.
NavMeshBuildSettings NavMeshSurface::buildSettings() const {
  NavMeshBuildSettings s;
  s.agentRadius = agentRadius;
  s.agentHeight = agentHeight;
  s.agentClimb = agentClimb;
  s.agentSlope = agentSlope;
  s.cellSize = cellSize;
  s.minRegionArea = minRegionArea;
  return s;
}

std::vector<NavMeshBuildSource> NavMeshSurface::CollectSources() const {
  std::vector<Collider*> colliders;
  if (collectObjects == CollectObjects::Children) {
    colliders = gameObject()->GetComponentsInChildren<Collider>(true);
  } else {
    for (SceneObject* root : gameObject()->scene().GetRootGameObjects()) {
      auto part = root->GetComponentsInChildren<Collider>(true);
      colliders.insert(colliders.end(), part.begin(), part.end());
    }
  }
  std::vector<NavMeshBuildSource> out;
  for (Collider* c : colliders) {
    const SceneObject* o = c->gameObject();
    if (!c->enabled() || c->isTrigger() || !WouldBeActive(o) || c->attachedRigidbody()) continue;
    // The range check comes first because shifting by a negative count or by 32 is undefined.
    // Layer 3 with mask 8 gives 8 >> 3 = 1 and is kept; mask -1 accepts all 32 layers.
    if (o->layer() < 0 || o->layer() > 31 || ((static_cast<unsigned>(layerMask) >> o->layer()) & 1u) == 0) continue;
    int area = defaultArea;
    if (const NavMeshModifier* m = ModifierFor(o)) {
      if (m->ignoreFromBuild) continue;
      if (m->overrideArea) area = m->area;
    }
    NavMeshBuildSource src;
    if (!SourceOf(*c, src)) continue;
    src.area = area;
    out.push_back(std::move(src));
  }
  // Sources added in code skip the filters above and keep their own area.
  out.insert(out.end(), extraSources_.begin(), extraSources_.end());
  return out;
}

bool NavMeshSurface::BuildNavMesh() {
  // Set before baking, so a failed bake is not repeated on the next enable.
  builtOnce_ = true;
  auto sources = CollectSources();
  auto built = NavMeshData::Build(sources, buildSettings(), gameObject()->scene().name() + "/" + gameObject()->name());
  if (!built.ok()) {
    Log::Error("NavMeshSurface.BuildNavMesh > " + gameObject()->name() + ": " + built.error());
    return false;
  }
  // A failed bake returns earlier and leaves the old mesh loaded. Here the old instance goes
  // before the new one is added, and a disabled surface only stores the data for OnEnable to load.
  data_ = built.value();
  instance_.Remove();
  if (isActiveAndEnabled()) instance_ = NavMesh::AddNavMeshData(data_);
  return true;
}

void NavMeshSurface::OnEnable() {
  if (!builtOnce_ && buildOnLoad) {
    BuildNavMesh();
    return;
  }
  // The validity check avoids adding the same data twice.
  if (data_ && !instance_.valid()) instance_ = NavMesh::AddNavMeshData(data_);
}

void NavMeshSurface::OnDisable() { instance_.Remove(); }

}  // namespace engine
