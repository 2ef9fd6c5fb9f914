#pragma once
// Light: a light source's state (type, colour, intensity, range). Nothing is lit; scripts fade
// and recolour lights and tests read the values.
#include "engine/core/behaviour.h"
#include "engine/core/fields.h"
#include "engine/math/color.h"

namespace engine {

enum class LightType { Spot = 0, Directional = 1, Point = 2, Area = 3 };
enum class LightShadows { None = 0, Hard = 1, Soft = 2 };

class Light : public Behaviour {
 public:
  LightType type = LightType::Point;
  Color color = Color::white();
  float intensity = 1.0f;
  float range = 10.0f;
  float spotAngle = 30.0f;
  LightShadows shadows = LightShadows::None;
  int cullingMask = -1;

  void VisitFields(FieldVisitor& v) override {
    Behaviour::VisitFields(v);
    v("type", type)("color", color)("intensity", intensity)("range", range)("spotAngle", spotAngle);
    v("shadows", shadows)("cullingMask", cullingMask);
  }
};

}  // namespace engine

ENGINE_ENUM_NAMES(engine::LightType, {engine::LightType::Spot, "Spot"}, {engine::LightType::Directional, "Directional"},
                  {engine::LightType::Point, "Point"}, {engine::LightType::Area, "Area"});
ENGINE_ENUM_NAMES(engine::LightShadows, {engine::LightShadows::None, "None"}, {engine::LightShadows::Hard, "Hard"},
                  {engine::LightShadows::Soft, "Soft"});
