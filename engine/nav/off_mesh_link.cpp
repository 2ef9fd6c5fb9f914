/*
 * Keeps one link in the navigation mesh in step with two scene transforms. Enabling the component,
 * changing its activated flag, calling UpdatePositions or movement seen in Update all lead to
 * Relink, which drops the current link and adds a fresh one when the conditions hold. The end
 * points used are remembered so that Update can tell when a transform has moved.
 */
#include "engine/nav/off_mesh_link.h"

#include "engine/core/component_registry.h"
#include "engine/core/fields.h"
#include "engine/nav/nav_world.h"

ENGINE_REGISTER_COMPONENT(engine::OffMeshLink, "OffMeshLink");

namespace engine {

void OffMeshLink::VisitFields(FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("startTransform", startTransform)("endTransform", endTransform)("biDirectional", biDirectional)("area", area)(
      "costOverride", costOverride)("autoUpdatePositions", autoUpdatePositions)("width", width)("activated",
                                                                                                 activated_);
}

void OffMeshLink::activated(bool value) {
  if (activated_ == value) return;
  activated_ = value;
  Relink();
}

void OffMeshLink::UpdatePositions() { Relink(); }

void OffMeshLink::OnEnable() { Relink(); }

void OffMeshLink::OnDisable() { instance_.Remove(); }

void OffMeshLink::Update() {
  if (!autoUpdatePositions || !instance_.valid()) return;
  Transform* s = startTransform.get();
  Transform* e = endTransform.get();
  if (!s || !e) {
    instance_.Remove();
    return;
  }
  // The distances are squared, so 1e-4 means an end must move more than 0.01 units before the link
  // is remade.
  if (Vector3::SqrDistance(s->position(), linkedStart_) > 1e-4f || Vector3::SqrDistance(e->position(), linkedEnd_) > 1e-4f)
    Relink();
}

void OffMeshLink::Relink() {
  // Removing first means that the early returns below leave no stale link behind.
  instance_.Remove();
  if (!isActiveAndEnabled() || !activated_) return;
  Transform* s = startTransform.get();
  Transform* e = endTransform.get();
  if (!s || !e) return;
  NavMeshLinkData d;
  linkedStart_ = d.startPosition = s->position();
  linkedEnd_ = d.endPosition = e->position();
  d.bidirectional = biDirectional;
  d.area = area;
  d.width = width;
  instance_ = NavMesh::AddLink(d);
  nav_detail::SetLinkOwner(instance_.id(), this);
}

}  // namespace engine
