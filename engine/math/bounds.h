#pragma once
// Bounds: an axis-aligned box kept as centre and extents (half size). Used for renderer and
// collider extents, camera framing and area checks. Containment and intersection include the faces.
#include "engine/math/vector3.h"

namespace engine {

class Bounds {
 public:
  constexpr Bounds() = default;
  Bounds(Vector3 center, Vector3 size) : center_(center), extents_(size * 0.5f) {}

  Vector3 center() const { return center_; }
  void center(Vector3 c) { center_ = c; }
  Vector3 extents() const { return extents_; }
  void extents(Vector3 e) { extents_ = e; }
  Vector3 size() const { return extents_ * 2.0f; }
  void size(Vector3 s) { extents_ = s * 0.5f; }
  Vector3 min() const { return center_ - extents_; }
  void min(Vector3 v) { SetMinMax(v, max()); }
  Vector3 max() const { return center_ + extents_; }
  void max(Vector3 v) { SetMinMax(min(), v); }

  void SetMinMax(Vector3 mn, Vector3 mx) {
    extents_ = (mx - mn) * 0.5f;
    center_ = mn + extents_;
  }
  // Grows to include the point or the other box.
  void Encapsulate(Vector3 point) { SetMinMax(Vector3::Min(min(), point), Vector3::Max(max(), point)); }
  void Encapsulate(const Bounds& b) {
    Encapsulate(b.center_ - b.extents_);
    Encapsulate(b.center_ + b.extents_);
  }
  // Grows the size by `amount` along every axis (extents by half of it).
  void Expand(float amount) { extents_ += Vector3{amount, amount, amount} * 0.5f; }
  void Expand(Vector3 amount) { extents_ += amount * 0.5f; }

  bool Contains(Vector3 p) const {
    Vector3 mn = min(), mx = max();
    return p.x >= mn.x && p.x <= mx.x && p.y >= mn.y && p.y <= mx.y && p.z >= mn.z && p.z <= mx.z;
  }
  bool Intersects(const Bounds& b) const {
    Vector3 mn = min(), mx = max(), bmn = b.min(), bmx = b.max();
    return mn.x <= bmx.x && mx.x >= bmn.x && mn.y <= bmx.y && mx.y >= bmn.y && mn.z <= bmx.z && mx.z >= bmn.z;
  }
  // The point of the box nearest to p (p itself when inside).
  Vector3 ClosestPoint(Vector3 p) const {
    Vector3 mn = min(), mx = max();
    return {Mathf::Clamp(p.x, mn.x, mx.x), Mathf::Clamp(p.y, mn.y, mx.y), Mathf::Clamp(p.z, mn.z, mx.z)};
  }
  // Squared distance from p to the box; 0 inside.
  float SqrDistance(Vector3 p) const { return (ClosestPoint(p) - p).sqrMagnitude(); }
  // Slab test of a ray; on a hit, distance is where it enters (0 when the origin is inside).
  bool IntersectRay(Vector3 origin, Vector3 direction, float& distance) const;

  friend bool operator==(const Bounds& a, const Bounds& b) { return a.center_ == b.center_ && a.extents_ == b.extents_; }
  friend bool operator!=(const Bounds& a, const Bounds& b) { return !(a == b); }

 private:
  Vector3 center_;
  Vector3 extents_;
};

}  // namespace engine
