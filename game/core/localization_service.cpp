/*
 * Keeps the texts of one language in memory and answers lookups by table name and key. Loading
 * goes through LoadAll, which reads each listed file, has BuildTable pick the language's column,
 * replaces the library, stores the choice and raises OnChangeLocalization. Table names are
 * upper-cased on loading and on lookup, while keys must match exactly. A lookup that names another
 * language switches the whole service to it.
 */
#include "game/core/localization_service.h"

#include "engine/core/component_registry.h"
#include "engine/core/log.h"
#include "engine/core/object_api.h"
#include "engine/core/resources.h"
#include "engine/core/scene_manager.h"
#include "engine/platform/culture.h"
#include "engine/platform/preferences.h"
#include "engine/text/format.h"
#include "engine/text/strings.h"
#include "game/core/csv_parser.h"
#include "game/core/type_data.h"

ENGINE_REGISTER_COMPONENT(LocalizationService, "LocalizationService");

engine::Ref<LocalizationService> LocalizationService::_instance;
std::string LocalizationService::LocalizationPath = "Localization/";
bool LocalizationService::isBackupLocalization = true;

namespace {

std::string Upper(std::string_view s) { return engine::text::ToUpper(s); }

}  // namespace

// The index holds positions, not pointers, so it stays right when entries grows or the table is
// moved. The returned pointer lasts only as long as the table is unchanged.
const std::string* LocalizationService::Table::Find(std::string_view key) const {
  auto it = index.find(std::string(key));
  return it == index.end() ? nullptr : &entries[it->second].second;
}

// ---- instance ----------------------------------------------------------------------------

LocalizationService* LocalizationService::instance() {
  if (LocalizationService* s = _instance.get()) return s;
  auto tpl = engine::Resources::LoadTemplate("LocalizationSetting");
  if (!tpl) {
    engine::Log::Error("LocalizationService.instance > the template LocalizationSetting did not load");
    return nullptr;
  }
  engine::SceneObject* obj = engine::Instantiate(*tpl);
  LocalizationService* service = obj ? obj->GetComponent<LocalizationService>() : nullptr;
  if (!service) {
    engine::Log::Error("LocalizationService.instance > LocalizationSetting holds no LocalizationService");
    // Removes the useless object, so repeated failing calls do not pile up copies.
    if (obj) engine::Destroy(obj);
    return nullptr;
  }
  // Awake may have registered a service already; that one is kept and returned.
  if (!_instance) _instance = service;
  return _instance.get();
}

bool LocalizationService::hasInstance() { return static_cast<bool>(_instance); }

void LocalizationService::VisitFields(engine::FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("LocalizationFiles", LocalizationFiles)("languageSets", languageSets);
}

void LocalizationService::Awake() {
  // Registered here already, so that anything the first load calls finds this service rather
  // than making a second one.
  if (!_instance) _instance = this;
  if (gameObject()->transform()->parent() == nullptr) engine::DontDestroyOnLoad(gameObject());
  Initialize();
}

void LocalizationService::OnDestroy() {
  // Only the registered service clears the reference, so destroying a duplicate leaves the real
  // one reachable.
  if (_instance.get() == this) _instance = nullptr;
}

// ---- languages and loading -----------------------------------------------------------------

void LocalizationService::currentLanguage(Language language) {
  // The library test matters on the first load: _currentLanguage starts as English, and without
  // the test a first request for English would load nothing.
  if (_localizationLibrary && language == _currentLanguage) return;
  LoadAll(language);
}

bool LocalizationService::IsInitalized() const {
  // LoadAll stores a table for each file, even an empty one for a file it could not read, so this
  // tells that loading ran, not that it succeeded. File names must differ by more than case, or
  // they share one entry and the counts never match.
  return _localizationLibrary && _localizationLibrary->size() == LocalizationFiles.size();
}

// LoadAll always fills the library, so the dereference holds after Initialize. The reference is
// good only until the next load replaces the contents.
const LocalizationService::Library& LocalizationService::localizationLibrary() {
  if (!_localizationLibrary) Initialize();
  return *_localizationLibrary;
}

void LocalizationService::Initialize() {
  // Without the reset, currentLanguage would return early when the chosen language is already the
  // current one.
  _localizationLibrary.reset();
  Localization(GetLocalization());
}

// Unlike Initialize, this keeps the language in use and does not consult the preference or the
// device.
void LocalizationService::Reload() {
  _localizationLibrary.reset();
  Localization(_currentLanguage);
}

// The device language is the default for the stored one: on a German device with no preference the
// result is German, and a device language outside the enum gives English.
LocalizationService::Language LocalizationService::GetLocalization() const {
  const std::string system = engine::Culture::SystemLanguage();
  const Language def = TypeData<Language>::ToType(system, Language::English);
  if (!isBackupLocalization) return def;
  const std::string stored = engine::Preferences::GetString(PreferenceKey, TypeData<Language>::NameOf(def));
  // A stored name that is no language of ours falls back to the device's language.
  return TypeData<Language>::ToType(stored, def);
}

// Writes the preference only; the loaded texts and _currentLanguage stay as they are.
void LocalizationService::SetLocalization(Language language) const {
  if (isBackupLocalization) engine::Preferences::SetString(PreferenceKey, TypeData<Language>::NameOf(language));
}

// Builds the new library in a local, so the member is replaced in one step once all files are
// done. When a language is listed twice in languageSets, the first entry counts.
void LocalizationService::LoadAll(Language language) {
  Library library;
  const LanguageSet* set = nullptr;
  for (const auto& s : languageSets) {
    if (s.language == language) {
      set = &s;
      break;
    }
  }
  for (const std::string& file : LocalizationFiles) {
    const std::string name = Upper(file);
    Table table;
    const auto text = LoadLocalizationText(name);
    if (!text) {
      engine::Log::Warning("LocalizationService.Load > no table " + LocalizationPath + name);
    } else if (!set) {
      engine::Log::Warning("LocalizationService.Load > no language set for " +
                           std::string(TypeData<Language>::NameOf(language)));
    } else {
      table = BuildTable(*text, set->excelLanguageName, name);
    }
    // Stored even when loading failed: the table is then empty, and its keys give the missing-key
    // text.
    library[name] = std::move(table);
  }
  _localizationLibrary = std::move(library);
  _currentLanguage = language;
  SetLocalization(language);
  // Raised last, so listeners already read the new texts, and a listener that sets the same
  // language again returns at once instead of loading in a loop.
  OnChangeLocalization.Invoke();
}

std::optional<std::string> LocalizationService::LoadLocalizationText(std::string_view name) {
  return engine::Resources::LoadText(LocalizationPath + std::string(name));
}

std::string LocalizationService::MissingKeyText(std::string_view key) {
  return engine::text::Format(ErrorKeyFormat, key);
}

namespace {

// Appends the rows from skipRows on, taking the key from the first cell and the text from the
// given column. Rows that cannot be used are skipped one by one, so the others still load.
void AddRows(LocalizationService::Table& table, const CsvParser::Result& parsed, std::size_t skipRows,
             std::size_t column, std::string_view tableName) {
  for (std::size_t r = skipRows; r < parsed.rows.size(); ++r) {
    const auto& row = parsed.rows[r];
    const std::string where = "LocalizationService.LoadTable > " + std::string(tableName) + " line " +
                              std::to_string(parsed.rowLines[r]) + ": ";
    if (row.empty()) {
      engine::Log::Warning(where + "blank line skipped");
      continue;
    }
    const std::string& key = row[0];
    // Rows without a key are passed over without a warning.
    if (key.empty()) continue;
    if (column >= row.size()) {
      engine::Log::Warning(where + "key " + key + " has no cell in the language column");
      continue;
    }
    // The first row with a key wins; later ones are only logged.
    if (table.index.contains(key)) {
      engine::Log::Warning(engine::text::Format("Key {0} already exist", key));
      continue;
    }
    // The size before appending is the position the new entry gets, so this must come before the
    // emplace_back.
    table.index.emplace(key, table.entries.size());
    // A backslash followed by n in the cell becomes a real line break.
    table.entries.emplace_back(key, engine::text::Replace(row[column], "\\n", "\n"));
  }
}

}  // namespace

// Finds the language's column in the first row, then adds the rows below it. An empty text or an
// unknown column gives an empty table.
LocalizationService::Table LocalizationService::BuildTable(std::string_view text, std::string_view excelLanguageName,
                                                           std::string_view tableName) {
  Table table;
  const auto lines = CsvParser::SplitLines(text);
  CsvParser::Result parsed = CsvParser::ReadLines(lines);
  if (parsed.rows.empty()) return table;
  const auto& header = parsed.rows[0];
  // The header's size stands for "not found", as no valid position reaches it.
  std::size_t column = header.size();
  for (std::size_t i = 0; i < header.size(); ++i) {
    if (header[i] == excelLanguageName) {
      column = i;
      break;
    }
  }
  if (column == header.size()) {
    engine::Log::Warning("LocalizationService.LoadTable > " + std::string(tableName) + ": no column " +
                         std::string(excelLanguageName));
    return table;
  }
  // A quote that never closes would swallow the rest of the file: that row is dropped and
  // reading goes on from the line after it, so one bad cell costs one row.
  std::size_t skip = 1;
  while (parsed.unterminatedQuoteLine != 0) {
    const std::size_t badLine = parsed.unterminatedQuoteLine;
    CsvParser::Result good;
    for (std::size_t r = 0; r < parsed.rows.size(); ++r) {
      // Rows before the bad line are sound and kept; the row holding the open quote and whatever
      // it swallowed are left out.
      if (parsed.rowLines[r] >= badLine) break;
      good.rows.push_back(parsed.rows[r]);
      good.rowLines.push_back(parsed.rowLines[r]);
    }
    AddRows(table, good, skip, column, tableName);
    engine::Log::Warning("LocalizationService.LoadTable > " + std::string(tableName) + " line " +
                         std::to_string(badLine) + ": unterminated quote, row skipped");
    // The header belonged to the first part, so what is read from here on starts with data rows.
    skip = 0;
    if (badLine >= lines.size()) return table;
    std::vector<std::string_view> rest(lines.begin() + static_cast<std::ptrdiff_t>(badLine), lines.end());
    // This replaces the rows that header refers to, so header must not be used after this point;
    // column stays valid because it is a plain position.
    parsed = CsvParser::ReadLines(rest, badLine + 1);
  }
  AddRows(table, parsed, skip, column, tableName);
  return table;
}

// ---- lookups -------------------------------------------------------------------------------

std::string LocalizationService::GetTextByKeyWithLocalize(std::string_view csv, std::string_view key,
                                                          Language language) {
  // An empty name or key gives empty text, whereas an unknown table or key gives the visible
  // missing-key text.
  if (csv.empty() || key.empty()) return {};
  // When the language differs, this reloads all tables, stores the preference and notifies
  // listeners, so mixing languages call by call is costly.
  Localization(language);
  const auto& lib = localizationLibrary();
  auto it = lib.find(Upper(csv));
  if (it == lib.end()) return MissingKeyText(key);
  const std::string* text = it->second.Find(key);
  return text ? *text : MissingKeyText(key);
}

std::string LocalizationService::GetTextByKey(std::string_view csv, std::string_view key) {
  return GetTextByKeyWithLocalize(csv, key, _currentLanguage);
}

// Although it only asks a question, this switches the service to the given language just as the
// text lookup does.
bool LocalizationService::Exists(std::string_view csv, std::string_view key, Language language) {
  if (csv.empty() || key.empty()) return false;
  Localization(language);
  const auto& lib = localizationLibrary();
  auto it = lib.find(Upper(csv));
  return it != lib.end() && it->second.Find(key) != nullptr;
}

// Does not trigger a load. No value means the table is not in the library; an empty list means it
// is there but has no entries, as after a failed read.
std::optional<std::vector<std::string>> LocalizationService::GetLocalizations(std::string_view csv) const {
  if (!_localizationLibrary) return std::nullopt;
  auto it = _localizationLibrary->find(Upper(csv));
  if (it == _localizationLibrary->end()) return std::nullopt;
  std::vector<std::string> out;
  out.reserve(it->second.entries.size());
  for (const auto& e : it->second.entries) out.push_back(e.second);
  return out;
}
