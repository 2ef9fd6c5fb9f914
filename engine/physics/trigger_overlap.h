#pragma once
// Closed-form tests on primitive volumes. Whether two volumes overlap, for trigger pairs: a
// trigger only needs to know that it touches, so the world answers its pairs with these tests
// instead of building contact points. Where a moving sphere first touches a volume, for sphere
// sweeps. The answers follow the contact geometry of the solid pairs: boxes are sharp
// against boxes, and rounded by their margin against spheres and capsules (the box shrunk by the
// margin, then grown by it again). Touching counts as overlapping.
#include "engine/math/vector3.h"

namespace engine::physics_detail {

// A box, sphere or capsule in world space. Spheres and capsules are a segment grown by a radius
// (a sphere's segment has no length).
struct Volume {
  enum Kind : unsigned char { Box, Sphere, Capsule } kind = Box;
  Vector3 center;
  Vector3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};  // unit, orthogonal: the volume's frame
  Vector3 halfExtents{0.5f, 0.5f, 0.5f};                 // box, margin included
  float margin = 0.0f;                                   // box: its rounding against round volumes
  float radius = 0.5f;                                   // sphere, capsule
  float halfHeight = 0.0f;                               // capsule: half the segment's length
  int upAxis = 1;                                        // capsule: the segment runs along axes[upAxis]

  // The radius of a sphere about `center` holding the whole volume.
  float BoundingRadius() const;
};

bool Overlaps(const Volume& a, const Volume& b);
// Overlaps for two volumes whose bounding spheres are already known to meet.
bool OverlapsWithinBounds(const Volume& a, const Volume& b);

// Where a sphere of `radius` moving from `origin` along the unit `direction` first touches `v`,
// within `length`. The sphere must be clear of `v` at the start (Overlaps says when it is not).
// `point` lies on v's surface; `normal` is v's surface normal there, towards the sphere.
struct SweepContact {
  float distance = 0.0f;
  Vector3 point;
  Vector3 normal;
};
bool SweepSphere(const Volume& v, Vector3 origin, float radius, Vector3 direction, float length, SweepContact& hit);

// Squared distance from the segment p0..p1 to the box of half extents `h` centred at the origin
// of its own frame (the segment given in that frame); 0 when they meet.
float SegmentBoxDistanceSquared(Vector3 p0, Vector3 p1, Vector3 h);
// Squared distance between the segments p0..p1 and q0..q1.
float SegmentSegmentDistanceSquared(Vector3 p0, Vector3 p1, Vector3 q0, Vector3 q1);

}  // namespace engine::physics_detail
