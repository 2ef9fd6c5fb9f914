/*
 * Narrows one entry/exit interval of the ray across the box's three axes.
 */
#include "engine/math/bounds.h"

#include <utility>

namespace engine {

bool Bounds::IntersectRay(Vector3 origin, Vector3 direction, float& distance) const {
  Vector3 mn = min(), mx = max();
  float tmin = 0.0f;
  float tmax = Mathf::Infinity;
  for (int axis = 0; axis < 3; ++axis) {
    float o = origin[axis], d = direction[axis];
    // Parallel to these faces: dividing would blow up, so only the origin's position counts.
    if (std::fabs(d) < 1e-12f) {
      if (o < mn[axis] || o > mx[axis]) return false;
      continue;
    }
    float t1 = (mn[axis] - o) / d;
    float t2 = (mx[axis] - o) / d;
    if (t1 > t2) std::swap(t1, t2);
    tmin = Mathf::Max(tmin, t1);
    tmax = Mathf::Min(tmax, t2);
    if (tmin > tmax) return false;
  }
  // tmin counts multiples of direction, so its length converts to distance.
  distance = tmin * direction.magnitude();
  return true;
}

}  // namespace engine
