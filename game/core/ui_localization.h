#pragma once
// UILocalization: puts a table text into the text outputs of its scene object (a UI text
// and/or a rich-text label) and refreshes them whenever the language changes. Missing keys and
// "[EMPTY]" texts show in red, so they are seen in play.
#include <optional>
#include <string>

#include "engine/core/behaviour.h"
#include "engine/core/fields.h"
#include "engine/core/ref.h"
#include "engine/time/routine.h"
#include "engine/ui/text.h"

class UILocalization : public engine::Behaviour {
 public:
  std::string _csv;
  std::string _key;
  engine::Ref<engine::Text> UiText;
  engine::Ref<engine::TextLabel> tmText;

  void Csv(std::string value);
  void Key(std::string value);
  void Localize();
  void SetTextValue(const std::string& text);
  // The key this object shows: _key, or else the shown text when the table holds it as a key.
  std::optional<std::string> DefaultKey();

  void Start() override;
  void OnDestroy() override;
  void VisitFields(engine::FieldVisitor& v) override;

 private:
  engine::Routine LocalizeWhenLoaded();
  void FindOutputs();
};
