/*
 * Keeps a single process-wide xorshift state and shapes its raw words into numbers, points,
 * rotations and colours. Draws go through NextUInt, which advances that state with Step, and
 * FloatFromDraw or IntFromDraw then maps the word. Replays depend on how many draws a method makes
 * and in what order, so changing either shifts every later result.
 */
#include "engine/math/random.h"

namespace engine {

namespace {

Random::State& Global() {
  // Built on first use, so a draw made during static initialisation elsewhere still finds a seeded
  // state.
  static Random::State s = Random::StateFromSeed(0);
  return s;
}

}  // namespace

Random::State Random::StateFromSeed(int seed) {
  State s;
  s.x = static_cast<uint32_t>(seed);
  s.y = s.x * 1812433253u + 1u;
  s.z = s.y * 1812433253u + 1u;
  s.w = s.z * 1812433253u + 1u;
  return s;
}

uint32_t Random::Step(State& s) {
  uint32_t t = s.x ^ (s.x << 11);
  s.x = s.y;
  s.y = s.z;
  s.z = s.w;
  s.w = s.w ^ (s.w >> 19) ^ t ^ (t >> 8);
  return s.w;
}

int Random::IntFromDraw(uint32_t draw, int min, int max) {
  if (min == max) return min;
  // The span of two ints always fits in uint32; the result lies between them so it fits an int.
  if (min < max) {
    uint32_t span = static_cast<uint32_t>(static_cast<int64_t>(max) - min);
    return static_cast<int>(static_cast<int64_t>(min) + draw % span);
  }
  // With min 5, max 2 and draw 7 the span is 3, and the result is 5 - 1 = 4.
  uint32_t span = static_cast<uint32_t>(static_cast<int64_t>(min) - max);
  return static_cast<int>(static_cast<int64_t>(min) - draw % span);
}

void Random::InitState(int seed) { Global() = StateFromSeed(seed); }
Random::State Random::state() { return Global(); }
void Random::state(const State& s) { Global() = (s == State{}) ? StateFromSeed(0) : s; }

uint32_t Random::NextUInt() { return Step(Global()); }
float Random::value() { return FloatFromDraw(NextUInt()); }

float Random::Range(float min, float max) {
  float t = value();
  // (1 - t) * min + t * max hits both ends exactly at t == 0 and t == 1.
  return (1.0f - t) * min + t * max;
}

// The draw is taken even when min equals max, so the state advances by one step regardless.
int Random::Range(int min, int max) { return IntFromDraw(NextUInt(), min, max); }

Vector2 Random::insideUnitCircle() {
  float angle = value() * 2.0f * Mathf::PI;
  // Area grows with the square of the radius, so the root spreads points evenly: a draw of 0.25
  // gives radius 0.5, which encloses a quarter of the disc.
  float radius = std::sqrt(value());
  return {radius * std::cos(angle), radius * std::sin(angle)};
}

Vector3 Random::onUnitSphere() {
  // Bands of equal height on a sphere have equal area, so a uniform z gives an even spread.
  float z = Range(-1.0f, 1.0f);
  float angle = value() * 2.0f * Mathf::PI;
  float r = std::sqrt(Mathf::Max(0.0f, 1.0f - z * z));
  return {r * std::cos(angle), r * std::sin(angle), z};
}

Vector3 Random::insideUnitSphere() {
  Vector3 dir = onUnitSphere();
  // Volume grows with the cube of the radius, hence the cube root: 0.125 gives 0.5.
  return dir * std::cbrt(value());
}

Quaternion Random::rotation() {
  // Shoemake's uniform rotation from three uniform numbers.
  float u1 = value(), u2 = value() * 2.0f * Mathf::PI, u3 = value() * 2.0f * Mathf::PI;
  float a = std::sqrt(Mathf::Max(0.0f, 1.0f - u1)), b = std::sqrt(u1);
  return Quaternion::Normalize({a * std::sin(u2), a * std::cos(u2), b * std::sin(u3), b * std::cos(u3)});
}

Color Random::ColorHSV(float hueMin, float hueMax, float saturationMin, float saturationMax, float valueMin,
                       float valueMax, float alphaMin, float alphaMax) {
  float h = Mathf::Lerp(hueMin, hueMax, value());
  float s = Mathf::Lerp(saturationMin, saturationMax, value());
  float v = Mathf::Lerp(valueMin, valueMax, value());
  Color c = Color::HSVToRGB(h, s, v, true);
  // Alpha uses a draw even when its range is a single value.
  c.a = Mathf::Lerp(alphaMin, alphaMax, value());
  return c;
}

}  // namespace engine
