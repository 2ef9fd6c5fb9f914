#pragma once
// Gives each test its own empty data folder (never the user's real one) and resets the
// platform's process-wide state around it.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "engine/platform/application.h"
#include "engine/platform/atomic_file.h"
#include "engine/platform/clock.h"
#include "engine/platform/data_folder.h"
#include "engine/platform/preferences.h"
#include "engine/platform/reachability.h"

namespace engine::testing {

class TempDataFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (std::filesystem::temp_directory_path() / "pp-platform-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    DataFolder::SetPath(dir_);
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
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }

  const std::filesystem::path& dir() const { return dir_; }

  // Names of the files in the folder.
  std::set<std::string> Files() const {
    std::set<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir_)) out.insert(e.path().filename().string());
    return out;
  }

  static std::string ReadText(const std::filesystem::path& p) {
    FileContent c = AtomicFile::Read(p);
    return c.data;
  }

 private:
  std::filesystem::path dir_;
};

}  // namespace engine::testing
