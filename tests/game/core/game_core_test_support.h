#pragma once
// Shared set-up for the game core tests: fixture content, a fresh data folder per test, and the
// engine's device settings back at their defaults afterwards.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/core/resources.h"
#include "engine/platform/clock.h"
#include "engine/platform/culture.h"
#include "engine/platform/data_folder.h"
#include "engine/platform/preferences.h"
#include "engine/platform/reachability.h"
#include "tests/support/project_root.h"
#include "tests/support/test_folders.h"

namespace gamecoretest {

using pptest::ProjectRoot;

inline std::filesystem::path FixtureContent() { return ProjectRoot() / "tests/fixtures/game_core/content"; }

// A data folder of the test's own, emptied first.
inline std::filesystem::path FreshDataFolder() { return pptest::FreshDataFolder("game_core"); }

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
