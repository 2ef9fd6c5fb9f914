#include "engine/physics/trigger_overlap.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace engine::physics_detail {

namespace {

// Keeps the separating-axis test sound when edges of the two boxes are (nearly) parallel.
constexpr float kParallelSlack = 1e-6f;

Vector3 InFrame(const Volume& v, Vector3 p) {
  Vector3 d = p - v.center;
  return {Vector3::Dot(d, v.axes[0]), Vector3::Dot(d, v.axes[1]), Vector3::Dot(d, v.axes[2])};
}

void SegmentOf(const Volume& v, Vector3& p0, Vector3& p1) {
  Vector3 half = v.kind == Volume::Capsule ? v.axes[std::clamp(v.upAxis, 0, 2)] * v.halfHeight : Vector3::zero();
  p0 = v.center - half;
  p1 = v.center + half;
}

// Separating axes of two boxes: their 3 + 3 face normals and the 9 edge cross products.
bool BoxesOverlap(const Volume& a, const Volume& b) {
  float r[3][3], absR[3][3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      r[i][j] = Vector3::Dot(a.axes[i], b.axes[j]);
      absR[i][j] = std::fabs(r[i][j]) + kParallelSlack;
    }
  Vector3 t = InFrame(a, b.center);
  const Vector3& ea = a.halfExtents;
  const Vector3& eb = b.halfExtents;
  for (int i = 0; i < 3; ++i) {
    float rb = eb[0] * absR[i][0] + eb[1] * absR[i][1] + eb[2] * absR[i][2];
    if (std::fabs(t[i]) > ea[i] + rb) return false;
  }
  for (int j = 0; j < 3; ++j) {
    float ra = ea[0] * absR[0][j] + ea[1] * absR[1][j] + ea[2] * absR[2][j];
    float tj = t[0] * r[0][j] + t[1] * r[1][j] + t[2] * r[2][j];
    if (std::fabs(tj) > ra + eb[j]) return false;
  }
  for (int i = 0; i < 3; ++i) {
    int i1 = (i + 1) % 3, i2 = (i + 2) % 3;
    for (int j = 0; j < 3; ++j) {
      int j1 = (j + 1) % 3, j2 = (j + 2) % 3;
      float ra = ea[i1] * absR[i2][j] + ea[i2] * absR[i1][j];
      float rb = eb[j1] * absR[i][j2] + eb[j2] * absR[i][j1];
      if (std::fabs(t[i2] * r[i1][j] - t[i1] * r[i2][j]) > ra + rb) return false;
    }
  }
  return true;
}

// The segment distance below for a segment of no length, in the same sums.
float PointBoxDistanceSquared(Vector3 p, Vector3 h) {
  float sum = 0.0f;
  for (int i = 0; i < 3; ++i) {
    float outside = std::max(0.0f, std::fabs(p[i]) - h[i]);
    sum += outside * outside;
  }
  return sum;
}

bool BoxMeetsRound(const Volume& box, const Volume& round) {
  Vector3 p0, p1;
  SegmentOf(round, p0, p1);
  // Against a round volume the box is rounded by its margin.
  float rounding = std::clamp(box.margin, 0.0f, std::min({box.halfExtents.x, box.halfExtents.y, box.halfExtents.z}));
  Vector3 core = box.halfExtents - Vector3::one() * rounding;
  float reach = round.radius + rounding;
  Vector3 a = InFrame(box, p0);
  if (PointBoxDistanceSquared(a, core) <= reach * reach) return true;
  if (round.kind == Volume::Sphere) return false;
  Vector3 b = InFrame(box, p1);
  // Quick answers before the exact distance: an end in reach, or the segment's box beyond reach.
  if (PointBoxDistanceSquared(b, core) <= reach * reach) return true;
  for (int i = 0; i < 3; ++i)
    if (std::min(a[i], b[i]) > core[i] + reach || std::max(a[i], b[i]) < -core[i] - reach) return false;
  return SegmentBoxDistanceSquared(a, b, core) <= reach * reach;
}

// The smallest t in [0, length] at which the ray o + t*d (d unit) comes within `reach` of the
// point c.
bool RayMeetsBall(Vector3 o, Vector3 d, float length, Vector3 c, float reach, float& t) {
  Vector3 oc = o - c;
  float along = Vector3::Dot(oc, d);
  float clearance = Vector3::Dot(oc, oc) - reach * reach;
  if (clearance <= 0.0f) {
    t = 0.0f;
    return true;
  }
  if (along > 0.0f) return false;  // moving away
  float disc = along * along - clearance;
  if (disc < 0.0f) return false;
  t = -along - std::sqrt(disc);
  return t <= length;
}

// The same for the segment a..b: its side (a cylinder) or one of its end balls.
bool RayMeetsCapsule(Vector3 o, Vector3 d, float length, Vector3 a, Vector3 b, float reach, float& t) {
  float best = std::numeric_limits<float>::infinity();
  Vector3 ba = b - a, oa = o - a;
  float baba = Vector3::Dot(ba, ba);
  if (baba > 1e-12f) {
    float bard = Vector3::Dot(ba, d), baoa = Vector3::Dot(ba, oa);
    float qa = baba - bard * bard;  // 0 when the ray runs along the segment: only the ends count
    if (qa > 1e-9f * baba) {
      float qb = baba * Vector3::Dot(d, oa) - baoa * bard;
      float qc = baba * Vector3::Dot(oa, oa) - baoa * baoa - reach * reach * baba;
      float disc = qb * qb - qa * qc;
      if (disc >= 0.0f) {
        float side = (-qb - std::sqrt(disc)) / qa;
        float along = baoa + side * bard;
        if (side >= 0.0f && side <= length && along > 0.0f && along < baba) best = side;
      }
    }
  }
  float end;
  if (RayMeetsBall(o, d, length, a, reach, end)) best = std::min(best, end);
  if (RayMeetsBall(o, d, length, b, reach, end)) best = std::min(best, end);
  if (!(best <= length)) return false;
  t = best;
  return true;
}

// The same for the box of half extents `e` at the origin (the ray in the box's frame): the box
// grown by `reach` has flat faces, edges that are cylinders and corners that are balls. The ray's
// entry into the box grown square by `reach` is the answer when it lands on a face; on an edge or
// corner the ray meets the round part there or nothing.
bool RayMeetsRoundedBox(Vector3 o, Vector3 d, float length, Vector3 e, float reach, float& t) {
  float enter = 0.0f, leave = length;
  for (int i = 0; i < 3; ++i) {
    float extent = e[i] + reach;
    if (std::fabs(d[i]) < 1e-12f) {
      if (std::fabs(o[i]) > extent) return false;
      continue;
    }
    float t1 = (-extent - o[i]) / d[i], t2 = (extent - o[i]) / d[i];
    if (t1 > t2) std::swap(t1, t2);
    enter = std::max(enter, t1);
    leave = std::min(leave, t2);
    if (enter > leave) return false;
  }
  Vector3 p = o + d * enter;
  int above = 0, outside = 0;
  for (int i = 0; i < 3; ++i) {
    if (p[i] > e[i]) above |= 1 << i;
    if (std::fabs(p[i]) > e[i]) outside |= 1 << i;
  }
  int count = (outside & 1) + ((outside >> 1) & 1) + ((outside >> 2) & 1);
  if (count <= 1) {
    t = enter;
    return true;
  }
  Vector3 corner;
  for (int i = 0; i < 3; ++i) corner[i] = (above & (1 << i)) ? e[i] : -e[i];
  if (count == 2) {
    int k = (outside & 1) == 0 ? 0 : (outside & 2) == 0 ? 1 : 2;
    Vector3 other = corner;
    other[k] = -corner[k];
    return RayMeetsCapsule(o, d, length, corner, other, reach, t);
  }
  float best = std::numeric_limits<float>::infinity();
  for (int k = 0; k < 3; ++k) {
    Vector3 other = corner;
    other[k] = -corner[k];
    float edge;
    if (RayMeetsCapsule(o, d, length, corner, other, reach, edge)) best = std::min(best, edge);
  }
  if (!(best <= length)) return false;
  t = best;
  return true;
}

Vector3 ClosestOnSegment(Vector3 p, Vector3 a, Vector3 b) {
  Vector3 ab = b - a;
  float len2 = Vector3::Dot(ab, ab);
  if (len2 <= 1e-12f) return a;
  return a + ab * std::clamp(Vector3::Dot(p - a, ab) / len2, 0.0f, 1.0f);
}

}  // namespace

float Volume::BoundingRadius() const {
  switch (kind) {
    case Box: return halfExtents.magnitude();
    case Sphere: return radius;
    case Capsule: return halfHeight + radius;
  }
  return 0.0f;
}

float SegmentBoxDistanceSquared(Vector3 p0, Vector3 p1, Vector3 h) {
  // The squared distance along the segment is convex and quadratic between the parameters where
  // the segment crosses a face plane: minimise each piece exactly.
  Vector3 d = p1 - p0;
  float cuts[8];
  int n = 0;
  cuts[n++] = 0.0f;
  for (int i = 0; i < 3; ++i) {
    if (d[i] == 0.0f) continue;
    for (float side : {-1.0f, 1.0f}) {
      float t = (side * h[i] - p0[i]) / d[i];
      if (!(t > 0.0f && t < 1.0f)) continue;
      int k = n++;
      for (; cuts[k - 1] > t; --k) cuts[k] = cuts[k - 1];  // kept sorted; cuts[0] is 0
      cuts[k] = t;
    }
  }
  cuts[n++] = 1.0f;
  auto distanceAt = [&](float t) {
    float sum = 0.0f;
    for (int i = 0; i < 3; ++i) {
      float outside = std::max(0.0f, std::fabs(p0[i] + t * d[i]) - h[i]);
      sum += outside * outside;
    }
    return sum;
  };
  float best = std::numeric_limits<float>::infinity();
  for (int k = 0; k + 1 < n; ++k) {
    float lo = cuts[k], hi = cuts[k + 1];
    float mid = 0.5f * (lo + hi);
    float a = 0.0f, b = 0.0f;
    for (int i = 0; i < 3; ++i) {
      float x = p0[i] + mid * d[i];
      float offset;
      if (x > h[i]) offset = p0[i] - h[i];
      else if (x < -h[i]) offset = p0[i] + h[i];
      else continue;
      a += d[i] * d[i];
      b += d[i] * offset;
    }
    float t = a > 0.0f ? std::clamp(-b / a, lo, hi) : lo;
    best = std::min(best, distanceAt(t));
    if (best == 0.0f) break;
  }
  return best;
}

float SegmentSegmentDistanceSquared(Vector3 p0, Vector3 p1, Vector3 q0, Vector3 q1) {
  Vector3 d1 = p1 - p0, d2 = q1 - q0, r = p0 - q0;
  float a = Vector3::Dot(d1, d1), e = Vector3::Dot(d2, d2), f = Vector3::Dot(d2, r);
  constexpr float kTiny = 1e-12f;
  float s = 0.0f, t = 0.0f;
  if (a <= kTiny && e <= kTiny) return Vector3::Dot(r, r);
  if (a <= kTiny) {
    t = std::clamp(f / e, 0.0f, 1.0f);
  } else {
    float c = Vector3::Dot(d1, r);
    if (e <= kTiny) {
      s = std::clamp(-c / a, 0.0f, 1.0f);
    } else {
      float b = Vector3::Dot(d1, d2);
      float denom = a * e - b * b;
      s = denom > kTiny ? std::clamp((b * f - c * e) / denom, 0.0f, 1.0f) : 0.0f;
      t = (b * s + f) / e;
      if (t < 0.0f) {
        t = 0.0f;
        s = std::clamp(-c / a, 0.0f, 1.0f);
      } else if (t > 1.0f) {
        t = 1.0f;
        s = std::clamp((b - c) / a, 0.0f, 1.0f);
      }
    }
  }
  Vector3 gap = (p0 + d1 * s) - (q0 + d2 * t);
  return Vector3::Dot(gap, gap);
}

bool Overlaps(const Volume& a, const Volume& b) {
  float reach = a.BoundingRadius() + b.BoundingRadius();
  if ((a.center - b.center).sqrMagnitude() > reach * reach) return false;
  return OverlapsWithinBounds(a, b);
}

bool OverlapsWithinBounds(const Volume& a, const Volume& b) {
  if (a.kind == Volume::Box && b.kind == Volume::Box) return BoxesOverlap(a, b);
  if (a.kind == Volume::Box) return BoxMeetsRound(a, b);
  if (b.kind == Volume::Box) return BoxMeetsRound(b, a);
  Vector3 p0, p1, q0, q1;
  SegmentOf(a, p0, p1);
  SegmentOf(b, q0, q1);
  float radii = a.radius + b.radius;
  return SegmentSegmentDistanceSquared(p0, p1, q0, q1) <= radii * radii;
}

bool SweepSphere(const Volume& v, Vector3 origin, float radius, Vector3 direction, float length, SweepContact& hit) {
  float t = 0.0f;
  Vector3 centre, closest, normal;
  float rounding = 0.0f;  // how far v's surface lies out from its core (a point, segment or box)
  if (v.kind == Volume::Box) {
    rounding = std::clamp(v.margin, 0.0f, std::min({v.halfExtents.x, v.halfExtents.y, v.halfExtents.z}));
    Vector3 core = v.halfExtents - Vector3::one() * rounding;
    Vector3 o = InFrame(v, origin);
    Vector3 d{Vector3::Dot(direction, v.axes[0]), Vector3::Dot(direction, v.axes[1]), Vector3::Dot(direction, v.axes[2])};
    if (!RayMeetsRoundedBox(o, d, length, core, radius + rounding, t)) return false;
    Vector3 local = o + d * t;
    Vector3 nearest{std::clamp(local.x, -core.x, core.x), std::clamp(local.y, -core.y, core.y), std::clamp(local.z, -core.z, core.z)};
    closest = v.center + v.axes[0] * nearest.x + v.axes[1] * nearest.y + v.axes[2] * nearest.z;
  } else {
    rounding = v.radius;
    Vector3 p0, p1;
    SegmentOf(v, p0, p1);
    if (!RayMeetsCapsule(origin, direction, length, p0, p1, radius + rounding, t)) return false;
    closest = ClosestOnSegment(origin + direction * t, p0, p1);
  }
  centre = origin + direction * t;
  normal = centre - closest;
  float gap = normal.magnitude();
  normal = gap > 1e-6f ? normal / gap : -direction;
  hit.distance = t;
  hit.normal = normal;
  hit.point = closest + normal * rounding;
  return true;
}

}  // namespace engine::physics_detail
