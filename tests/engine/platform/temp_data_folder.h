#pragma once
// Gives each test its own empty data folder (never the user's real one) and resets the
// platform's process-wide state around it.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/platform/application.h"
#include "engine/platform/atomic_file.h"
#include "engine/platform/clock.h"
#include "engine/platform/data_folder.h"
#include "engine/platform/preferences.h"
#include "engine/platform/reachability.h"
#include "tests/support/test_folders.h"

namespace engine::testing {

class TempDataFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_.emplace("pp-platform");
    DataFolder::SetPath(dir());
    Preferences::Reload();
    Clock::SetFixed(1700000000000);  // 2023-11-14T22:13:20Z
    Clock::SetTimeZone(TimeZone::Utc());
    Reachability::Reset();
    Application::ResetState();
    AtomicFile::InjectFaultForTests(AtomicFile::Fault::None);
  }
  void TearDown() override {
    AtomicFile::InjectFaultForTests(AtomicFile::Fault::None);
    Clock::UseReal();
    folder_.reset();
  }

  const std::filesystem::path& dir() const { return folder_->path(); }

  // Names of the files in the folder.
  std::set<std::string> Files() const {
    std::set<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir())) out.insert(e.path().filename().string());
    return out;
  }

  static std::string ReadText(const std::filesystem::path& p) {
    FileContent c = AtomicFile::Read(p);
    return c.data;
  }

 private:
  std::optional<pptest::TempFolder> folder_;
};

}  // namespace engine::testing
