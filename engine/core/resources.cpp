/*
 * Finds the content folder, maps loose paths to files inside it, and loads text, JSON and
 * templates from them. The loads go through Resolve, which asks contentRoot for the folder on each
 * call and then matches the path one segment at a time. Templates also depend on the current
 * world, which holds the cache, the stack of loads in progress and the scene that owns the
 * prototypes, so TryLoadTemplate needs a world.
 */
#include "engine/core/resources.h"

#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>

#include "engine/core/scene_loader.h"
#include "engine/core/world.h"

namespace engine {
namespace fs = std::filesystem;
namespace {

std::optional<fs::path>& RootOverride() {
  static std::optional<fs::path> root;
  return root;
}

// The first content folder holding the settings file in `from` or a folder above it: a
// content/ there (a checkout, or a build folder, which links content/ to its source's), or
// share/parkparty/content (where `cmake --install` puts it beside bin/parkparty).
std::optional<fs::path> FindUpward(fs::path from) {
  while (!from.empty()) {
    for (const fs::path& content : {from / "content", from / "share" / "parkparty" / "content"}) {
      std::error_code probe;
      if (fs::is_regular_file(content / "settings.json", probe)) return content;
    }
    // The filesystem root is its own parent, so without this the loop would not end.
    if (from == from.parent_path()) break;
    from = from.parent_path();
  }
  return std::nullopt;
}

// The running binary's own tree comes first, so a binary started from any folder finds its
// content, in a checkout, a build folder anywhere or an installed tree; the working folder
// serves binaries copied elsewhere.
fs::path FindRoot() {
  if (const char* env = std::getenv("PARKPARTY_ROOT"); env && *env) return fs::path(env) / "content";
  // The binary's search runs once per process, whereas the environment variable is read on every
  // call.
  static const std::optional<fs::path> besideBinary = [] {
    std::error_code ec;
    const fs::path binary = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::nullopt : FindUpward(binary.parent_path());
  }();
  if (besideBinary) return *besideBinary;
  std::error_code ec;
  const fs::path working = fs::current_path(ec);
  if (!ec) {
    if (auto found = FindUpward(working)) return *found;
  }
  // The search may repeat for each load, so the message is logged once.
  static std::once_flag reported;
  std::call_once(reported, [] {
    Log::Error("Resources > no content folder (content/settings.json) above the binary or the working folder; "
               "give --content DIR or set PARKPARTY_ROOT");
  });
  return fs::path("content");
}

// Case-insensitive lookup of one path segment in `dir`.
std::optional<fs::path> MatchSegment(const fs::path& dir, const std::string& segment) {
  std::error_code ec;
  fs::path exact = dir / segment;
  // An exact name wins over one that differs in case and saves listing the folder.
  if (fs::exists(exact, ec)) return exact;
  auto lower = [](std::string s) {
    for (auto& ch : s) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return s;
  };
  std::string want = lower(segment);
  for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    if (lower(it->path().filename().string()) == want) return it->path();
  }
  return std::nullopt;
}

std::optional<fs::path> ResolveRelative(const fs::path& root, const std::string& relative) {
  fs::path at = root;
  std::size_t start = 0;
  // `<=` lets a trailing slash produce an empty last segment, so "a/" is refused rather than read
  // as "a".
  while (start <= relative.size()) {
    std::size_t slash = relative.find('/', start);
    std::string seg = relative.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
    if (seg.empty() || seg == "." || seg == "..") return std::nullopt;  // no escaping the content root
    auto next = MatchSegment(at, seg);
    if (!next) return std::nullopt;
    at = *next;
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  std::error_code ec;
  // With the extension "" a path can match a folder; none here lets Resolve try the next
  // extension.
  if (!fs::is_regular_file(at, ec)) return std::nullopt;
  return at;
}

std::optional<std::string> ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Gives one cache key to several spellings of a template path: "/templates/hats/red.json" becomes
// "hats/red". Case is kept.
std::string Normalise(std::string_view path) {
  std::string s(path);
  while (!s.empty() && s.front() == '/') s.erase(s.begin());
  if (s.size() > 5 && s.substr(s.size() - 5) == ".json") s.resize(s.size() - 5);
  if (s.rfind("templates/", 0) == 0) s.erase(0, 10);
  return s;
}

}  // namespace

fs::path Resources::contentRoot() {
  if (RootOverride()) return *RootOverride();
  return FindRoot();
}

void Resources::SetContentRoot(fs::path root) {
  if (root.empty()) RootOverride().reset();
  else RootOverride() = std::move(root);
}

std::optional<fs::path> Resources::Resolve(std::string_view path, std::initializer_list<std::string_view> extensions) {
  fs::path root = contentRoot();
  std::string base(path);
  while (!base.empty() && base.front() == '/') base.erase(base.begin());
  if (base.empty()) return std::nullopt;
  for (auto ext : extensions) {
    if (auto p = ResolveRelative(root, base + std::string(ext))) return p;
  }
  return std::nullopt;
}

std::optional<std::string> Resources::LoadText(std::string_view path) {
  auto p = Resolve(path, {"", ".txt", ".csv", ".json"});
  if (!p) return std::nullopt;
  return ReadFile(*p);
}

std::optional<Json> Resources::LoadJson(std::string_view path) {
  auto p = Resolve(path, {".json", ""});
  // The data folder is a fallback, so a file at the path itself hides one of the same name under
  // data/.
  if (!p) p = Resolve("data/" + std::string(path), {".json", ""});
  if (!p) {
    Log::Error("Resources.LoadJson > no data asset '" + std::string(path) + "'");
    return std::nullopt;
  }
  auto text = ReadFile(*p);
  if (!text) {
    Log::Error("Resources.LoadJson > cannot read '" + p->string() + "'");
    return std::nullopt;
  }
  try {
    return Json::parse(*text);
  } catch (const std::exception& e) {
    Log::Error("Resources.LoadJson > " + std::string(path) + ": malformed JSON: " + e.what());
    return std::nullopt;
  }
}

Result<std::shared_ptr<Template>> Resources::TryLoadTemplate(std::string_view rawPath) {
  using R = Result<std::shared_ptr<Template>>;
  detail::World& w = detail::RequireWorld();
  std::string path = Normalise(rawPath);
  // A cached entry counts only while its prototype exists; otherwise the file is read again and
  // the entry replaced.
  if (auto it = w.templates.find(path); it != w.templates.end() && it->second->root()) return R::Ok(it->second);
  // Building a template can load others through this method. If A contains B and B contains A, the
  // stack holds A and B when A is asked for again, and the load fails instead of recursing without
  // end.
  for (auto& loading : w.templateLoadStack)
    if (loading == path) return R::Fail("template '" + path + "' includes itself");

  auto file = Resolve("templates/" + path, {".json"});
  if (!file) file = Resolve(path, {".json"});
  if (!file) return R::Fail("no template '" + path + "' under " + contentRoot().string() + "/templates");
  std::string display = fs::relative(*file, contentRoot()).generic_string();
  auto text = ReadFile(*file);
  if (!text) return R::Fail(display + ": cannot read");
  Json json;
  try {
    json = Json::parse(*text);
  } catch (const std::exception& e) {
    return R::Fail(display + ": malformed JSON: " + e.what());
  }
  // One scene per world holds the prototypes, made at the first template load; isAssets keeps
  // Scene::IsValid false for it.
  if (!w.assetScene) {
    w.assetScene = w.NewScene("Templates", "");
    w.assetScene->isAssets = true;
  }
  w.templateLoadStack.push_back(path);
  auto built = detail::BuildTemplate(json, w.assetScene, display);
  // Popped before the result is looked at, so a failed build does not leave the path marked as
  // loading.
  w.templateLoadStack.pop_back();
  if (!built.ok()) return R::Fail(built.error());
  auto tpl = std::make_shared<Template>(path, built.value());
  w.templates[path] = tpl;
  return R::Ok(tpl);
}

std::shared_ptr<Template> Resources::LoadTemplate(std::string_view path) {
  auto r = TryLoadTemplate(path);
  if (!r.ok()) {
    Log::Error("Resources.LoadTemplate > " + r.error());
    return nullptr;
  }
  return r.value();
}

void Resources::UnloadTemplate(std::string_view path) {
  // Normalise yields the same key under which the template was stored.
  if (auto* w = detail::CurrentWorld()) w->templates.erase(Normalise(path));
}

}  // namespace engine
