// A binary started from a folder outside the project, without PARKPARTY_ROOT, reads the same
// content as one started at the project root: the content root, the whole catalogue, the id salt
// and the backend's master data. The whole process runs from a temporary folder, so every lazily
// loaded piece of content is first read from there.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>

#include "engine/core/resources.h"
#include "engine/time/runtime.h"
#include "game/core/id_generator.h"
#include "game/playerdata/collection_data.h"
#include "services/backend/service.h"
#include "tests/support/test_folders.h"

namespace {

namespace fs = std::filesystem;

const fs::path kProjectContent = fs::path(PARKPARTY_SOURCE_ROOT) / "content";

// The folder the process runs from: a temporary folder of this process only (ctest runs the
// tests of this file as processes side by side).
std::optional<pptest::TempFolder>& Elsewhere() {
  static std::optional<pptest::TempFolder> folder;
  return folder;
}
fs::path ElsewhereFolder() { return fs::canonical(Elsewhere()->path()); }

class StartedElsewhere : public ::testing::Environment {
 public:
  void SetUp() override {
    ::unsetenv("PARKPARTY_ROOT");
    Elsewhere().emplace("parkparty_started_elsewhere");
    fs::create_directories(ElsewhereFolder() / "data");
    ASSERT_EQ(::chdir(ElsewhereFolder().c_str()), 0);
  }
  void TearDown() override {
    ASSERT_EQ(::chdir("/"), 0);
    Elsewhere().reset();
  }
};
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new StartedElsewhere);

TEST(StartedElsewhere, TheWorkingFolderIsOutsideTheProject) {
  const fs::path working = fs::current_path();
  EXPECT_EQ(working, ElsewhereFolder());
  EXPECT_FALSE(fs::exists(working / "content"));
}

TEST(StartedElsewhere, TheContentRootIsTheProjectsContent) {
  EXPECT_TRUE(fs::equivalent(engine::Resources::contentRoot(), kProjectContent))
      << engine::Resources::contentRoot();
}

TEST(StartedElsewhere, TheWholeCatalogueLoads) {
  engine::Runtime runtime;
  CollectionData reference;
  ASSERT_TRUE(reference.LoadFrom((kProjectContent / "catalogue").string()));
  std::size_t entries = 0;
  for (int type = static_cast<int>(CollectType::Action); type <= static_cast<int>(CollectType::TresureItem); ++type) {
    const auto collectType = static_cast<CollectType>(type);
    CollectionBase* loaded = CollectionData::instance().GetCollection(collectType);
    CollectionBase* expected = reference.GetCollection(collectType);
    ASSERT_NE(expected, nullptr) << type;
    ASSERT_NE(loaded, nullptr) << type;
    EXPECT_EQ(loaded->ids(), expected->ids()) << "collection type " << type;
    entries += expected->ids().size();
  }
  EXPECT_EQ(CollectionData::instance().tipsCollection.items.size(), reference.tipsCollection.items.size());
  EXPECT_GT(entries, 20u);
}

TEST(StartedElsewhere, TheIdSaltIsTheProjectsSalt) {
  std::ifstream in(kProjectContent / "settings.json");
  const auto settings = nlohmann::json::parse(in);
  const std::string salt = settings["idGenerator"]["salt"].get<std::string>();
  ASSERT_FALSE(salt.empty());
  EXPECT_EQ(IdGenerator::salt(), salt);
}

TEST(StartedElsewhere, TheBackendSeedsItsMasterDataFromTheContentRoot) {
  svc::backend::ServiceOptions options;
  options.dataDir = (ElsewhereFolder() / "data").string();
  options.pbkdf2Iterations = 1000;
  std::string error;
  auto service = svc::backend::Service::Open(options, &error);
  EXPECT_TRUE(service) << error;
}

}  // namespace
