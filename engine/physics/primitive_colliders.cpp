/*
 * Holds the shape settings of three colliders and turns them into a ShapeDesc on request. Setters
 * refuse bad input, store the value and then call ShapeChanged, so a Describe made after that
 * reads the new shape. VisitFields runs the base class first and then exposes the same private
 * fields by name.
 */
#include "engine/physics/primitive_colliders.h"

#include <cmath>

#include "engine/core/component_registry.h"
#include "engine/core/fields.h"
#include "engine/core/log.h"

ENGINE_REGISTER_COMPONENT(engine::BoxCollider, "BoxCollider");
ENGINE_REGISTER_COMPONENT(engine::SphereCollider, "SphereCollider");
ENGINE_REGISTER_COMPONENT(engine::CapsuleCollider, "CapsuleCollider");

namespace engine {

using physics_detail::ShapeDesc;
using physics_detail::ShapeKind;

namespace {
bool Finite(Vector3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
}  // namespace

// ---- box ----
void BoxCollider::center(Vector3 value) {
  // A NaN or infinite component rejects the whole vector: the old centre stays and ShapeChanged
  // isn't called.
  if (!Finite(value)) return;
  center_ = value;
  ShapeChanged();
}
void BoxCollider::size(Vector3 value) {
  if (!Finite(value)) return;
  size_ = value;
  ShapeChanged();
}
void BoxCollider::VisitFields(FieldVisitor& v) {
  Collider::VisitFields(v);
  v("center", center_)("size", size_);
}
// Sets just the members a box uses; the rest keep the defaults of ShapeDesc.
ShapeDesc BoxCollider::Describe() const {
  ShapeDesc d;
  d.kind = ShapeKind::Box;
  d.center = center_;
  d.size = size_;
  return d;
}

// ---- sphere ----
void SphereCollider::center(Vector3 value) {
  if (!Finite(value)) return;
  center_ = value;
  ShapeChanged();
}
void SphereCollider::radius(float value) {
  if (!std::isfinite(value)) return;
  // The sign is dropped, so -0.5 is stored as 0.5.
  radius_ = std::fabs(value);
  ShapeChanged();
}
void SphereCollider::VisitFields(FieldVisitor& v) {
  Collider::VisitFields(v);
  v("center", center_)("radius", radius_);
}
ShapeDesc SphereCollider::Describe() const {
  ShapeDesc d;
  d.kind = ShapeKind::Sphere;
  d.center = center_;
  d.radius = radius_;
  return d;
}

// ---- capsule ----
void CapsuleCollider::center(Vector3 value) {
  if (!Finite(value)) return;
  center_ = value;
  ShapeChanged();
}
void CapsuleCollider::radius(float value) {
  if (!std::isfinite(value)) return;
  radius_ = std::fabs(value);
  ShapeChanged();
}
void CapsuleCollider::height(float value) {
  if (!std::isfinite(value)) return;
  height_ = std::fabs(value);
  ShapeChanged();
}
void CapsuleCollider::direction(int value) {
  // Out-of-range axes are logged, whereas non-finite sizes are dropped silently.
  if (value < 0 || value > 2) {
    Log::Error("CapsuleCollider.direction > must be 0 (x), 1 (y) or 2 (z)");
    return;
  }
  direction_ = value;
  ShapeChanged();
}
void CapsuleCollider::VisitFields(FieldVisitor& v) {
  Collider::VisitFields(v);
  // The visitor works on a copy, so an invalid axis read from data is reported without replacing
  // direction_.
  int dir = direction_;
  v("center", center_)("radius", radius_)("height", height_)("direction", dir);
  if (v.reading()) {
    if (dir < 0 || dir > 2) v.Error("field 'direction': must be 0 (x), 1 (y) or 2 (z)");
    else direction_ = dir;
  }
}
ShapeDesc CapsuleCollider::Describe() const {
  ShapeDesc d;
  d.kind = ShapeKind::Capsule;
  d.center = center_;
  d.radius = radius_;
  d.height = height_;
  d.direction = direction_;
  return d;
}

}  // namespace engine
