#pragma once
// IngameRoundDisplay: the stage's title and overview shown as the round opens.
#include <string>

#include "engine/core/fields.h"
#include "engine/core/ref.h"
#include "game/network/client_singleton.h"

namespace engine {
class TextGraphic;
}

class IngameRoundDisplay : public Project::Networking::ClientSingleton<IngameRoundDisplay> {
 public:
  engine::Ref<engine::TextGraphic> titleTextUI;
  engine::Ref<engine::TextGraphic> valueTextUI;

  void SetTitle(const std::string& text);
  void SetValue(const std::string& text);
  void VisitFields(engine::FieldVisitor& v) override;
};
