#pragma once
// Box, sphere and capsule colliders. Sizes are in the object's local space: the object's scale
// stretches a box on each axis; a sphere takes the largest axis scale; a capsule's radius takes
// the larger scale across its direction and its height the scale along it.
#include "engine/physics/collider.h"

namespace engine {

class BoxCollider : public Collider {
 public:
  Vector3 center() const { return center_; }
  void center(Vector3 value);
  Vector3 size() const { return size_; }
  void size(Vector3 value);

  void VisitFields(FieldVisitor& v) override;
  physics_detail::ShapeDesc Describe() const override;

 private:
  Vector3 center_;
  Vector3 size_{1.0f, 1.0f, 1.0f};
};

class SphereCollider : public Collider {
 public:
  Vector3 center() const { return center_; }
  void center(Vector3 value);
  float radius() const { return radius_; }
  void radius(float value);

  void VisitFields(FieldVisitor& v) override;
  physics_detail::ShapeDesc Describe() const override;

 private:
  Vector3 center_;
  float radius_ = 0.5f;
};

class CapsuleCollider : public Collider {
 public:
  Vector3 center() const { return center_; }
  void center(Vector3 value);
  float radius() const { return radius_; }
  void radius(float value);
  // End to end, caps included; below 2 * radius the capsule is a sphere.
  float height() const { return height_; }
  void height(float value);
  // Axis of the capsule: 0 x, 1 y, 2 z.
  int direction() const { return direction_; }
  void direction(int value);

  void VisitFields(FieldVisitor& v) override;
  physics_detail::ShapeDesc Describe() const override;

 private:
  Vector3 center_;
  float radius_ = 0.5f;
  float height_ = 2.0f;
  int direction_ = 1;
};

}  // namespace engine
