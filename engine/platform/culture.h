#pragma once
// The device's culture ("ja-JP", "en-US": number and date formats) and system language
// ("Japanese", "English": what the device reports, which decides e.g. Japanese line breaking,
// whatever language the game itself displays). Both default to en-US / English so runs are the
// same on every machine; the main job may adopt the environment's locale with UseEnvironment.
// Thread-safe.
#include <string>
#include <string_view>

namespace engine {

class Culture {
 public:
  static std::string Name();
  static void SetName(std::string_view name);

  static std::string SystemLanguage();
  static void SetSystemLanguage(std::string_view language);

  // The language name for a culture or locale name: "ja-JP", "ja_JP.UTF-8" and "ja" all give
  // "Japanese"; "zh-TW"/"zh-Hant" give "ChineseTraditional", other "zh" "ChineseSimplified".
  // "Unknown" when the language is not known.
  static std::string LanguageOf(std::string_view cultureName);

  // Sets the culture and system language from LC_ALL / LC_MESSAGES / LANG when one names a
  // locale ("ja_JP.UTF-8" becomes "ja-JP" / "Japanese"); leaves them alone otherwise.
  static void UseEnvironment();
  // Back to en-US / English.
  static void Reset();
};

}  // namespace engine
