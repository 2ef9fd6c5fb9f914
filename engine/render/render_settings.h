#pragma once
// RenderSettings: the scene-wide fog. Only state here (nothing is drawn); scripts read and swap it.
#include "engine/core/fields.h"
#include "engine/math/color.h"

namespace engine {

enum class FogMode { Linear = 1, Exponential = 2, ExponentialSquared = 3 };

class RenderSettings {
 public:
  static bool fog();
  static void fog(bool value);
  static Color fogColor();
  static void fogColor(Color value);
  static FogMode fogMode();
  static void fogMode(FogMode value);
  static float fogDensity();
  static void fogDensity(float value);
  static float fogStartDistance();
  static void fogStartDistance(float value);
  static float fogEndDistance();
  static void fogEndDistance(float value);
};

}  // namespace engine

ENGINE_ENUM_NAMES(engine::FogMode, {engine::FogMode::Linear, "Linear"}, {engine::FogMode::Exponential, "Exponential"},
                  {engine::FogMode::ExponentialSquared, "ExponentialSquared"});
