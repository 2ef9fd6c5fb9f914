/*
 * Lets the player pick the language from a dialog of toggles. Display turns on the toggle of the
 * current language, and a toggle turned on is mapped back through its place in toggleNames to a
 * Language value for the localization service.
 */
#include "game/screens/social/language_dlg.h"

#include "engine/core/component_registry.h"
#include "engine/core/log.h"

ENGINE_REGISTER_COMPONENT(LanguageDlg, "LanguageDlg");

const std::vector<std::string>& LanguageDlg::toggleNames() {
  // The order must match the Language values, because indexes are cast both ways: "lang_ja" at
  // index 1 sets Language value 1. Display indexes the list without a range check, so each
  // language needs an entry.
  static const std::vector<std::string> names{"lang_en", "lang_ja", "lang_ch", "lang_ru",
                                              "lang_ge", "lang_po", "lang_tu"};
  return names;
}

void LanguageDlg::SetLanguage(LocalizationService::Language language) {
  if (LocalizationService* l = LocalizationService::instance()) l->currentLanguage(language);
}

void LanguageDlg::Display() {
  MessageDialog* dlg = messageDlg.get();
  if (!dlg) {
    engine::Log::Warning("LanguageDlg.Display > no dialog");
    return;
  }
  LocalizationService* l = LocalizationService::instance();
  // Without the service English is preselected, and SetLanguage does nothing.
  const auto current = l ? l->currentLanguage() : LocalizationService::Language::English;
  const auto& names = toggleNames();
  dlg->SetToggleOn(names[static_cast<std::size_t>(current)]);
  dlg->SetToggleCallback([](const std::string& name, bool isOn) {
    // Only the toggle that goes on names the new language; reports of one going off are dropped.
    if (!isOn) return;
    int index = MessageDialog::GetToggleIndex(name, toggleNames());
    if (index >= 0) SetLanguage(static_cast<LocalizationService::Language>(index));
  });
  dlg->Display([](const std::string& name) {
    // A language toggle also reports its press as a button: the language is set once more,
    // which changes nothing; "close" only closes.
    int index = MessageDialog::GetToggleIndex(name, toggleNames());
    if (index >= 0) SetLanguage(static_cast<LocalizationService::Language>(index));
  });
}

void LanguageDlg::VisitFields(engine::FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("messageDlg", messageDlg);
}
