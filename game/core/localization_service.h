#pragma once
// LocalizationService: loads the localisation tables (comma-separated, one key column and one
// column per language) for the current language and answers text lookups. One service per run,
// made from the "LocalizationSetting" template on first use and kept across scene loads. The
// chosen language is stored in the preference "localization".
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/event.h"
#include "engine/core/fields.h"
#include "engine/core/ref.h"

class LocalizationService : public engine::Behaviour {
 public:
  enum class Language {
    English = 0,
    Japanese = 1,
    Chinese = 2,
    Russian = 3,
    German = 4,
    Portuguese = 5,
    Turkish = 6,
  };

  struct LanguageSet {
    Language language = Language::English;
    std::string excelLanguageName;  // the header of this language's column in the table files
    void VisitFields(engine::FieldVisitor& v) { v("language", language)("excelLanguageName", excelLanguageName); }
  };

  // One loaded table: texts by key, and the keys in the order they were read.
  struct Table {
    std::vector<std::pair<std::string, std::string>> entries;
    std::unordered_map<std::string, std::size_t> index;
    const std::string* Find(std::string_view key) const;
  };
  using Library = std::unordered_map<std::string, Table>;

  static engine::Ref<LocalizationService> _instance;
  static std::string LocalizationPath;  // "Localization/"
  static constexpr std::string_view DefaultLocalizationName = "English";
  static bool isBackupLocalization;
  static constexpr std::string_view PreferenceKey = "localization";
  static constexpr std::string_view ErrorKeyFormat = "[ERROR KEY {0}]";

  Language _currentLanguage = Language::English;
  std::vector<std::string> LocalizationFiles;
  std::vector<LanguageSet> languageSets;
  engine::Event<> OnChangeLocalization;
  std::optional<Library> _localizationLibrary;

  // The service, made from the "LocalizationSetting" template when there is none (nullptr,
  // logged, when the template cannot make one).
  static LocalizationService* instance();
  static bool hasInstance();

  Language currentLanguage() const { return _currentLanguage; }
  void currentLanguage(Language language);
  Language Localization() const { return _currentLanguage; }
  void Localization(Language language) { currentLanguage(language); }

  bool IsInitalized() const;
  const Library& localizationLibrary();
  void Initialize();
  void Reload();
  Language GetLocalization() const;
  void SetLocalization(Language language) const;

  std::string GetTextByKeyWithLocalize(std::string_view csv, std::string_view key, Language language);
  std::string GetTextByKey(std::string_view csv, std::string_view key);
  bool Exists(std::string_view csv, std::string_view key, Language language);
  // Texts of a loaded table in the order their keys were read; none when it is not loaded.
  std::optional<std::vector<std::string>> GetLocalizations(std::string_view csv) const;
  static std::optional<std::string> LoadLocalizationText(std::string_view name);

  // The table built from a text, as the loader builds it; `tableName` names log lines.
  static Table BuildTable(std::string_view text, std::string_view excelLanguageName, std::string_view tableName);
  static std::string MissingKeyText(std::string_view key);

  void VisitFields(engine::FieldVisitor& v) override;
  void Awake() override;
  void OnDestroy() override;

 private:
  void LoadAll(Language language);
};

ENGINE_ENUM_NAMES(LocalizationService::Language, {LocalizationService::Language::English, "English"},
                  {LocalizationService::Language::Japanese, "Japanese"},
                  {LocalizationService::Language::Chinese, "Chinese"},
                  {LocalizationService::Language::Russian, "Russian"},
                  {LocalizationService::Language::German, "German"},
                  {LocalizationService::Language::Portuguese, "Portuguese"},
                  {LocalizationService::Language::Turkish, "Turkish"});
