// The shipped content: every file under content/ is read by the loader the game reads it with,
// and every value that names another file, entry or asset resolves. Each failure names the file
// and the JSON path.
//
// Three tables drive it, so new content needs no new code here:
//   kFileRules       how each file is loaded, by folder and extension; a file no rule covers
//                    fails, so a new content folder needs a rule.
//   kReferenceRules  which values of which files name something ("/items/*/modelTemplate" of
//                    the catalogue names a delivered asset).
//   kComponentRules  which designer fields of a component name something, wherever that
//                    component appears (scenes, templates, delivered templates).
// References to content still to be made are listed in known_gaps.txt beside this file; a gap
// that resolves fails too, so the list only shrinks.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/anim/animator_controller.h"
#include "engine/audio/audio_mixer.h"
#include "engine/audio/audio_system.h"
#include "engine/core/log.h"
#include "engine/core/resources.h"
#include "engine/core/scene_loader.h"
#include "engine/core/world.h"
#include "engine/input/input_action.h"
#include "engine/platform/asset_delivery.h"
#include "engine/time/runtime.h"
#include "engine/timeline/timeline_asset.h"
#include "game/actor/state_machine_runner.h"
#include "game/core/csv_parser.h"
#include "game/core/localization_service.h"
#include "game/core/scene_name_record.h"
#include "game/playerdata/collection_data.h"
#include "services/backend/master_data.h"
#include "services/chat/chat_server.h"
#include "services/net/room_server_config.h"
#include "tests/support/project_root.h"
#include "tests/support/test_folders.h"

namespace {

namespace fs = std::filesystem;
using engine::Json;

// ---- what a run found ----------------------------------------------------------------------

struct Findings {
  std::vector<std::string> failures;  // "file: /json/path: what"
  // Target sets the reference rules look names up in, filled while loading.
  std::map<std::string, std::set<std::string>> targets;

  void Fail(const std::string& file, const std::string& path, const std::string& what) {
    failures.push_back(file + ": " + (path.empty() ? "/" : path) + ": " + what);
  }
  // Every error logged while `load` runs is a failure of `file`.
  void Logged(const std::string& file, const std::function<void()>& load) {
    engine::LogCapture log;
    load();
    for (const auto& e : log.entries())
      if (e.level >= engine::LogLevel::Error) Fail(file, "", e.text);
  }
};

std::string Stem(const std::string& relative) {
  fs::path p(relative);
  return (p.parent_path() / p.stem()).generic_string();
}

// The path below `folder/` without extension ("templates/ui/Dialog.json" -> "ui/Dialog").
std::string Below(const std::string& relative, const std::string& folder) {
  return Stem(relative).substr(folder.size() + 1);
}

std::optional<Json> ReadJson(Findings& f, const std::string& relative) {
  std::ifstream in(engine::Resources::contentRoot() / relative, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  try {
    return Json::parse(text.str());
  } catch (const std::exception& e) {
    f.Fail(relative, "", std::string("malformed JSON: ") + e.what());
    return std::nullopt;
  }
}

// ---- loaders ---------------------------------------------------------------------------------
// Each loads one file (or, for the folders the game reads whole, the folder once) the way the
// game does, and may add names to the target sets.

using Loader = void (*)(Findings&, const std::string& relative);

void LoadScene(Findings& f, const std::string& relative) {
  auto json = ReadJson(f, relative);
  if (!json) return;
  // Built into a scene that never goes live: every type, field, local reference and template
  // is resolved, and no lifecycle step runs.
  engine::detail::World& world = engine::detail::RequireWorld();
  auto built = engine::detail::BuildSceneFile(*json, world.NewScene(Below(relative, "scenes"), relative), relative);
  if (!built.ok()) f.Fail(relative, "", built.error());
  f.targets["scene"].insert(Below(relative, "scenes"));
}

void LoadTemplate(Findings& f, const std::string& relative) {
  auto t = engine::Resources::TryLoadTemplate(Below(relative, "templates"));
  if (!t.ok()) f.Fail(relative, "", t.error());
}

void LoadAnimator(Findings& f, const std::string& relative) {
  auto c = engine::AnimatorController::TryLoad(Below(relative, "animators"));
  if (!c.ok()) f.Fail(relative, "", c.error());
}

void LoadBehaviour(Findings& f, const std::string& relative) {
  f.Logged(relative, [&] {
    if (!StateMachineRunner::GraphLoads(Below(relative, "behaviours"))) f.Fail(relative, "", "does not load as a graph");
  });
}

void LoadTimeline(Findings& f, const std::string& relative) {
  auto t = engine::TimelineAsset::TryLoad(Below(relative, "timelines"));
  if (!t.ok()) f.Fail(relative, "", t.error());
}

// A table must read for every language the game offers; a missing column is only a warning in
// game, but shipped tables carry them all.
void LoadLocalization(Findings& f, const std::string& relative) {
  auto text = engine::Resources::LoadText(Stem(relative));
  if (!text) return f.Fail(relative, "", "cannot read");
  for (const auto& language : engine::EnumNames<LocalizationService::Language>::items) {
    engine::LogCapture log;
    LocalizationService::BuildTable(*text, language.second, relative);
    for (const auto& e : log.entries())
      if (e.level >= engine::LogLevel::Warning) f.Fail(relative, "", e.text);
  }
  const CsvParser::Grid rows = CsvParser::Read(*text).rows;
  for (std::size_t i = 1; i < rows.size(); ++i)
    if (!rows[i].empty()) f.targets["localisation key"].insert(rows[i][0]);
}

void LoadAudioClips(Findings& f, const std::string& relative) {
  f.Logged(relative, [] { engine::AudioSystem::current()->LoadClipTable(); });
}

void LoadAudioMixer(Findings& f, const std::string& relative) {
  f.Logged(relative, [&] {
    if (!engine::AudioMixer::Load(Below(relative, "audio"))) f.Fail(relative, "", "does not load as a mixer");
  });
}

void LoadInput(Findings& f, const std::string& relative) {
  f.Logged(relative, [&] {
    if (!engine::InputActionAsset::Load(Below(relative, "input"))) f.Fail(relative, "", "does not load");
  });
}

void LoadSceneNames(Findings& f, const std::string& relative) {
  f.Logged(relative, [&] {
    auto record = engine::Resources::LoadData<::SceneObject>(Stem(relative));
    if (!record) return;
    for (const auto& row : record->sceneNames) f.targets["scene key"].insert(row.key);
  });
}

void LoadSettings(Findings& f, const std::string& relative) {
  auto json = ReadJson(f, relative);
  if (!json) return;
  if (!json->contains("net")) return f.Fail(relative, "/net", "missing");
  std::string error;
  if (!svc::net::RoomServerConfig::FromJson(nlohmann::json::parse((*json)["net"].dump()), &error))
    f.Fail(relative, "/net", error);
}

// The folder loaders below get the folder ("catalogue") in place of a file.

void LoadCatalogue(Findings& f, const std::string& folder) {
  f.Logged(folder + "/", [&] {
    if (!CollectionData::instance().LoadFrom((engine::Resources::contentRoot() / folder).string()))
      f.Fail(folder + "/", "", "the catalogue does not load");
  });
}

void LoadMasterData(Findings& f, const std::string& folder) {
  std::string error;
  if (!svc::backend::LoadMasterData((engine::Resources::contentRoot() / folder).string(), &error))
    f.failures.push_back(folder + "/" + error);
}

void LoadDelivery(Findings& f, const std::string& folder) {
  const std::string catalogue = folder + "/catalogue.json";
  engine::AssetDelivery::Reset();
  engine::AssetDelivery::SetContentSource(engine::Resources::contentRoot() / folder);
  engine::DeliveryOperation init = engine::AssetDelivery::Initialize();
  if (init.Status() != engine::DeliveryStatus::Succeeded) return f.Fail(catalogue, "", init.error());
  auto json = ReadJson(f, catalogue);
  if (!json) return;
  const Json& assets = (*json)["assets"];
  for (std::size_t i = 0; i < assets.size(); ++i) {
    const std::string address = assets[i].value("address", "");
    f.targets["delivered asset"].insert(address);
    if (assets[i].value("type", "") == "scene") f.targets["scene"].insert(address);
    engine::DeliveryOperation op = engine::AssetDelivery::LoadAsset(address);
    if (op.Status() != engine::DeliveryStatus::Succeeded)
      f.Fail(catalogue, "/assets/" + std::to_string(i), address + ": " + op.error());
    op.Release();
  }
}

void LoadChatReplies(Findings& f, const std::string& relative) {
  std::string error;
  if (!svc::chat::ReplyTable::Load((engine::Resources::contentRoot() / relative).string(), &error))
    f.Fail(relative, "", error);
}

void NotLoaded(Findings&, const std::string&) {}

// The store stand-in's products: each one the backend knows as a store product, with a price
// and its text.
void LoadStoreProducts(Findings& f, const std::string& relative) {
  auto json = ReadJson(f, relative);
  if (!json) return;
  auto backend = ReadJson(f, "backend/store.json");
  if (!backend) return;
  const auto& known = (*backend)["products"];
  const auto& products = (*json)["products"];
  if (!products.is_array()) return f.Fail(relative, "/products", "not a list");
  for (std::size_t i = 0; i < products.size(); ++i) {
    const auto& p = products[i];
    const std::string at = "/products/" + std::to_string(i);
    const std::string id = p.value("id", "");
    if (std::find(known.begin(), known.end(), id) == known.end()) f.Fail(relative, at + "/id", "not a store product: " + id);
    if (!p.contains("price") || !p["price"].is_number() || p["price"].get<double>() <= 0) f.Fail(relative, at + "/price", "no price");
    if (p.value("priceText", "").empty()) f.Fail(relative, at + "/priceText", "no price text");
  }
}

struct FileRule {
  const char* folder;  // under content/; "" is the top level
  bool recursive;      // files in subfolders too
  const char* match;   // an extension (".json") or one file's name ("clips.json")
  Loader load;
  bool wholeFolder = false;  // loaded once, given the folder, as the game reads it
};

// Rules are tried in order; the first that covers a file loads it.
const FileRule kFileRules[] = {
    {"scenes", false, ".json", LoadScene},
    {"templates", true, ".json", LoadTemplate},
    {"animators", false, ".json", LoadAnimator},
    {"timelines", false, ".json", LoadTimeline},
    {"behaviours", false, ".json", LoadBehaviour},
    {"localization", false, ".csv", LoadLocalization},
    {"catalogue", false, ".json", LoadCatalogue, true},
    {"backend", false, ".json", LoadMasterData, true},
    {"delivery", true, ".json", LoadDelivery, true},
    {"data", false, "sceneNames.json", LoadSceneNames},
    {"audio", false, "clips.json", LoadAudioClips},
    {"audio", false, ".json", LoadAudioMixer},
    {"input", false, ".json", LoadInput},
    {"", false, "settings.json", LoadSettings},
    {"store", false, "products.json", LoadStoreProducts},
    {"chat", false, "replies.json", LoadChatReplies},
    {"", true, ".md", NotLoaded},  // notes for designers
};

const FileRule* RuleFor(const std::string& relative) {
  const fs::path p(relative);
  const std::string folder = p.parent_path().generic_string();
  for (const FileRule& r : kFileRules) {
    const std::string match = r.match;
    if (match[0] == '.' ? p.extension() != match : p.filename() != match) continue;
    const std::string f = r.folder;
    const bool inside = r.recursive ? (f.empty() || folder == f || folder.rfind(f + "/", 0) == 0) : folder == f;
    if (inside) return &r;
  }
  return nullptr;
}

// ---- references ------------------------------------------------------------------------------

// Names of files that exist, by target kind, from the listing itself.
void ListFileTargets(Findings& f, const std::vector<std::string>& files) {
  for (const std::string& rel : files) {
    for (const char* folder : {"templates", "animators", "timelines"})
      if (rel.rfind(std::string(folder) + "/", 0) == 0 && fs::path(rel).extension() == ".json")
        f.targets[folder].insert(Below(rel, folder));
  }
}

struct ReferenceRule {
  const char* files;    // folder under content/ whose .json files hold the references
  const char* pointer;  // JSON path; "*" is every element or member
  const char* target;   // target kind
};

const ReferenceRule kReferenceRules[] = {
    {"catalogue", "/items/*/modelTemplate", "delivered asset"},
    {"catalogue", "/objects/*/template", "templates"},  // connectors, actions
    {"catalogue", "/items/*/sceneName", "scene key"},   // stages
    {"data", "/sceneNames/*/sceneName", "scene"},
    {"backend", "/inventories/*/items/*/catalogueId", "catalogue id"},
    // Texts of entries are keys of the localisation tables.
    {"catalogue", "/items/*/_name", "localisation key"},
    {"catalogue", "/items/*/_desc", "localisation key"},
    {"catalogue", "/items/*/_description", "localisation key"},
    {"catalogue", "/items/*/stageName", "localisation key"},
    {"catalogue", "/items/*/stageDescription", "localisation key"},
    {"catalogue", "/items/*/tips", "localisation key"},
};

struct ComponentRule {
  const char* type;
  const char* field;
  const char* target;
};

const ComponentRule kComponentRules[] = {
    {"Animator", "controller", "animators"},
    {"Director", "playableAsset", "timelines"},
};

// Calls `visit(path, value)` for every value `pointer` selects in `json`.
void Select(const Json& json, std::string_view pointer, const std::string& path,
            const std::function<void(const std::string&, const Json&)>& visit) {
  if (pointer.empty()) return visit(path, json);
  pointer.remove_prefix(1);  // '/'
  const std::size_t end = pointer.find('/');
  const std::string key(pointer.substr(0, end));
  const std::string_view rest = end == std::string_view::npos ? std::string_view{} : pointer.substr(end);
  if (key == "*") {
    if (json.is_array())
      for (std::size_t i = 0; i < json.size(); ++i) Select(json[i], rest, path + "/" + std::to_string(i), visit);
    else if (json.is_object())
      for (auto it = json.begin(); it != json.end(); ++it) Select(it.value(), rest, path + "/" + it.key(), visit);
  } else if (json.is_object() && json.contains(key)) {
    Select(json[key], rest, path + "/" + key, visit);
  }
}

// Every component object anywhere in `json` (an object with a "type" and its fields).
void EachComponent(const Json& json, const std::string& path,
                   const std::function<void(const std::string&, const Json&)>& visit) {
  if (json.is_object()) {
    if (json.contains("type") && json["type"].is_string()) visit(path, json);
    for (auto it = json.begin(); it != json.end(); ++it) EachComponent(it.value(), path + "/" + it.key(), visit);
  } else if (json.is_array()) {
    for (std::size_t i = 0; i < json.size(); ++i) EachComponent(json[i], path + "/" + std::to_string(i), visit);
  }
}

void CheckReference(Findings& f, const std::string& file, const std::string& path, const Json& value,
                    const std::string& target) {
  if (value.is_null() || (value.is_string() && value.get<std::string>().empty())) return;  // none set
  if (!value.is_string()) return f.Fail(file, path, "expected a name of a " + target);
  const std::string name = value.get<std::string>();
  if (!f.targets[target].count(name)) f.Fail(file, path, "no " + target + " '" + name + "'");
}

void CheckReferences(Findings& f, const std::vector<std::string>& files) {
  for (const std::string& rel : files) {
    if (fs::path(rel).extension() != ".json") continue;
    const std::string folder = rel.substr(0, rel.find('/'));
    std::optional<Json> json;
    auto read = [&]() -> const Json* {
      if (!json) json = ReadJson(f, rel).value_or(Json());
      return &*json;
    };
    for (const ReferenceRule& r : kReferenceRules)
      if (folder == r.files)
        Select(*read(), r.pointer, "",
               [&](const std::string& path, const Json& v) { CheckReference(f, rel, path, v, r.target); });
    if (folder == "scenes" || folder == "templates" || folder == "delivery")
      EachComponent(*read(), "", [&](const std::string& path, const Json& component) {
        for (const ComponentRule& r : kComponentRules)
          if (component["type"] == r.type && component.contains(r.field))
            CheckReference(f, rel, path + "/" + r.field, component[r.field], r.target);
      });
  }
}

// ---- the test ------------------------------------------------------------------------------------

std::vector<std::string> ContentFiles() {
  std::vector<std::string> out;
  const fs::path root = engine::Resources::contentRoot();
  for (const auto& e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file()) out.push_back(fs::relative(e.path(), root).generic_string());
  std::sort(out.begin(), out.end());
  return out;
}

std::set<std::string> KnownGaps() {
  std::set<std::string> out;
  std::ifstream in(pptest::ProjectRoot() / "tests/content/known_gaps.txt");
  for (std::string line; std::getline(in, line);)
    if (!line.empty() && line[0] != '#') out.insert(line);
  return out;
}

TEST(Content, EveryFileLoadsAndEveryReferenceResolves) {
  pptest::FreshDataFolder("content");
  engine::Runtime rt;
  const std::vector<std::string> files = ContentFiles();
  ASSERT_FALSE(files.empty()) << "no content under " << engine::Resources::contentRoot();

  Findings f;
  ListFileTargets(f, files);
  // Catalogue ids for the backend's inventories.
  for (const std::string& rel : files)
    if (rel.rfind("catalogue/", 0) == 0 && fs::path(rel).extension() == ".json")
      if (auto json = ReadJson(f, rel))
        for (const char* list : {"/items/*/id", "/objects/*/id"})
          Select(*json, list, "", [&](const std::string&, const Json& id) {
            if (id.is_string()) f.targets["catalogue id"].insert(id.get<std::string>());
          });

  // Every file loads first; references are checked once all targets are known.
  std::set<const FileRule*> foldersLoaded;
  for (const std::string& rel : files) {
    const FileRule* rule = RuleFor(rel);
    if (!rule) {
      f.Fail(rel, "", "no rule in tests/content/content_test.cpp loads this file");
    } else if (!rule->wholeFolder) {
      rule->load(f, rel);
    } else if (foldersLoaded.insert(rule).second) {
      rule->load(f, rule->folder);
    }
  }
  CheckReferences(f, files);
  engine::AssetDelivery::Reset();
  engine::AssetDelivery::SetContentSource({});

  std::set<std::string> gaps = KnownGaps();
  std::vector<std::string> unexpected;
  for (const std::string& failure : f.failures)
    if (!gaps.erase(failure)) unexpected.push_back(failure);
  for (const std::string& failure : unexpected) ADD_FAILURE() << failure;
  for (const std::string& stale : gaps)
    ADD_FAILURE() << "tests/content/known_gaps.txt: '" << stale << "' no longer fails: remove it";
}

}  // namespace
