#pragma once
// Collider: the base of every collider component. A collider belongs to the nearest enabled
// Rigidbody on its object or a parent (attachedRigidbody) and moves with it; without one it is
// static and follows its transform (moves are picked up before each physics step). Disabling
// it, deactivating its object or destroying it takes it out of the world at once; pairs it was
// in end silently (no exit calls for a collider that is gone).
#include <memory>

#include "engine/core/behaviour.h"
#include "engine/math/bounds.h"
#include "engine/physics/physic_material.h"
#include "engine/physics/physics_world.h"
#include "engine/physics/collision.h"
#include "engine/physics/raycast_hit.h"

namespace engine {

class PhysicsSystem;
class Rigidbody;

class Collider : public Behaviour {
 public:
  ~Collider() override;

  bool isTrigger() const { return isTrigger_; }
  void isTrigger(bool value);

  // The shared material (none: the default material).
  std::shared_ptr<PhysicMaterial> sharedMaterial() const { return material_; }
  void sharedMaterial(std::shared_ptr<PhysicMaterial> material);
  // This collider's own material: the first call copies the shared one, so edits made through
  // it change this collider only.
  PhysicMaterial* material();
  void material(std::shared_ptr<PhysicMaterial> m);

  Rigidbody* attachedRigidbody() const;
  // World-space box around the collider.
  Bounds bounds() const;
  // Nearest point of the collider to `position` (the point itself when inside); for a
  // non-convex mesh the nearest surface point.
  Vector3 ClosestPoint(Vector3 position) const;
  Vector3 ClosestPointOnBounds(Vector3 position) const { return bounds().ClosestPoint(position); }
  // Casts against this collider alone.
  bool Raycast(const Ray& ray, RaycastHit& hitInfo, float maxDistance) const;

  void VisitFields(FieldVisitor& v) override;
  void OnEnable() override;
  void OnDisable() override;
  void OnDestroy() override;

  // Engine internals.
  physics_detail::ColliderProxy* proxy() const { return proxy_; }
  virtual physics_detail::ShapeDesc Describe() const = 0;

 protected:
  Collider() = default;
  // Call after changing a shape value: the geometry is rebuilt at once when in the world.
  void ShapeChanged();

 private:
  friend class PhysicsSystem;
  void Release();

  bool isTrigger_ = false;
  std::shared_ptr<PhysicMaterial> material_;
  bool ownMaterial_ = false;

  PhysicsSystem* system_ = nullptr;
  physics_detail::ColliderProxy* proxy_ = nullptr;
  // Sync cache: the attachment holds while the parent chain and the set of bodies are unchanged.
  Rigidbody* body_ = nullptr;
  uint64_t bodyEpoch_ = 0;
  std::vector<const Transform*> chain_;
  Vector3 builtScale_{1.0f, 1.0f, 1.0f};
  bool built_ = false;
  uint64_t syncedPoses_ = 0;  // detail::g_poseChanges at the last full sync (0: none yet)
};

}  // namespace engine
