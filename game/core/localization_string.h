#pragma once
// LocalizationString: a reference to one localised text (table and key) that records, screens
// and dialogs hold and resolve on demand; the resolved text is cached until the table, key or
// the service's language changes. LocalizeKey names the game's tables.
#include <string>
#include <string_view>

#include "engine/core/fields.h"
#include "game/core/localization_service.h"

enum class LocalizeKey {
  UI = 0,
  Skin = 1,
  Emote = 2,
  Stage = 3,
  Acce = 4,
  Legal = 5,
  Tutorial = 6,
  Item = 7,
  Talk = 8,
  Mission = 9,
};

ENGINE_ENUM_NAMES(LocalizeKey, {LocalizeKey::UI, "UI"}, {LocalizeKey::Skin, "Skin"}, {LocalizeKey::Emote, "Emote"},
                  {LocalizeKey::Stage, "Stage"}, {LocalizeKey::Acce, "Acce"}, {LocalizeKey::Legal, "Legal"},
                  {LocalizeKey::Tutorial, "Tutorial"}, {LocalizeKey::Item, "Item"}, {LocalizeKey::Talk, "Talk"},
                  {LocalizeKey::Mission, "Mission"});

class LocalizationString {
 public:
  std::string _csv;
  std::string _key;
  std::string _text;
  bool _isCached = false;
  bool _isLocalizedText = false;
  LocalizationService::Language _currentLangage = LocalizationService::Language::English;

  LocalizationString() = default;
  LocalizationString(std::string csv, std::string key) : _csv(std::move(csv)), _key(std::move(key)) {}
  LocalizationString(LocalizeKey table, std::string key) : _csv(GetCsvName(table)), _key(std::move(key)) {}

  static constexpr std::string_view csvRootName = "PortenasLoc - ";
  static std::string GetCsvName(LocalizeKey table);
  static std::string GetText(LocalizeKey table, std::string_view key);
  static std::string GetText(std::string_view csv, std::string_view key);
  static std::string GetUIText(std::string_view key);
  static LocalizationService::Language currentLangage();
  static bool isLanguageJp();

  const std::string& text();
  void text(std::string value);
  const std::string& csv() const { return _csv; }
  void csv(std::string value);
  const std::string& key() const { return _key; }
  void key(std::string value);
  bool isEmpty();
  bool isLocalizedText();
  void isLocalizedText(bool value) { _isLocalizedText = value; }
  void Localize();

  // Designers set the table and the key; the rest is cache.
  void VisitFields(engine::FieldVisitor& v) { v("_csv", _csv)("_key", _key); }
};
