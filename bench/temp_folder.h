#pragma once
// A bench's own folder for the files it writes: "<temp>/<name>-XXXXXX", made with mkdtemp so no
// other process (another bench, a test, another checkout's run) ever shares it, and removed
// when the bench binary ends. A bench that cannot make one stops with the reason.
#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace bench {

inline std::filesystem::path TempFolder(const std::string& name) {
  struct Made {
    std::vector<std::filesystem::path> folders;
    ~Made() {
      for (const auto& f : folders) {
        std::error_code ec;
        std::filesystem::remove_all(f, ec);
      }
    }
  };
  static Made made;
  std::error_code ec;
  std::string tmpl = (std::filesystem::temp_directory_path(ec) / (name + "-XXXXXX")).string();
  if (::mkdtemp(tmpl.data()) == nullptr) {
    std::perror(("bench: cannot make a folder like " + tmpl).c_str());
    std::exit(1);
  }
  made.folders.emplace_back(tmpl);
  return tmpl;
}

}  // namespace bench
