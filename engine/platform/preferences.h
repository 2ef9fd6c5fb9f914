#pragma once
// Small persistent settings (chosen language, last play focus, counters), kept as JSON in
// prefs.json in the data folder. Reads and writes work on memory; Save (and the application's
// quit) writes the file atomically. A corrupt file is logged, set aside and replaced by an empty
// set. Values keep their type: GetInt of a string key gives the default. Thread-safe.
#include <string>
#include <string_view>

namespace engine {

class Preferences {
 public:
  static std::string GetString(std::string_view key, std::string_view def = "");
  static void SetString(std::string_view key, std::string_view value);
  static int GetInt(std::string_view key, int def = 0);
  static void SetInt(std::string_view key, int value);
  static float GetFloat(std::string_view key, float def = 0);  // an int value reads as float
  static void SetFloat(std::string_view key, float value);
  static bool HasKey(std::string_view key);
  static void DeleteKey(std::string_view key);
  // Empties the set in memory; the file changes at the next Save.
  static void DeleteAll();
  // Writes prefs.json when something changed since the last load or save. A failed write is
  // logged and the changes stay pending for the next Save.
  static void Save();
  // Drops what is in memory (unsaved changes too) and reads the file again from the current
  // data folder; for tests and after DataFolder::SetPath.
  static void Reload();

  static constexpr std::string_view kFileName = "prefs.json";
};

}  // namespace engine
