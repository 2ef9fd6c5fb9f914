#pragma once
// Random: the one shared random generator of the game (xorshift128 over four 32-bit words).
// Everything that must replay the same way from a seed draws from here, so the state can be
// saved and restored (Random::state()) around a replay or a test. Main thread only: there is a
// single global state and no locking.
//
// Draw -> float mapping: value() = (draw & 0x7FFFFF) / 8388607.0f, the low 23 bits over their
// maximum, so both 0 and 1 come out. Range(float) blends min and max by that value, so both ends
// are possible too. Range(int) takes the draw modulo the span: min <= r < max, or, when
// max < min, max < r <= min; min == max gives min.
//
// Before any InitState the generator is in the state InitState(0) gives, so runs are
// deterministic unless the game seeds it.
#include <cstdint>

#include "engine/math/color.h"
#include "engine/math/quaternion.h"
#include "engine/math/vector2.h"
#include "engine/math/vector3.h"

namespace engine {

class Random {
 public:
  struct State {
    uint32_t x = 0;
    uint32_t y = 0;
    uint32_t z = 0;
    uint32_t w = 0;
    friend bool operator==(const State&, const State&) = default;
  };

  // x = seed, then each next word is the previous * 1812433253 + 1 (uint32 arithmetic).
  static void InitState(int seed);
  static State state();
  // An all-zero state would draw zeros forever; it is replaced by the InitState(0) state.
  static void state(const State& s);

  // The next raw 32-bit draw.
  static uint32_t NextUInt();
  // A float in [0, 1], both ends included.
  static float value();
  // min..max, both ends included (order of min and max does not matter).
  static float Range(float min, float max);
  // min <= r < max; max < r <= min when max < min; min when they are equal.
  static int Range(int min, int max);

  static Vector2 insideUnitCircle();
  static Vector3 insideUnitSphere();
  static Vector3 onUnitSphere();
  // A uniformly distributed rotation.
  static Quaternion rotation();
  static Quaternion rotationUniform() { return rotation(); }
  // An opaque colour with hue, saturation and value drawn from the given ranges (alpha too).
  static Color ColorHSV(float hueMin = 0.0f, float hueMax = 1.0f, float saturationMin = 0.0f,
                        float saturationMax = 1.0f, float valueMin = 0.0f, float valueMax = 1.0f,
                        float alphaMin = 1.0f, float alphaMax = 1.0f);

  // Pure helpers the generator is built from, exposed so tests can check them directly.
  static State StateFromSeed(int seed);
  static uint32_t Step(State& s);
  static float FloatFromDraw(uint32_t draw) { return static_cast<float>(draw & 0x7FFFFFu) / 8388607.0f; }
  static int IntFromDraw(uint32_t draw, int min, int max);
};

}  // namespace engine
