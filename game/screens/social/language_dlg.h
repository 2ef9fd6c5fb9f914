#pragma once
// LanguageDlg: the language list of the title and the settings. Its dialog's toggles are the
// seven languages; turning one on switches the game's language at once (the tables reload, the
// choice is kept in the preferences and every localised text is told).
#include <string>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/ref.h"
#include "game/core/localization_service.h"
#include "game/presentation/message_dialog.h"

class LanguageDlg : public engine::Behaviour {
 public:
  engine::Ref<MessageDialog> messageDlg;

  // The toggles by language value.
  static const std::vector<std::string>& toggleNames();

  void Display();
  void VisitFields(engine::FieldVisitor& v) override;

 private:
  static void SetLanguage(LocalizationService::Language language);
};
