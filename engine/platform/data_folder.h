#pragma once
// The folder where everything the game writes lives (save, preferences, caches, credentials).
// Default: $XDG_DATA_HOME/parkparty, else ~/.local/share/parkparty. The main job's `--data DIR`
// and tests (a fresh temporary folder) choose another with SetPath. Thread-safe.
#include <filesystem>

namespace engine {

class DataFolder {
 public:
  // The folder, created (mode 0700) when missing; a creation failure is logged once per path
  // and the path is still returned, so the write that follows fails with its own clear message.
  static std::filesystem::path Path();
  static void SetPath(const std::filesystem::path& path);
  // Back to the default location.
  static void ResetToDefault();
  // The default location as the environment gives it (not created).
  static std::filesystem::path DefaultPath();
  // A file inside the folder.
  static std::filesystem::path File(std::string_view name);
};

}  // namespace engine
