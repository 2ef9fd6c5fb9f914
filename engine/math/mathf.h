#pragma once
// Mathf: the float helpers game code leans on (clamping, interpolation, angles, damping).
// Angles are in degrees unless a name says otherwise. Everything is inline and allocation-free.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>

namespace engine {

struct Mathf {
  static constexpr float PI = 3.14159265358979f;
  static constexpr float Deg2Rad = PI / 180.0f;
  static constexpr float Rad2Deg = 180.0f / PI;
  // The smallest positive float (a denormal), as engines define it; use Approximately for
  // tolerant comparisons.
  static constexpr float Epsilon = std::numeric_limits<float>::denorm_min();
  static constexpr float Infinity = std::numeric_limits<float>::infinity();
  static constexpr float NegativeInfinity = -std::numeric_limits<float>::infinity();

  // ---- basic ----
  static float Abs(float f) { return std::fabs(f); }
  static int Abs(int v) { return v == std::numeric_limits<int>::min() ? std::numeric_limits<int>::max() : (v < 0 ? -v : v); }
  static float Min(float a, float b) { return a < b ? a : b; }
  static int Min(int a, int b) { return a < b ? a : b; }
  static float Max(float a, float b) { return a > b ? a : b; }
  static int Max(int a, int b) { return a > b ? a : b; }
  // Empty lists give 0, as the engines we imitate do.
  static float Min(std::initializer_list<float> v) { return v.size() == 0 ? 0.0f : std::min(v); }
  static float Max(std::initializer_list<float> v) { return v.size() == 0 ? 0.0f : std::max(v); }
  static int Min(std::initializer_list<int> v) { return v.size() == 0 ? 0 : std::min(v); }
  static int Max(std::initializer_list<int> v) { return v.size() == 0 ? 0 : std::max(v); }
  // 1 for zero and positive values, -1 for negative ones.
  static float Sign(float f) { return f >= 0.0f ? 1.0f : -1.0f; }

  static float Sqrt(float f) { return std::sqrt(f); }
  static float Pow(float f, float p) { return std::pow(f, p); }
  static float Exp(float p) { return std::exp(p); }
  static float Log(float f) { return std::log(f); }
  static float Log(float f, float base) { return std::log(f) / std::log(base); }
  static float Log10(float f) { return std::log10(f); }
  static float Sin(float r) { return std::sin(r); }
  static float Cos(float r) { return std::cos(r); }
  static float Tan(float r) { return std::tan(r); }
  static float Asin(float f) { return std::asin(f); }
  static float Acos(float f) { return std::acos(f); }
  static float Atan(float f) { return std::atan(f); }
  static float Atan2(float y, float x) { return std::atan2(y, x); }

  // ---- rounding ----
  // Round and RoundToInt round halves to even (2.5 -> 2, 3.5 -> 4), as the engines' Math.Round does.
  static float Round(float f) { return std::nearbyint(f); }
  static float Floor(float f) { return std::floor(f); }
  static float Ceil(float f) { return std::ceil(f); }
  // The *ToInt forms saturate at the int range and map NaN to 0 instead of the undefined cast.
  static int ToIntSaturated(float f) {
    if (std::isnan(f)) return 0;
    if (f >= 2147483648.0f) return std::numeric_limits<int>::max();
    if (f < -2147483648.0f) return std::numeric_limits<int>::min();
    return static_cast<int>(f);
  }
  static int RoundToInt(float f) { return ToIntSaturated(std::nearbyint(f)); }
  static int FloorToInt(float f) { return ToIntSaturated(std::floor(f)); }
  static int CeilToInt(float f) { return ToIntSaturated(std::ceil(f)); }

  // ---- clamping and interpolation ----
  static float Clamp(float value, float min, float max) {
    if (value < min) return min;
    if (value > max) return max;
    return value;
  }
  static int Clamp(int value, int min, int max) {
    if (value < min) return min;
    if (value > max) return max;
    return value;
  }
  static float Clamp01(float value) { return Clamp(value, 0.0f, 1.0f); }
  static float Lerp(float a, float b, float t) { return a + (b - a) * Clamp01(t); }
  static float LerpUnclamped(float a, float b, float t) { return a + (b - a) * t; }
  // Where value lies between a and b, clamped to [0,1]; 0 when a == b.
  static float InverseLerp(float a, float b, float value) {
    if (a == b) return 0.0f;
    return Clamp01((value - a) / (b - a));
  }
  static float SmoothStep(float from, float to, float t) {
    t = Clamp01(t);
    t = -2.0f * t * t * t + 3.0f * t * t;
    return to * t + from * (1.0f - t);
  }
  static bool Approximately(float a, float b) {
    return std::fabs(b - a) < Max(1e-6f * Max(std::fabs(a), std::fabs(b)), Epsilon * 8.0f);
  }
  static float MoveTowards(float current, float target, float maxDelta) {
    if (std::fabs(target - current) <= maxDelta) return target;
    return current + Sign(target - current) * maxDelta;
  }

  // ---- repetition and angles ----
  // t wrapped into [0, length]; negative t wraps from the top (Repeat(-1, 3) == 2).
  static float Repeat(float t, float length) {
    if (length == 0.0f) return 0.0f;
    return Clamp(t - std::floor(t / length) * length, 0.0f, length);
  }
  // t bounced between 0 and length.
  static float PingPong(float t, float length) {
    t = Repeat(t, length * 2.0f);
    return length - std::fabs(t - length);
  }
  // Shortest signed difference from current to target, in (-180, 180].
  static float DeltaAngle(float current, float target) {
    float delta = Repeat(target - current, 360.0f);
    if (delta > 180.0f) delta -= 360.0f;
    return delta;
  }
  static float LerpAngle(float a, float b, float t) {
    float delta = Repeat(b - a, 360.0f);
    if (delta > 180.0f) delta -= 360.0f;
    return a + delta * Clamp01(t);
  }
  static float MoveTowardsAngle(float current, float target, float maxDelta) {
    float delta = DeltaAngle(current, target);
    if (-maxDelta < delta && delta < maxDelta) return target;
    return MoveTowards(current, current + delta, maxDelta);
  }

  // Critically damped spring towards target (never overshoots it). A non-positive deltaTime
  // leaves current and velocity unchanged rather than dividing by zero.
  static float SmoothDamp(float current, float target, float& currentVelocity, float smoothTime,
                          float maxSpeed, float deltaTime) {
    if (!(deltaTime > 0.0f)) return current;
    smoothTime = Max(0.0001f, smoothTime);
    float omega = 2.0f / smoothTime;
    float x = omega * deltaTime;
    float exp = 1.0f / (1.0f + x + 0.48f * x * x + 0.235f * x * x * x);
    float change = current - target;
    float originalTo = target;
    float maxChange = maxSpeed * smoothTime;
    change = Clamp(change, -maxChange, maxChange);
    target = current - change;
    float temp = (currentVelocity + omega * change) * deltaTime;
    currentVelocity = (currentVelocity - omega * temp) * exp;
    float output = target + (change + temp) * exp;
    if ((originalTo - current > 0.0f) == (output > originalTo)) {
      output = originalTo;
      currentVelocity = 0.0f;
    }
    return output;
  }
  static float SmoothDampAngle(float current, float target, float& currentVelocity, float smoothTime,
                               float maxSpeed, float deltaTime) {
    target = current + DeltaAngle(current, target);
    return SmoothDamp(current, target, currentVelocity, smoothTime, maxSpeed, deltaTime);
  }

  // ---- integers ----
  static bool IsPowerOfTwo(int value) { return value > 0 && (value & (value - 1)) == 0; }
  static int NextPowerOfTwo(int value) {
    if (value <= 1) return 1;
    if (value > (1 << 30)) return 1 << 30;
    uint32_t v = static_cast<uint32_t>(value) - 1;
    v |= v >> 1; v |= v >> 2; v |= v >> 4; v |= v >> 8; v |= v >> 16;
    return static_cast<int>(v + 1);
  }
};

}  // namespace engine
