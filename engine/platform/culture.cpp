/*
 * Holds one process-wide culture name and system language behind a mutex, and translates locale
 * strings into both. Locale text is first cut down to a form such as "ja-JP", then its lower-cased
 * first part is looked up in a language table. The two values are stored independently: setting
 * the name does not change the language, while UseEnvironment and Reset set both. Getters return
 * copies, so a result stays valid after a later change.
 */
#include "engine/platform/culture.h"

#include <cctype>
#include <cstdlib>
#include <mutex>

namespace engine {
namespace {

struct CultureState {
  std::mutex mutex;
  std::string name = "en-US";
  std::string language = "English";
};

CultureState& State() {
  static CultureState state;
  return state;
}

struct LanguageCode {
  const char* code;
  const char* name;
};
// Several codes may share a name, as nb, nn and no do. Chinese is absent because LanguageOf must
// look past the code to choose between its two names.
constexpr LanguageCode kLanguages[] = {
    {"af", "Afrikaans"}, {"ar", "Arabic"},     {"eu", "Basque"},     {"be", "Belarusian"},
    {"bg", "Bulgarian"}, {"ca", "Catalan"},    {"cs", "Czech"},      {"da", "Danish"},
    {"nl", "Dutch"},     {"en", "English"},    {"et", "Estonian"},   {"fo", "Faroese"},
    {"fi", "Finnish"},   {"fr", "French"},     {"de", "German"},     {"el", "Greek"},
    {"he", "Hebrew"},    {"hu", "Hungarian"},  {"is", "Icelandic"},  {"id", "Indonesian"},
    {"it", "Italian"},   {"ja", "Japanese"},   {"ko", "Korean"},     {"lv", "Latvian"},
    {"lt", "Lithuanian"}, {"nb", "Norwegian"}, {"nn", "Norwegian"},  {"no", "Norwegian"},
    {"pl", "Polish"},    {"pt", "Portuguese"}, {"ro", "Romanian"},   {"ru", "Russian"},
    {"sh", "SerboCroatian"}, {"sr", "SerboCroatian"}, {"hr", "SerboCroatian"}, {"sk", "Slovak"},
    {"sl", "Slovenian"}, {"es", "Spanish"},    {"sv", "Swedish"},    {"th", "Thai"},
    {"tr", "Turkish"},   {"uk", "Ukrainian"},  {"vi", "Vietnamese"},
};

std::string Lower(std::string_view s) {
  std::string out(s);
  // tolower is undefined for negative values, which a plain char can hold for non-ASCII bytes,
  // hence the cast.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// "ja_JP.UTF-8@x" -> "ja-JP"; "C" and "POSIX" -> "".
std::string CultureFromLocale(std::string_view locale) {
  // With neither '.' nor '@' present the search gives npos and the whole text is kept.
  locale = locale.substr(0, locale.find_first_of(".@"));
  if (locale.empty() || locale == "C" || locale == "POSIX") return {};
  std::string out(locale);
  for (char& c : out) {
    if (c == '_') c = '-';
  }
  return out;
}

}  // namespace

std::string Culture::Name() {
  auto& st = State();
  std::lock_guard lock(st.mutex);
  return st.name;
}

void Culture::SetName(std::string_view name) {
  auto& st = State();
  std::lock_guard lock(st.mutex);
  st.name = std::string(name);
}

std::string Culture::SystemLanguage() {
  auto& st = State();
  std::lock_guard lock(st.mutex);
  return st.language;
}

void Culture::SetSystemLanguage(std::string_view language) {
  auto& st = State();
  std::lock_guard lock(st.mutex);
  st.language = std::string(language);
}

// "zh_Hant.UTF-8" becomes "zh-hant" with code "zh", and "hant" selects ChineseTraditional. "C"
// reduces to an empty code, which matches nothing and gives "Unknown".
std::string Culture::LanguageOf(std::string_view cultureName) {
  const std::string lower = Lower(CultureFromLocale(cultureName));
  const std::string code = lower.substr(0, lower.find('-'));
  if (code == "zh") {
    const bool traditional = lower.find("hant") != std::string::npos || lower.ends_with("-tw") ||
                             lower.ends_with("-hk") || lower.ends_with("-mo");
    return traditional ? "ChineseTraditional" : "ChineseSimplified";
  }
  for (const auto& l : kLanguages) {
    if (code == l.code) return l.name;
  }
  return "Unknown";
}

void Culture::UseEnvironment() {
  for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(var);
    if (value == nullptr || value[0] == '\0') continue;
    const std::string culture = CultureFromLocale(value);
    // The first variable that is set and not empty decides. If it is "C" or "POSIX" the search
    // ends with nothing changed, even when a later variable names a real locale.
    if (culture.empty()) return;
    // Each setter takes the mutex itself, so it must not be held here: std::mutex is not
    // recursive.
    SetName(culture);
    SetSystemLanguage(LanguageOf(culture));
    return;
  }
}

void Culture::Reset() {
  SetName("en-US");
  SetSystemLanguage("English");
}

}  // namespace engine
