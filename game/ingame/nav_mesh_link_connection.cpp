/*
 * Carries the two ends of an off-mesh link along with two points. Awake stores the ends' positions
 * in this object's frame, Start turns them into offsets from the points, and LateUpdate puts the
 * ends back at those offsets. The same two fields hold first the position and then the offset, so
 * Awake must run before Start.
 */
#include "game/ingame/nav_mesh_link_connection.h"

#include "engine/core/component_registry.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/nav/off_mesh_link.h"
#include "engine/time/time.h"

ENGINE_REGISTER_COMPONENT(NavMeshLinkConnection, "NavMeshLinkConnection");

using engine::Vector3;

// The link's ends are its two end transforms, read in this object's frame.
void NavMeshLinkConnection::Awake() {
  link = GetComponent<engine::OffMeshLink>();
  if (!link) return;
  if (link->startTransform) defStartPoint = LocalOf(link->startTransform.get());
  if (link->endTransform) defEndPoint = LocalOf(link->endTransform.get());
}

void NavMeshLinkConnection::Start() {
  // An end at (5, 0, 0) with its point at (4, 0, 0) leaves (1, 0, 0); when the point rises to (4,
  // 2, 0), the end is placed at (5, 2, 0). Without a point the field stays a plain local position,
  // and the end follows this object.
  if (startPoint) defStartPoint = defStartPoint - LocalOf(startPoint.get());
  if (endPoint) defEndPoint = defEndPoint - LocalOf(endPoint.get());
}

Vector3 NavMeshLinkConnection::LocalOf(const engine::Transform* point) const {
  return transform()->InverseTransformPoint(point->position());
}

void NavMeshLinkConnection::LateUpdate() {
  timer += engine::Time::deltaTime();
  if (timer < updateTiming) return;
  // Restarts from zero instead of carrying the excess over, so one long frame causes one update,
  // not several.
  timer = 0.0f;
  engine::OffMeshLink* l = link.get();
  if (!l) return;
  auto place = [this](engine::Transform* end, Vector3 offset, const engine::Ref<engine::Transform>& point) {
    if (!end) return;
    const Vector3 local = offset + (point ? LocalOf(point.get()) : Vector3());
    end->position(transform()->TransformPoint(local));
  };
  place(l->startTransform.get(), defStartPoint, startPoint);
  place(l->endTransform.get(), defEndPoint, endPoint);
  // Comes after both ends are placed, so the link is not refreshed with one end still at its old
  // position.
  l->UpdatePositions();
}

void NavMeshLinkConnection::VisitFields(engine::FieldVisitor& v) {
  engine::Behaviour::VisitFields(v);
  v("startPoint", startPoint)("endPoint", endPoint)("updateTiming", updateTiming);
}
