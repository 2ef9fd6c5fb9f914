/*
 * Turns a table and a key into display text through LocalizationService. The static helpers look a
 * text up on every call, while an instance keeps its result: text(), isEmpty() and
 * isLocalizedText() run Localize() first, which asks the service again only when the cache is
 * stale. Changing the table or key merely marks it stale, so the lookup waits for the next read.
 */
#include "game/core/localization_string.h"

#include "game/core/type_data.h"

std::string LocalizationString::GetCsvName(LocalizeKey table) {
  // The enum's registered name is appended, so LocalizeKey::UI gives "PortenasLoc - UI".
  return std::string(csvRootName) + std::string(TypeData<LocalizeKey>::NameOf(table));
}

std::string LocalizationString::GetText(LocalizeKey table, std::string_view key) {
  return GetText(GetCsvName(table), key);
}

std::string LocalizationString::GetText(std::string_view csv, std::string_view key) {
  LocalizationService* service = LocalizationService::instance();
  if (!service) return key.empty() ? std::string() : LocalizationService::MissingKeyText(key);
  return service->GetTextByKey(csv, key);
}

std::string LocalizationString::GetUIText(std::string_view key) { return GetText(LocalizeKey::UI, key); }

LocalizationService::Language LocalizationString::currentLangage() {
  LocalizationService* service = LocalizationService::instance();
  return service ? service->currentLanguage() : LocalizationService::Language::English;
}

bool LocalizationString::isLanguageJp() { return currentLangage() == LocalizationService::Language::Japanese; }

const std::string& LocalizationString::text() {
  Localize();
  return _text;
}

void LocalizationString::text(std::string value) {
  _text = std::move(value);
  // Counts as resolved, so Localize() keeps this text for as long as the service's language equals
  // _currentLangage.
  _isCached = true;
}

void LocalizationString::csv(std::string value) {
  _csv = std::move(value);
  _isCached = false;
}

void LocalizationString::key(std::string value) {
  _key = std::move(value);
  _isCached = false;
}

bool LocalizationString::isEmpty() {
  Localize();
  return _text.empty();
}

bool LocalizationString::isLocalizedText() {
  Localize();
  return _isLocalizedText;
}

void LocalizationString::Localize() {
  // Resolving never creates the service: a text asked for before it exists stays unresolved.
  if (!LocalizationService::hasInstance()) return;
  LocalizationService* service = LocalizationService::instance();
  if (_isCached) {
    // Text resolved in English is looked up again on the first read after the service switches to
    // Japanese.
    if (service->currentLanguage() != _currentLangage) {
      _isCached = false;
    } else {
      return;
    }
  }
  _text = service->GetTextByKey(_csv, _key);
  _isLocalizedText = true;
  _isCached = true;
  _currentLangage = service->currentLanguage();
}
