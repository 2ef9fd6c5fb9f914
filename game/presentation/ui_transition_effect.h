#pragma once
// UITransitionEffect: the user-interface transition effect of an image, as state. It shows or
// hides its image through a transition texture by an effect factor (0 hidden .. 1 shown); only
// the factor and the texture matter headless. (A platform facility in the real toolkit; this is
// the least of it that the screen transitions use.)
#include <memory>

#include "engine/core/behaviour.h"
#include "engine/render/texture.h"

class UITransitionEffect : public engine::Behaviour {
 public:
  float effectFactor() const { return effectFactor_; }
  void effectFactor(float v);
  const std::shared_ptr<engine::Texture>& transitionTexture() const { return transitionTexture_; }
  void transitionTexture(std::shared_ptr<engine::Texture> t) { transitionTexture_ = std::move(t); }

  void VisitFields(engine::FieldVisitor& v) override;

 private:
  float effectFactor_ = 1.0f;
  std::shared_ptr<engine::Texture> transitionTexture_;
};
