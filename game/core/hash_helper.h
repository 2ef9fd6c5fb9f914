#pragma once
// Hash_Helper: folds values into a running 32-bit hash (rotate left by 5, then XOR the value's
// own hash code). Value types that build their hash code from fields (RangeFloat) use it.
#include <bit>
#include <concepts>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <type_traits>

#include "engine/math/color.h"
#include "engine/math/quaternion.h"
#include "engine/math/vector2.h"
#include "engine/math/vector3.h"

// A value's own hash code, as the game's records compute it.
namespace HashCode {
inline int Of(int v) { return v; }
inline int Of(std::int64_t v) {
  return static_cast<int>(static_cast<std::uint32_t>(v) ^ static_cast<std::uint32_t>(static_cast<std::uint64_t>(v) >> 32));
}
inline int Of(bool v) { return v ? 1 : 0; }
// The bit pattern, with both zeroes hashing to 0 so that 0.0 and -0.0 agree.
inline int Of(float v) { return v == 0.0f ? 0 : std::bit_cast<int>(v); }
inline int Of(double v) {
  return v == 0.0 ? 0 : Of(std::bit_cast<std::int64_t>(v));
}
// Right shifts keep the sign.
inline int Of4(float x, float y, float z, float w) {
  return Of(x) ^ static_cast<int>(static_cast<std::uint32_t>(Of(y)) << 2) ^ (Of(z) >> 2) ^ (Of(w) >> 1);
}
inline int Of(const engine::Color& c) { return Of4(c.r, c.g, c.b, c.a); }
inline int Of(const engine::Quaternion& q) { return Of4(q.x, q.y, q.z, q.w); }
inline int Of(const engine::Vector2& v) {
  return Of(v.x) ^ static_cast<int>(static_cast<std::uint32_t>(Of(v.y)) << 2);
}
inline int Of(const engine::Vector3& v) {
  return Of(v.x) ^ static_cast<int>(static_cast<std::uint32_t>(Of(v.y)) << 2) ^ (Of(v.z) >> 2);
}
// Anything else that knows its hash code.
template <class T>
  requires requires(const T& t) { { t.GetHashCode() } -> std::convertible_to<int>; }
int Of(const T& v) {
  return v.GetHashCode();
}
}  // namespace HashCode

class Hash_Helper {
 public:
  static int AddHash(int hash, int hashCode) {
    return static_cast<int>(std::rotl(static_cast<std::uint32_t>(hash), 5) ^ static_cast<std::uint32_t>(hashCode));
  }
  template <class T>
  static int AddHash(int hash, const T& newValue) {
    return AddHash(hash, HashCode::Of(newValue));
  }
  // "None" leaves the hash unchanged.
  template <class T>
  static int AddHash(int hash, const std::optional<T>& newValue) {
    return newValue ? AddHash(hash, *newValue) : hash;
  }
  template <class T>
  static int AddHash(int hash, const T* newValue) {
    return newValue ? AddHash(hash, *newValue) : hash;
  }
  static int AddHash(int hash, std::nullptr_t) { return hash; }
};
