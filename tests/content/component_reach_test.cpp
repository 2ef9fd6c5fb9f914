// Every component type the game registers (game/, apps/) is met in play in the binary: a content
// file places it (a scene, a template, a delivered template), or code the binary runs creates it
// (AddComponent<T>, an actor's AddEffect<T> or AddAction<T>, or a singleton that makes its own object,
// SingletonGenerateBehaviour<T>). A type that is neither is code no player reaches:
// unplaced_components.txt beside this test names the exceptions, one "TypeName: reason" a line,
// and a line whose type is met after all fails too, so the list only shrinks.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/component_registry.h"
#include "tests/support/project_root.h"

namespace {

namespace fs = std::filesystem;

std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The "type" of every component of every object in a scene or template file, at any depth.
void CollectPlaced(const nlohmann::json& node, std::set<std::string>& out) {
  if (node.is_object()) {
    if (auto components = node.find("components"); components != node.end() && components->is_array())
      for (const auto& c : *components)
        if (c.is_object() && c.contains("type") && c["type"].is_string()) out.insert(c["type"].get<std::string>());
    for (const auto& [key, value] : node.items()) CollectPlaced(value, out);
  } else if (node.is_array()) {
    for (const auto& value : node) CollectPlaced(value, out);
  }
}

std::set<std::string> PlacedInContent() {
  std::set<std::string> placed;
  for (const auto& e : fs::recursive_directory_iterator(pptest::ProjectRoot() / "content")) {
    if (!e.is_regular_file() || e.path().extension() != ".json") continue;
    auto json = nlohmann::json::parse(ReadText(e.path()), nullptr, false);
    if (!json.is_discarded()) CollectPlaced(json, placed);
  }
  return placed;
}

struct Source {
  bool game;  // game/ or apps/: the game's own registrations
  std::string text;
};

// The sources of what the binary links: the engine, the services, the game and the app.
std::vector<Source> BinarySources() {
  std::vector<Source> out;
  for (const char* folder : {"engine", "services", "game", "apps"})
    for (const auto& e : fs::recursive_directory_iterator(pptest::ProjectRoot() / folder)) {
      const auto ext = e.path().extension();
      if (e.is_regular_file() && (ext == ".cpp" || ext == ".h"))
        out.push_back({std::string(folder) == "game" || std::string(folder) == "apps", ReadText(e.path())});
    }
  return out;
}

// The game's registered names -> the C++ class's last name, from the registration lines.
std::map<std::string, std::string> GameClasses(const std::vector<Source>& sources) {
  static const std::regex reg(R"re(ENGINE_REGISTER_COMPONENT\(\s*([\w:]+)\s*,\s*"([^"]+)"\s*\))re");
  std::map<std::string, std::string> out;
  for (const Source& s : sources) {
    if (!s.game) continue;
    for (auto it = std::sregex_iterator(s.text.begin(), s.text.end(), reg); it != std::sregex_iterator(); ++it) {
      std::string cls = (*it)[1];
      if (auto colon = cls.rfind("::"); colon != std::string::npos) cls = cls.substr(colon + 2);
      out[(*it)[2]] = cls;
    }
  }
  return out;
}

// Classes code creates at run time (their last names).
std::set<std::string> CreatedByCode(const std::vector<Source>& sources) {
  static const std::regex create(R"re((?:AddComponent|AddEffect|AddAction|SingletonGenerateBehaviour)<\s*(?:\w+::)*(\w+)\s*>)re");
  std::set<std::string> out;
  for (const Source& s : sources)
    for (auto it = std::sregex_iterator(s.text.begin(), s.text.end(), create); it != std::sregex_iterator(); ++it)
      out.insert((*it)[1]);
  return out;
}

// "TypeName: reason" lines; '#' starts a comment line.
std::map<std::string, std::string> Exceptions() {
  std::map<std::string, std::string> out;
  std::ifstream in(pptest::ProjectRoot() / "tests/content/unplaced_components.txt");
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    const auto colon = line.find(':');
    out[line.substr(0, colon)] = colon == std::string::npos ? "" : line.substr(colon + 1);
  }
  return out;
}

TEST(ComponentReach, EveryGameComponentTypeIsPlacedOrCreatedByCode) {
  const std::vector<Source> sources = BinarySources();
  const std::set<std::string> placed = PlacedInContent();
  const std::map<std::string, std::string> classes = GameClasses(sources);
  const std::set<std::string> created = CreatedByCode(sources);
  std::map<std::string, std::string> exceptions = Exceptions();
  ASSERT_FALSE(placed.empty()) << "no content under " << pptest::ProjectRoot();
  ASSERT_FALSE(classes.empty()) << "no registrations under " << pptest::ProjectRoot() / "game";

  std::vector<std::string> unreached;
  for (const std::string& name : engine::ComponentRegistry::Names()) {
    const auto cls = classes.find(name);
    if (cls == classes.end()) continue;  // the engine's own
    const bool met = placed.count(name) || created.count(cls->second);
    if (exceptions.erase(name)) {
      if (met) ADD_FAILURE() << "unplaced_components.txt: " << name << " is met in play now: remove its line";
    } else if (!met) {
      unreached.push_back(name);
    }
  }
  std::string list;
  for (const std::string& name : unreached) list += "\n  " + name;
  EXPECT_TRUE(unreached.empty()) << "registered, but placed in no content file and created by no code:" << list;
  for (const auto& [name, reason] : exceptions)
    ADD_FAILURE() << "unplaced_components.txt: " << name << " is not a component type the binary registers";
}

}  // namespace
