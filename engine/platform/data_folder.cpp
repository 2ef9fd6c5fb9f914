/*
 * Decides where the data folder is and creates it on demand. A path chosen with SetPath wins over
 * the default, which is worked out from the environment again on each request. The choice and the
 * last failed path share one mutex, and Path holds it while creating folders. File goes through
 * Path, so asking for a file also makes sure the folder exists.
 */
#include "engine/platform/data_folder.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>

#include "engine/core/log.h"

namespace engine {
namespace {

struct FolderState {
  std::mutex mutex;
  std::optional<std::filesystem::path> chosen;
  // The path whose failure was last logged. It is cleared on success or when the choice changes,
  // so a new failure is logged again.
  std::filesystem::path lastFailed;
};

FolderState& State() {
  static FolderState state;
  return state;
}

std::filesystem::path HomeFolder() {
  // A relative HOME is ignored; the password database comes next, then the working directory.
  if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') return home;
  if (const passwd* pw = getpwuid(getuid()); pw != nullptr && pw->pw_dir != nullptr) return pw->pw_dir;
  return std::filesystem::current_path();
}

// mkdir -p with owner-only permissions on the folders we create; existing ones are left alone.
bool EnsureFolder(const std::filesystem::path& path, std::string& error) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec)) return true;
  std::filesystem::path partial;
  // Walks from the root down: "/a/b" is tried as "/", "/a" and "/a/b".
  for (const auto& part : path) {
    partial /= part;
    if (std::filesystem::is_directory(partial, ec)) continue;
    // EEXIST is tolerated because another process may create the folder between the check and
    // mkdir. A plain file of that name also gives EEXIST, which the check after the loop catches.
    if (::mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) {
      error = std::string(std::strerror(errno)) + " at " + partial.string();
      return false;
    }
  }
  if (!std::filesystem::is_directory(path, ec)) {
    error = "not a folder";
    return false;
  }
  return true;
}

}  // namespace

std::filesystem::path DataFolder::DefaultPath() {
  if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg != nullptr && xdg[0] == '/') {
    return std::filesystem::path(xdg) / "parkparty";
  }
  return HomeFolder() / ".local" / "share" / "parkparty";
}

std::filesystem::path DataFolder::Path() {
  auto& st = State();
  std::lock_guard lock(st.mutex);
  std::filesystem::path path = st.chosen ? *st.chosen : DefaultPath();
  std::string error;
  if (!EnsureFolder(path, error)) {
    if (st.lastFailed != path) {
      st.lastFailed = path;
      Log::Error("DataFolder.Path > cannot create " + path.string() + ": " + error);
    }
  } else {
    st.lastFailed.clear();
  }
  return path;
}

void DataFolder::SetPath(const std::filesystem::path& path) {
  auto& st = State();
  std::lock_guard lock(st.mutex);
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  // Made absolute so a later change of working directory does not move the folder. Normalising is
  // purely textual: "/tmp/x/../y" becomes "/tmp/y".
  st.chosen = (ec ? path : absolute).lexically_normal();
  st.lastFailed.clear();
}

void DataFolder::ResetToDefault() {
  auto& st = State();
  std::lock_guard lock(st.mutex);
  st.chosen.reset();
  st.lastFailed.clear();
}

std::filesystem::path DataFolder::File(std::string_view name) { return Path() / std::string(name); }

}  // namespace engine
