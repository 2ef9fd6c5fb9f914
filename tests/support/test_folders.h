#pragma once
// Folders a test may write into, never the user's real data folder.
//   FreshTestFolder / FreshDataFolder: one folder per running test, named after it and emptied
//     first, left behind afterwards so a failed run can be looked at.
//   TempFolder: a uniquely named folder that goes away with the object.
#include <filesystem>
#include <string_view>

namespace pptest {

// "<temp>/<prefix>_<Suite>_<Test>", empty.
std::filesystem::path FreshTestFolder(std::string_view prefix);

// FreshTestFolder made the engine's data folder, with the preferences reloaded from it.
std::filesystem::path FreshDataFolder(std::string_view prefix);

class TempFolder {
 public:
  enum class Medium { Disk, MemoryIfAvailable };
  // "<temp>/<prefix>-XXXXXX"; in /dev/shm for MemoryIfAvailable when it can be written (tests
  // that make many short databases skip the disk syncs there).
  explicit TempFolder(std::string_view prefix, Medium medium = Medium::Disk);
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace pptest
