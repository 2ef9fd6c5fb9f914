#pragma once
// DoAdapterTransition: drives a screen transition effect from a DoAnimation. On its first use it
// captures the screen (the picture arrives at the end of the frame, on the raw image of the
// effect's object), and only then counts as ready; the tweened value is the effect factor,
// shown through the transition texture chosen by key.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/ref.h"
#include "engine/render/texture.h"
#include "engine/time/routine.h"
#include "game/presentation/do_actions.h"
#include "game/presentation/ui_transition_effect.h"

namespace DoAdapters {

class DoAdapterTransition : public engine::Behaviour, public DoActions::IDoActionAdapter {
 public:
  struct TransitionData {
    std::string key;
    std::shared_ptr<engine::Texture> texture;
    void VisitFields(engine::FieldVisitor& v) { v("key", key)("texture", texture); }
  };

  engine::Ref<UITransitionEffect> effect;
  std::vector<TransitionData> transitionTextures;
  bool initalized = false;

  void OnInitalize(std::function<void()> onDone) override;
  float GetValue() override;
  void SetValue(float value) override;
  void SetTransitionTexture(const std::string& key);
  // Asks for the current screen as a texture; shows it on the effect's raw image, then onDone.
  void SnapCapture(std::function<void()> onDone);

  void VisitFields(engine::FieldVisitor& v) override;

 private:
  engine::Routine Capture(std::function<void()> onDone);
};

}  // namespace DoAdapters
