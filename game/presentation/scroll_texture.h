#pragma once
// ScrollTexture: scrolls a texture of its renderers' materials by a constant speed (offset per
// second, growing without wrapping).
#include <memory>
#include <string>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/math/vector2.h"
#include "engine/render/material.h"

class ScrollTexture : public engine::Behaviour {
 public:
  std::vector<std::shared_ptr<engine::Material>> materials;
  std::string propertyName = "_AlbedoMap";
  engine::Vector2 uvScroll;
  engine::Vector2 currentUV;
  int propertyId = 0;

  void Start() override;
  void Update() override;
  void VisitFields(engine::FieldVisitor& v) override;
};
