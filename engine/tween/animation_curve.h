#pragma once
// AnimationCurve: a designer-drawn curve of keyframes (time, value, in and out tangents),
// evaluated as cubic Hermite segments between keys and held flat outside them. Tweens use one
// as a custom ease; game code uses them as response curves (input, tuning values).
// In files: {"keys": [{"time": 0, "value": 0, "inTangent": 0, "outTangent": 1}, ...]}.
#include <vector>

#include "engine/core/fields.h"

namespace engine {

struct Keyframe {
  float time = 0.0f;
  float value = 0.0f;
  float inTangent = 0.0f;
  float outTangent = 0.0f;

  Keyframe() = default;
  Keyframe(float t, float v, float in = 0.0f, float out = 0.0f) : time(t), value(v), inTangent(in), outTangent(out) {}
  void VisitFields(FieldVisitor& v) { v("time", time)("value", value)("inTangent", inTangent)("outTangent", outTangent); }
};

class AnimationCurve {
 public:
  AnimationCurve() = default;
  explicit AnimationCurve(std::vector<Keyframe> keys);

  static AnimationCurve Linear(float timeStart, float valueStart, float timeEnd, float valueEnd);
  static AnimationCurve EaseInOut(float timeStart, float valueStart, float timeEnd, float valueEnd);
  static AnimationCurve Constant(float timeStart, float timeEnd, float value);

  // 0 for a curve without keys; the first or last value outside the keys.
  float Evaluate(float time) const;

  const std::vector<Keyframe>& keys() const { return keys_; }
  void keys(std::vector<Keyframe> k);
  int length() const { return static_cast<int>(keys_.size()); }
  // Inserts in time order; -1 (nothing added) when a key already sits at that time.
  int AddKey(Keyframe key);
  int AddKey(float time, float value) { return AddKey(Keyframe(time, value)); }

  void VisitFields(FieldVisitor& v);

 private:
  void Sort();
  std::vector<Keyframe> keys_;
};

}  // namespace engine
