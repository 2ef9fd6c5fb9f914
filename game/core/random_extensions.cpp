#include "game/core/random_extensions.h"

#include <cmath>

#include "engine/math/random.h"

bool RandomExtensions::normIs = false;

float RandomExtensions::Sin() { return std::sin(engine::Random::value() * 1.5707964f); }

float RandomExtensions::Square() {
  const float v = engine::Random::value();
  return v * v;
}

float RandomExtensions::Norm() {
  float u1 = engine::Random::value();
  const float u2 = engine::Random::value();
  // value() can be exactly 0, and ln 0 would make the result infinite: take the smallest
  // non-zero value the generator produces instead (the draw order stays u1, u2).
  if (!(u1 > 0.0f)) u1 = engine::Random::FloatFromDraw(1u);
  const float r = std::sqrt(-2.0f * std::log(u1));
  const float angle = u2 * 6.2831855f;
  const float result = normIs ? r * std::sin(angle) : r * std::cos(angle);
  normIs = !normIs;
  return result;
}
