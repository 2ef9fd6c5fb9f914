#pragma once
// RangeFloat: a designer-set minimum and maximum with random picks (tuning values). Nothing
// keeps the minimum below the maximum; Clamp and the picks take the values as they are.
#include "engine/core/fields.h"

class RangeFloat {
 public:
  float _minValue = 0.0f;
  float _maxValue = 0.0f;

  RangeFloat() = default;
  explicit RangeFloat(float value) : _minValue(value), _maxValue(value) {}
  RangeFloat(float minValue, float maxValue) : _minValue(minValue), _maxValue(maxValue) {}
  RangeFloat(const RangeFloat&) = default;
  RangeFloat& operator=(const RangeFloat&) = default;

  float MinValue() const { return _minValue; }
  void MinValue(float value) { _minValue = value; }
  float MaxValue() const { return _maxValue; }
  void MaxValue(float value) { _maxValue = value; }

  float Range() const { return _maxValue - _minValue; }
  float RandomRange() const;
  float RandomSinRange() const;
  float RnadomSquareRange() const;
  float Clamp(float x) const;
  int GetHashCode() const;

  friend bool operator==(const RangeFloat&, const RangeFloat&) = default;
  void VisitFields(engine::FieldVisitor& v) { v("_minValue", _minValue)("_maxValue", _maxValue); }
};
