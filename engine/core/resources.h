#pragma once
// Resources: designer data from the content folder. Paths are relative to the content root,
// without extension, '/'-separated; a path whose case differs from the files still resolves
// ("Localization/X" finds localization/X.csv).
//   Templates:  templates/PATH.json (or PATH.json)            -> LoadTemplate / Load<Template>
//   Text:       PATH, PATH.txt, PATH.csv, PATH.json            -> LoadText / Load<TextAsset>
//   JSON data:  PATH.json, data/PATH.json                      -> LoadJson; records via LoadData<T>
// The content root is the one place all designer data is read from: PARKPARTY_ROOT/content
// when that variable is set, else the first content/ (or installed share/parkparty/content)
// folder holding settings.json found walking up from the running binary (a build folder links
// content/ to its source's), else walking up from the working directory; SetContentRoot (the
// apps' --content DIR) overrides all of them. Nothing reads content relative to the working
// folder itself.
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "engine/core/fields.h"
#include "engine/core/log.h"
#include "engine/core/result.h"
#include "engine/core/template.h"

namespace engine {

struct TextAsset {
  std::string name;  // last path segment
  std::string text;
};

class Resources {
 public:
  static std::filesystem::path contentRoot();
  // An empty path restores the default search.
  static void SetContentRoot(std::filesystem::path root);

  // The file for `path` trying each extension in turn ("" = as given); none when missing.
  static std::optional<std::filesystem::path> Resolve(std::string_view path,
                                                      std::initializer_list<std::string_view> extensions);

  static std::optional<std::string> LoadText(std::string_view path);
  // Parsed JSON; none (with an error log) for a missing or malformed file.
  static std::optional<Json> LoadJson(std::string_view path);
  // Cached for the Runtime's life. nullptr (errors logged) when missing or invalid.
  static std::shared_ptr<Template> LoadTemplate(std::string_view path);
  static Result<std::shared_ptr<Template>> TryLoadTemplate(std::string_view path);
  // A plain record (with VisitFields) read from PATH.json; none with the errors logged.
  template <class T>
  static std::optional<T> LoadData(std::string_view path) {
    auto json = LoadJson(path);
    if (!json) return std::nullopt;
    T record{};
    auto errors = ReadRecord(*json, record);
    if (!errors.empty()) {
      for (auto& e : errors) Log::Error(std::string(path) + ": " + e);
      return std::nullopt;
    }
    return record;
  }

  // Load<Template>, Load<TextAsset>, or Load<Record> for a record type.
  template <class T>
  static auto Load(std::string_view path) {
    if constexpr (std::is_same_v<T, Template>) {
      return LoadTemplate(path);
    } else if constexpr (std::is_same_v<T, TextAsset>) {
      std::optional<TextAsset> out;
      if (auto text = LoadText(path)) {
        std::string_view p = path;
        auto slash = p.rfind('/');
        out = TextAsset{std::string(slash == std::string_view::npos ? p : p.substr(slash + 1)), std::move(*text)};
      }
      return out;
    } else {
      return LoadData<T>(path);
    }
  }

  // Drops a cached template (its prototype is destroyed; copies already made stay).
  static void UnloadTemplate(std::string_view path);
};

}  // namespace engine
