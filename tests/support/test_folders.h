#pragma once
// Folders a test may write into, never the user's real data folder. Every one is made with
// mkdtemp, so it belongs to the one process that made it: two tests, two ctest runs or two
// checkouts on one machine never share one.
//   FreshTestFolder / FreshDataFolder: an empty folder named after the running test, removed
//     when the test binary ends if that test passed, kept (and named on standard error) if it
//     failed, so a failed run can be looked at.
//   TempFolder: a folder that goes away with the object.
#include <filesystem>
#include <string_view>

namespace pptest {

// "<temp>/<prefix>_<Suite>_<Test>-XXXXXX", new and empty on every call.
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
