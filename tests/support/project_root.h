#pragma once
// Where a test finds the project's files (content/, tests/fixtures/).
#include <filesystem>

namespace pptest {

// $PARKPARTY_ROOT (ctest sets it for every test), else the working folder.
std::filesystem::path ProjectRoot();

}  // namespace pptest
