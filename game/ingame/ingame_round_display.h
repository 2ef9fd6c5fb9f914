#pragma once
// IngameRoundDisplay: the stage's title and overview shown as the round opens.
#include <string>

#include "engine/core/fields.h"
#include "engine/core/ref.h"
#include "game/core/singleton_behaviour.h"

namespace engine {
class TextGraphic;
}

class IngameRoundDisplay : public SingletonBehaviour<IngameRoundDisplay> {
 public:
  engine::Ref<engine::TextGraphic> titleTextUI;
  engine::Ref<engine::TextGraphic> valueTextUI;

  void SetTitle(const std::string& text);
  void SetValue(const std::string& text);
  void VisitFields(engine::FieldVisitor& v) override;
};
