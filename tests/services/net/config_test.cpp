// Server configuration from settings, and the best-region store kept in the preferences.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "engine/core/resources.h"
#include "engine/platform/data_folder.h"
#include "engine/platform/preferences.h"
#include "services/net/preferences_region_store.h"
#include "services/net/room_server_config.h"
#include "tests/support/test_folders.h"

namespace svc::net {
namespace {

TEST(NetConfig, ReadsTheNetSettings) {
  // A region may be a bare code or an object with its own probeDelay; both forms land in the same
  // list, in the order written.
  auto j = nlohmann::json::parse(R"({"applications": ["parkparty", "tool"],
      "regions": ["jp", {"code": "us", "probeDelay": 0.05}], "sharedPlayerKeys": ["idx", "team"], "silenceTimeout": 12})");
  std::string error;
  auto c = RoomServerConfig::FromJson(j, &error);
  ASSERT_TRUE(c) << error;
  EXPECT_EQ(c->applications.size(), 2u);
  ASSERT_EQ(c->regions.size(), 2u);
  EXPECT_EQ(c->regions[1].code, "us");
  EXPECT_DOUBLE_EQ(c->regions[1].probeDelay, 0.05);
  EXPECT_EQ(c->sharedPlayerKeys.back(), "team");
  EXPECT_DOUBLE_EQ(c->silenceTimeout, 12);
  EXPECT_EQ(c->guardedKey, "C2");  // defaults stay
}

TEST(NetConfig, RejectsWhatItDoesNotKnow) {
  // In order: an unknown key, an empty region list, a region of the wrong type, a negative
  // timeout, a string where a list belongs, and a root that is not an object. Each must also leave
  // a reason in error.
  for (const char* text : {R"({"regionz": []})", R"({"regions": []})", R"({"regions": [3]})", R"({"silenceTimeout": -1})",
                           R"({"applications": "parkparty"})", R"([1])"}) {
    std::string error;
    EXPECT_FALSE(RoomServerConfig::FromJson(nlohmann::json::parse(text), &error)) << text;
    EXPECT_FALSE(error.empty());
  }
}

TEST(NetConfig, TheProjectSettingsCarryAValidNetSection) {
  // Reads the real settings file, so an edit that breaks its net section fails here and not at
  // server start.
  std::ifstream in(engine::Resources::contentRoot() / "settings.json");
  ASSERT_TRUE(in) << "no settings.json in " << engine::Resources::contentRoot();
  auto j = nlohmann::json::parse(in);
  ASSERT_TRUE(j.contains("net"));
  std::string error;
  EXPECT_TRUE(RoomServerConfig::FromJson(j["net"], &error)) << error;
}

TEST(NetRegionStore, KeepsTheBestRegionInThePreferences) {
  // Starts from a fresh folder, so the first Load has nothing to find.
  const auto dir = pptest::FreshDataFolder("net_prefs");
  PreferencesRegionStore store;
  EXPECT_FALSE(store.Load());
  store.Save("us|jp,us");
  EXPECT_EQ(engine::Preferences::GetString("net.bestRegion"), "us|jp,us");
  engine::Preferences::Reload();  // it was written to the file
  EXPECT_EQ(store.Load(), "us|jp,us");
  store.Clear();
  engine::Preferences::Reload();
  EXPECT_FALSE(store.Load());
  // The order matters: go back to the default folder, reload so that later tests in this process
  // do not see the values saved here, and only then delete the directory.
  engine::DataFolder::ResetToDefault();
  engine::Preferences::Reload();
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace svc::net
