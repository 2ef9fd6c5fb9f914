#include "tests/support/test_folders.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "engine/platform/data_folder.h"
#include "engine/platform/preferences.h"

namespace pptest {

namespace fs = std::filesystem;

namespace {

// A new folder "<base>/<name>-XXXXXX" of this process only. A test without its folder would
// write where it must not, so the binary stops (failed) when none can be made.
fs::path MakeUniqueFolder(const fs::path& base, const std::string& name) {
  std::string tmpl = (base / (name + "-XXXXXX")).string();
  if (::mkdtemp(tmpl.data()) == nullptr) {
    std::perror(("cannot make a test folder like " + tmpl).c_str());
    std::exit(1);
  }
  return tmpl;
}

// The folders FreshTestFolder made, each with the test it was made for. When the binary ends,
// the folders of tests that passed go; those of failed tests stay and are named.
class MadeFolders {
 public:
  static MadeFolders& Instance() {
    static MadeFolders folders;
    return folders;
  }
  void Add(fs::path dir, const ::testing::TestInfo* test) {
    std::lock_guard lock(mutex_);
    made_.push_back({std::move(dir), test});
  }
  ~MadeFolders() {
    for (const auto& m : made_) {
      const bool passed = !m.test || !m.test->result() || m.test->result()->Passed();
      if (passed) {
        std::error_code ec;
        fs::remove_all(m.dir, ec);
      } else {
        std::fprintf(stderr, "test folder kept: %s\n", m.dir.c_str());
      }
    }
  }

 private:
  struct Made {
    fs::path dir;
    const ::testing::TestInfo* test;
  };
  std::mutex mutex_;
  std::vector<Made> made_;
};

}  // namespace

fs::path FreshTestFolder(std::string_view prefix) {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(prefix);
  if (info) name += std::string("_") + info->test_suite_name() + "_" + info->name();
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  fs::path dir = MakeUniqueFolder(::testing::TempDir(), name);
  MadeFolders::Instance().Add(dir, info);
  return dir;
}

fs::path FreshDataFolder(std::string_view prefix) {
  fs::path dir = FreshTestFolder(prefix);
  engine::DataFolder::SetPath(dir);
  engine::Preferences::Reload();
  return dir;
}

TempFolder::TempFolder(std::string_view prefix, Medium medium) {
  std::error_code ec;
  fs::path base = fs::temp_directory_path(ec);
  if (medium == Medium::MemoryIfAvailable && fs::is_directory("/dev/shm", ec) && ::access("/dev/shm", W_OK) == 0)
    base = "/dev/shm";
  path_ = MakeUniqueFolder(base, std::string(prefix));
}

TempFolder::~TempFolder() {
  std::error_code ec;
  fs::remove_all(path_, ec);
}

}  // namespace pptest
