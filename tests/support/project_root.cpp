/*
 * Resolves the project folder anew at each call, treating an empty variable as unset.
 */
#include "tests/support/project_root.h"

#include <cstdlib>

namespace pptest {

std::filesystem::path ProjectRoot() {
  const char* root = std::getenv("PARKPARTY_ROOT");
  return root && *root ? std::filesystem::path(root) : std::filesystem::current_path();
}

}  // namespace pptest
