#pragma once
// Shared set-up for the game core tests: fixture content, a fresh data folder per test, and the
// engine's device settings back at their defaults afterwards.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/core/resources.h"
#include "engine/platform/clock.h"
#include "engine/platform/culture.h"
#include "engine/platform/data_folder.h"
#include "engine/platform/preferences.h"
#include "engine/platform/reachability.h"

namespace gamecoretest {

inline std::filesystem::path ProjectRoot() {
  const char* root = std::getenv("PARKPARTY_ROOT");
  return root && *root ? std::filesystem::path(root) : std::filesystem::current_path();
}

inline std::filesystem::path FixtureContent() { return ProjectRoot() / "tests/fixtures/game_core/content"; }

// A data folder of the test's own, emptied first.
inline std::filesystem::path FreshDataFolder() {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string("game_core_") + info->test_suite_name() + "_" + info->name();
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  const std::filesystem::path dir = std::filesystem::path(::testing::TempDir()) / name;
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  std::filesystem::create_directories(dir, ec);
  engine::DataFolder::SetPath(dir);
  engine::Preferences::Reload();
  return dir;
}

// Puts device state back: culture, clock, zone, reachability, content root.
struct DeviceReset {
  ~DeviceReset() {
    engine::Culture::Reset();
    engine::Clock::UseReal();
    engine::Clock::UseSystemTimeZone();
    engine::Reachability::Reset();
    engine::Resources::SetContentRoot({});
  }
};

}  // namespace gamecoretest
