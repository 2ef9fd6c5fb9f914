/*
 * Pins down where user data goes: the default path taken from the environment, a folder chosen
 * with SetPath, and preferences that move with that choice. The chosen folder is process-wide
 * state, which is why the preferences test follows each SetPath with a Reload.
 */
#include "engine/platform/data_folder.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <optional>
#include <string>

#include "temp_data_folder.h"

namespace engine::testing {
namespace {

class DataFolderTest : public TempDataFolder {};

// Restores an environment variable when the test ends.
class EnvGuard {
 public:
  explicit EnvGuard(const char* name) : name_(name) {
    // Copied into a string because a later setenv may invalidate the pointer getenv returned. A
    // variable that was unset leaves old_ empty, so the destructor unsets it again instead of
    // setting it to an empty value.
    if (const char* v = std::getenv(name)) old_ = v;
  }
  ~EnvGuard() {
    if (old_) ::setenv(name_, old_->c_str(), 1);
    else ::unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST_F(DataFolderTest, DefaultFollowsXdgDataHomeThenHome) {
  // The guards must exist before the first setenv, or they would store the test's values as the
  // old ones.
  EnvGuard xdg("XDG_DATA_HOME"), home("HOME");
  ::setenv("XDG_DATA_HOME", "/srv/data", 1);
  EXPECT_EQ(DataFolder::DefaultPath(), std::filesystem::path("/srv/data/parkparty"));
  ::setenv("XDG_DATA_HOME", "relative/ignored", 1);  // the XDG rules ignore relative paths
  ::setenv("HOME", "/home/player", 1);
  EXPECT_EQ(DataFolder::DefaultPath(), std::filesystem::path("/home/player/.local/share/parkparty"));
  ::unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(DataFolder::DefaultPath(), std::filesystem::path("/home/player/.local/share/parkparty"));
}

TEST_F(DataFolderTest, ChosenFolderIsCreatedOnDemandForTheUserOnly) {
  const auto nested = dir() / "a" / "b";
  DataFolder::SetPath(nested);
  EXPECT_FALSE(std::filesystem::exists(nested));
  // Path() is the call that makes the folder, missing parents included; the check above shows that
  // SetPath alone does not.
  EXPECT_EQ(DataFolder::Path(), nested);
  ASSERT_TRUE(std::filesystem::is_directory(nested));
  struct stat st {};
  ASSERT_EQ(::stat(nested.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(DataFolder::File("prefs.json"), nested / "prefs.json");
}

TEST_F(DataFolderTest, PreferencesFollowTheFolderAfterReload) {
  Preferences::SetString("where", "first");
  Preferences::Save();
  DataFolder::SetPath(dir() / "second");
  Preferences::Reload();
  EXPECT_FALSE(Preferences::HasKey("where"));
  DataFolder::SetPath(dir());
  Preferences::Reload();
  EXPECT_EQ(Preferences::GetString("where"), "first");
}

}  // namespace
}  // namespace engine::testing
