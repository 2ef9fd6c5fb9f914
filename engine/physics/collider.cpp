/*
 * Ties a collider component to its proxy in the physics world. Enabling creates or reuses the
 * proxy, registers the collider and syncs it; disabling takes the proxy out of the world but keeps
 * it for the next enable, and Release destroys it. Spatial queries use the transform's current
 * pose. Outside OnEnable, calls into the stored system come after an Alive check, so a collider
 * may outlive it.
 */
#include "engine/physics/collider.h"

#include "engine/core/component_registry.h"
#include "engine/core/fields.h"
#include "engine/core/scene_object.h"
#include "engine/core/transform.h"
#include "engine/physics/physics_system.h"
#include "engine/physics/rigidbody.h"

namespace engine {

Collider::~Collider() { Release(); }

void Collider::Release() {
  if (proxy_ && PhysicsSystem::Alive(system_)) {
    system_->Unregister(this);
    system_->world().DestroyCollider(proxy_);
  }
  // Cleared even when the system is gone, so the destructor's call after OnDestroy finds nothing
  // left to do.
  proxy_ = nullptr;
  system_ = nullptr;
}

void Collider::VisitFields(FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("isTrigger", isTrigger_)("material", material_);
  if (v.reading()) ownMaterial_ = false;
}

void Collider::OnEnable() {
  system_ = PhysicsSystem::Get();
  if (!system_) return;
  if (!proxy_) proxy_ = system_->world().CreateCollider(this);
  proxy_->sceneObject = gameObject();
  proxy_->material = material_;
  system_->world().SetTrigger(proxy_, isTrigger_);
  // Resets the sync cache, so SyncCollider below does not rely on a shape, body or pose from
  // before the collider was disabled.
  built_ = false;
  bodyEpoch_ = 0;
  syncedPoses_ = 0;
  system_->Register(this);
  system_->SyncCollider(this);
}

void Collider::OnDisable() {
  if (!proxy_ || !PhysicsSystem::Alive(system_)) return;
  system_->Unregister(this);
  system_->world().Remove(proxy_);
}

void Collider::OnDestroy() { Release(); }

void Collider::isTrigger(bool value) {
  isTrigger_ = value;
  if (proxy_ && PhysicsSystem::Alive(system_)) system_->world().SetTrigger(proxy_, value);
}

void Collider::sharedMaterial(std::shared_ptr<PhysicMaterial> m) {
  material_ = std::move(m);
  ownMaterial_ = false;
  if (proxy_) proxy_->material = material_;
}

PhysicMaterial* Collider::material() {
  if (!ownMaterial_) {
    auto copy = std::make_shared<PhysicMaterial>(material_ ? *material_ : PhysicMaterial::Default());
    copy->name(copy->name() + " (Instance)");
    material_ = std::move(copy);
    ownMaterial_ = true;
    if (proxy_) proxy_->material = material_;
  }
  return material_.get();
}

void Collider::material(std::shared_ptr<PhysicMaterial> m) {
  sharedMaterial(std::move(m));
  // Must follow sharedMaterial, which clears the flag; material() then hands out this very object
  // instead of a copy.
  ownMaterial_ = true;
}

// In the world the proxy's body answers, and none means static. Otherwise the search climbs from
// the collider's own object and passes over disabled bodies: with a disabled body on the parent
// and an enabled one on the grandparent, the grandparent's is returned.
Rigidbody* Collider::attachedRigidbody() const {
  if (proxy_ && proxy_->inWorld) return proxy_->body ? proxy_->body->owner : nullptr;
  for (const Transform* up = transform(); up; up = up->parent()) {
    Rigidbody* rb = up->gameObject()->GetComponent<Rigidbody>();
    if (rb && rb->enabled()) return rb;
  }
  return nullptr;
}

Bounds Collider::bounds() const {
  physics_detail::Pose pose = PhysicsSystem::WorldPose(transform());
  if (!proxy_ || !PhysicsSystem::Alive(system_)) return Bounds(pose.position, Vector3::zero());
  return system_->world().ColliderBoundsAt(proxy_, pose);
}

Vector3 Collider::ClosestPoint(Vector3 position) const {
  if (!proxy_ || !PhysicsSystem::Alive(system_)) return position;
  return system_->world().ClosestPoint(proxy_, PhysicsSystem::WorldPose(transform()), position);
}

bool Collider::Raycast(const Ray& ray, RaycastHit& hitInfo, float maxDistance) const {
  if (!proxy_ || !PhysicsSystem::Alive(system_) || !proxy_->inWorld) return false;
  physics_detail::HitRecord h;
  if (!system_->world().RaycastOne(proxy_, PhysicsSystem::WorldPose(transform()), ray.origin, ray.direction, maxDistance, h))
    return false;
  hitInfo = RaycastHit{};
  hitInfo.point = h.point;
  hitInfo.normal = h.normal;
  hitInfo.distance = h.distance;
  hitInfo.triangleIndex = h.triangleIndex;
  hitInfo.collider_ = const_cast<Collider*>(this);
  return true;
}

void Collider::ShapeChanged() {
  // Rebuilds with the scale of the last build; before a first build there is no geometry to
  // replace.
  if (proxy_ && built_ && PhysicsSystem::Alive(system_)) system_->world().SetShape(proxy_, Describe(), builtScale_);
}

}  // namespace engine
