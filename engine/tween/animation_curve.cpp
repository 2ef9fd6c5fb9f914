/*
 * Builds and samples keyframe curves. The constructor, the keys setter and field reading go
 * through Sort, while AddKey inserts in place, so the keys stay finite in time and value and
 * ordered by time. Evaluate needs that order for its binary search.
 */
#include "engine/tween/animation_curve.h"

#include <algorithm>
#include <cmath>

namespace engine {

AnimationCurve::AnimationCurve(std::vector<Keyframe> keys) : keys_(std::move(keys)) { Sort(); }

void AnimationCurve::keys(std::vector<Keyframe> k) {
  keys_ = std::move(k);
  Sort();
}

void AnimationCurve::Sort() {
  // Files may hold anything: drop keys that are not numbers, then order by time.
  keys_.erase(std::remove_if(keys_.begin(), keys_.end(),
                             [](const Keyframe& k) { return !std::isfinite(k.time) || !std::isfinite(k.value); }),
              keys_.end());
  std::stable_sort(keys_.begin(), keys_.end(), [](const Keyframe& a, const Keyframe& b) { return a.time < b.time; });
}

AnimationCurve AnimationCurve::Linear(float t0, float v0, float t1, float v1) {
  // Equal times would divide by zero below, so the curve becomes a single key.
  if (t0 == t1) return AnimationCurve({Keyframe(t0, v0)});
  // Tangents equal to the slope make the cubic a straight line: from (0, 0) to (2, 4) the slope is
  // 2 and time 1 gives 2.
  float slope = (v1 - v0) / (t1 - t0);
  return AnimationCurve({Keyframe(t0, v0, 0.0f, slope), Keyframe(t1, v1, slope, 0.0f)});
}

AnimationCurve AnimationCurve::EaseInOut(float t0, float v0, float t1, float v1) {
  if (t0 == t1) return AnimationCurve({Keyframe(t0, v0)});
  return AnimationCurve({Keyframe(t0, v0, 0.0f, 0.0f), Keyframe(t1, v1, 0.0f, 0.0f)});
}

AnimationCurve AnimationCurve::Constant(float t0, float t1, float value) {
  return AnimationCurve({Keyframe(t0, value), Keyframe(t1, value)});
}

int AnimationCurve::AddKey(Keyframe key) {
  if (!std::isfinite(key.time) || !std::isfinite(key.value)) return -1;
  for (auto& k : keys_)
    if (k.time == key.time) return -1;
  auto at = std::upper_bound(keys_.begin(), keys_.end(), key,
                             [](const Keyframe& a, const Keyframe& b) { return a.time < b.time; });
  auto index = at - keys_.begin();
  keys_.insert(at, key);
  return static_cast<int>(index);
}

float AnimationCurve::Evaluate(float time) const {
  if (keys_.empty()) return 0.0f;
  if (!(time > keys_.front().time)) return keys_.front().value;  // NaN too
  if (time >= keys_.back().time) return keys_.back().value;
  // The end checks above guarantee a key on both sides. Where keys share a time, the last of them
  // starts the next segment, so the value jumps there.
  auto it = std::upper_bound(keys_.begin(), keys_.end(), time, [](float t, const Keyframe& k) { return t < k.time; });
  const Keyframe& b = *it;
  const Keyframe& a = *(it - 1);
  float dt = b.time - a.time;
  if (dt <= 0.0f) return b.value;
  // An infinite tangent is a step.
  if (!std::isfinite(a.outTangent) || !std::isfinite(b.inTangent)) return a.value;
  float t = (time - a.time) / dt;
  float t2 = t * t;
  float t3 = t2 * t;
  float h00 = 2 * t3 - 3 * t2 + 1;
  float h10 = t3 - 2 * t2 + t;
  float h01 = -2 * t3 + 3 * t2;
  float h11 = t3 - t2;
  // Tangents are value per unit of time, so dt scales them to the 0..1 segment.
  return h00 * a.value + h10 * dt * a.outTangent + h01 * b.value + h11 * dt * b.inTangent;
}

void AnimationCurve::VisitFields(FieldVisitor& v) {
  v("keys", keys_);
  // Only reading can bring in unsorted or non-finite keys.
  if (v.reading()) Sort();
}

}  // namespace engine
