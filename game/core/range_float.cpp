/*
 * Maps a random factor f to min + f * (max - min), or draws directly between the bounds, and
 * clamps and hashes with the same pair.
 */
#include "game/core/range_float.h"

#include "engine/math/random.h"
#include "game/core/hash_helper.h"
#include "game/core/random_extensions.h"

float RangeFloat::RandomRange() const { return engine::Random::Range(_minValue, _maxValue); }

float RangeFloat::RandomSinRange() const {
  return _minValue + RandomExtensions::Sin() * (_maxValue - _minValue);
}

float RangeFloat::RnadomSquareRange() const {
  return _minValue + RandomExtensions::Square() * (_maxValue - _minValue);
}

// The lower bound is tested first: with bounds 5 and 2, 3 gives 5.
float RangeFloat::Clamp(float x) const {
  if (x < _minValue) return _minValue;
  if (x > _maxValue) return _maxValue;
  return x;
}

int RangeFloat::GetHashCode() const {
  int hash = 1146328572;
  hash = Hash_Helper::AddHash(hash, _minValue);
  hash = Hash_Helper::AddHash(hash, _maxValue);
  return hash;
}
