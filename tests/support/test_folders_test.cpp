// A test's folders belong to its process alone: ctest runs the tests of one binary as processes
// side by side (and two ctest runs or two checkouts may run at once), so a folder named only
// after its test would be emptied by one process under another's feet.
#include "tests/support/test_folders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Two processes running the same test each make the folder; the second must leave the first
// one's files alone. Two calls in one process stand for them.
TEST(TestFolders, TheSameTestTwiceGetsTwoFoldersAndLosesNothing) {
  const fs::path first = pptest::FreshTestFolder("folders");
  std::ofstream(first / "database.sqlite3") << "rows";
  const fs::path second = pptest::FreshTestFolder("folders");
  EXPECT_NE(first, second);
  EXPECT_TRUE(fs::is_directory(second));
  EXPECT_TRUE(fs::is_empty(second));
  EXPECT_TRUE(fs::exists(first / "database.sqlite3")) << "the second folder emptied the first";
  EXPECT_NE(first.filename().string().find("folders_TestFolders_TheSameTestTwice"), std::string::npos) << first;
}

TEST(TestFolders, TempFoldersAreUniqueAndGoWithTheirObject) {
  fs::path kept;
  {
    pptest::TempFolder a("pp-folders"), b("pp-folders");
    EXPECT_NE(a.path(), b.path());
    EXPECT_TRUE(fs::is_directory(a.path()));
    std::ofstream(a.path() / "file") << "x";
    kept = a.path();
  }
  EXPECT_FALSE(fs::exists(kept));
}

}  // namespace
