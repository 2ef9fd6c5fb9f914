#include "tests/support/test_folders.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cctype>
#include <string>

#include "engine/platform/data_folder.h"
#include "engine/platform/preferences.h"

namespace pptest {

namespace fs = std::filesystem;

fs::path FreshTestFolder(std::string_view prefix) {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = std::string(prefix);
  if (info) name += std::string("_") + info->test_suite_name() + "_" + info->name();
  for (char& c : name)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  const fs::path dir = fs::path(::testing::TempDir()) / name;
  std::error_code ec;
  fs::remove_all(dir, ec);
  fs::create_directories(dir, ec);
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
  std::string tmpl = (base / (std::string(prefix) + "-XXXXXX")).string();
  if (::mkdtemp(tmpl.data()) == nullptr) ADD_FAILURE() << "cannot make a folder like " << tmpl;
  path_ = tmpl;
}

TempFolder::~TempFolder() {
  std::error_code ec;
  fs::remove_all(path_, ec);
}

}  // namespace pptest
