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

bool BoxMeetsRound(const Volume& box, const Volume& round) {
  Vector3 p0, p1;
  SegmentOf(round, p0, p1);
  // Against a round volume the box is rounded by its margin.
  float rounding = std::clamp(box.margin, 0.0f, std::min({box.halfExtents.x, box.halfExtents.y, box.halfExtents.z}));
  Vector3 core = box.halfExtents - Vector3::one() * rounding;
  float reach = round.radius + rounding;
  return SegmentBoxDistanceSquared(InFrame(box, p0), InFrame(box, p1), core) <= reach * reach;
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

}  // namespace engine::physics_detail
