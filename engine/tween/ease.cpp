/*
 * Maps normalised time to an eased value, and ease numbers to names. EvaluateEase clamps the time,
 * then computes a formula in place or calls the bounce, elastic or blink helper. Each helper
 * covers one form; the others mirror it as 1 - f(1 - t), join two half-size copies, or reshape the
 * time first. The names and the valid range rely on the numeric order of Ease, so all three must
 * change together.
 */
#include "engine/tween/ease.h"

#include <algorithm>
#include <cmath>

namespace engine {
namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kHalfPi = kPi * 0.5f;

float BounceOut(float t) {
  constexpr float n = 7.5625f;
  constexpr float d = 2.75f;
  if (t < 1.0f / d) return n * t * t;
  if (t < 2.0f / d) {
    t -= 1.5f / d;
    return n * t * t + 0.75f;
  }
  if (t < 2.5f / d) {
    t -= 2.25f / d;
    return n * t * t + 0.9375f;
  }
  t -= 2.625f / d;
  return n * t * t + 0.984375f;
}

// Elastic "in" over 0..1 with amplitude a >= 1 and period p.
float ElasticIn(float t, float amplitude, float period) {
  // The ends are returned exactly, because the decaying sine doesn't reach 0 at t = 0.
  if (t <= 0.0f) return 0.0f;
  if (t >= 1.0f) return 1.0f;
  float p = period > 0.0f ? period : 0.3f;
  // An amplitude below 1 would put 1 / a outside the domain of asin and give NaN.
  float a = std::max(1.0f, amplitude);
  // This phase shift makes the wave arrive at exactly 1 when t is 1. With amplitude 1 it is a
  // quarter of the period, 0.075 for 0.3.
  float s = p / (2.0f * kPi) * std::asin(1.0f / a);
  float u = t - 1.0f;
  return -(a * std::pow(2.0f, 10.0f * u) * std::sin((u - s) * (2.0f * kPi) / p));
}

// Rises to 1 and falls back `flashes - 1` times on the way: 2n-1 straight segments of a
// triangle wave over the already-shaped time, so the end is always 1.
float Blink(float shaped, float overshoot) {
  // The default overshoot of 1.70158 rounds to 2 flashes and so 3 segments. A shaped time of 0.4
  // then gives x = 1.2, which is 0.2 into the falling segment, so the result is 0.8.
  int flashes = std::max(1, static_cast<int>(std::lround(overshoot)));
  int segments = 2 * flashes - 1;
  float x = std::clamp(shaped, 0.0f, 1.0f) * static_cast<float>(segments);
  // At a shaped time of 1, x equals the segment count; holding k at the last segment makes frac 1
  // there.
  int k = std::min(segments - 1, static_cast<int>(std::floor(x)));
  float frac = x - static_cast<float>(k);
  return (k % 2 == 0) ? frac : 1.0f - frac;
}

}  // namespace

float EvaluateEase(Ease ease, float t, float overshoot, float period) {
  if (!(t > 0.0f)) t = 0.0f;  // NaN too
  if (t > 1.0f) t = 1.0f;
  const float s = overshoot;
  switch (ease) {
    case Ease::Unset:
    case Ease::Custom:
    case Ease::Linear: return t;
    case Ease::InSine: return 1.0f - std::cos(t * kHalfPi);
    case Ease::OutSine: return std::sin(t * kHalfPi);
    case Ease::InOutSine: return -0.5f * (std::cos(kPi * t) - 1.0f);
    case Ease::InQuad: return t * t;
    case Ease::OutQuad: return -t * (t - 2.0f);
    case Ease::InOutQuad: return t < 0.5f ? 2.0f * t * t : -1.0f + (4.0f - 2.0f * t) * t;
    case Ease::InCubic: return t * t * t;
    case Ease::OutCubic: {
      float u = t - 1.0f;
      return u * u * u + 1.0f;
    }
    case Ease::InOutCubic: {
      if (t < 0.5f) return 4.0f * t * t * t;
      float u = 2.0f * t - 2.0f;
      return 0.5f * u * u * u + 1.0f;
    }
    case Ease::InQuart: return t * t * t * t;
    case Ease::OutQuart: {
      float u = t - 1.0f;
      return 1.0f - u * u * u * u;
    }
    case Ease::InOutQuart: {
      if (t < 0.5f) return 8.0f * t * t * t * t;
      float u = t - 1.0f;
      return 1.0f - 8.0f * u * u * u * u;
    }
    case Ease::InQuint: return t * t * t * t * t;
    case Ease::OutQuint: {
      float u = t - 1.0f;
      return u * u * u * u * u + 1.0f;
    }
    case Ease::InOutQuint: {
      if (t < 0.5f) return 16.0f * t * t * t * t * t;
      float u = 2.0f * t - 2.0f;
      return 0.5f * u * u * u * u * u + 1.0f;
    }
    // The power alone would give 1/1024 at t = 0, so the start is set apart. The other expo forms
    // do the same at their ends.
    case Ease::InExpo: return t <= 0.0f ? 0.0f : std::pow(2.0f, 10.0f * (t - 1.0f));
    case Ease::OutExpo: return t >= 1.0f ? 1.0f : 1.0f - std::pow(2.0f, -10.0f * t);
    case Ease::InOutExpo:
      if (t <= 0.0f) return 0.0f;
      if (t >= 1.0f) return 1.0f;
      return t < 0.5f ? 0.5f * std::pow(2.0f, 20.0f * t - 10.0f) : 1.0f - 0.5f * std::pow(2.0f, -20.0f * t + 10.0f);
    case Ease::InCirc: return 1.0f - std::sqrt(std::max(0.0f, 1.0f - t * t));
    case Ease::OutCirc: {
      float u = t - 1.0f;
      return std::sqrt(std::max(0.0f, 1.0f - u * u));
    }
    case Ease::InOutCirc:
      if (t < 0.5f) return 0.5f * (1.0f - std::sqrt(std::max(0.0f, 1.0f - 4.0f * t * t)));
      return 0.5f * (std::sqrt(std::max(0.0f, 1.0f - (2.0f * t - 2.0f) * (2.0f * t - 2.0f))) + 1.0f);
    case Ease::InElastic: return ElasticIn(t, s, period);
    // Mirroring time and value turns the wobble at the start into one at the end.
    case Ease::OutElastic: return 1.0f - ElasticIn(1.0f - t, s, period);
    case Ease::InOutElastic:
      // The in-out period is conventionally 1.5 times longer.
      if (t < 0.5f) return 0.5f * ElasticIn(2.0f * t, s, period > 0.0f ? period : 0.45f);
      return 0.5f * (2.0f - ElasticIn(2.0f - 2.0f * t, s, period > 0.0f ? period : 0.45f));
    // Dips below 0 before rising: with the default overshoot the lowest value is about -0.1, near
    // t = 0.42. Callers must accept results outside 0..1.
    case Ease::InBack: return t * t * ((s + 1.0f) * t - s);
    case Ease::OutBack: {
      float u = t - 1.0f;
      return u * u * ((s + 1.0f) * u + s) + 1.0f;
    }
    case Ease::InOutBack: {
      // The halves meet at 0.5 for whatever s2 is, since its terms cancel where u is 1 or -1.
      float s2 = s * 1.525f;
      if (t < 0.5f) {
        float u = 2.0f * t;
        return 0.5f * (u * u * ((s2 + 1.0f) * u - s2));
      }
      float u = 2.0f * t - 2.0f;
      return 0.5f * (u * u * ((s2 + 1.0f) * u + s2) + 2.0f);
    }
    case Ease::InBounce: return 1.0f - BounceOut(1.0f - t);
    case Ease::OutBounce: return BounceOut(t);
    case Ease::InOutBounce: return t < 0.5f ? 0.5f * (1.0f - BounceOut(1.0f - 2.0f * t)) : 0.5f * BounceOut(2.0f * t - 1.0f) + 0.5f;
    case Ease::Flash: return Blink(t, s);
    // Squaring the time makes the early blinks slow and the later ones quick.
    case Ease::InFlash: return Blink(t * t, s);
    case Ease::OutFlash: return Blink(-t * (t - 2.0f), s);
    case Ease::InOutFlash: return Blink(t < 0.5f ? 2.0f * t * t : -1.0f + (4.0f - 2.0f * t) * t, s);
    case Ease::Zero: return t > 0.0f ? 1.0f : 0.0f;
  }
  // Reached only by a number outside the enum, which evaluates as linear.
  return t;
}

std::string_view EaseName(Ease ease) {
  static constexpr std::string_view kNames[] = {
      "Unset",     "Linear",     "InSine",      "OutSine",    "InOutSine",  "InQuad",      "OutQuad",
      "InOutQuad", "InCubic",    "OutCubic",    "InOutCubic", "InQuart",    "OutQuart",    "InOutQuart",
      "InQuint",   "OutQuint",   "InOutQuint",  "InExpo",     "OutExpo",    "InOutExpo",   "InCirc",
      "OutCirc",   "InOutCirc",  "InElastic",   "OutElastic", "InOutElastic", "InBack",    "OutBack",
      "InOutBack", "InBounce",   "OutBounce",   "InOutBounce", "Flash",     "InFlash",     "OutFlash",
      "InOutFlash", "Zero",      "Custom"};
  // The value is the index into kNames, so the names must stay in enum order and the range check
  // must come before the lookup.
  auto i = static_cast<int>(ease);
  return IsValidEase(i) ? kNames[i] : std::string_view();
}

// The upper limit is Ease::Custom, the last value. Raising it without adding a name would make
// EaseName read past its table.
bool IsValidEase(int value) { return value >= 0 && value <= 37; }

}  // namespace engine
