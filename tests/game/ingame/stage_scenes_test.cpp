// Every stage of the catalogue against the scene its key names: the scene's configuration plays
// that stage (a single-course stage, such as a single-play level, may share another stage's scene:
// the level names itself to the room), it has a spawn point for every seat of the modes the stage serves, and it carries
// what the match flow switches and loads (the "systemUI" collection, the intro with its signals,
// the pause loader, the navigation bake).
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "game/network/ingame_mode.h"
#include "tests/support/project_root.h"

namespace {

using nlohmann::json;

json ReadContent(const std::string& path) {
  std::ifstream in(pptest::ProjectRoot() / "content" / path);
  EXPECT_TRUE(in.good()) << path;
  return in.good() ? json::parse(in, nullptr, false) : json();
}

// Calls `visit` for each object of the scene file, children included.
void ForEachObject(const json& scene, const std::function<void(const json&)>& visit) {
  std::function<void(const json&)> walk = [&](const json& o) {
    visit(o);
    if (o.contains("children"))
      for (const json& child : o["children"]) walk(child);
  };
  if (scene.contains("objects"))
    for (const json& o : scene["objects"]) walk(o);
}

struct SceneFacts {
  std::string stageId;
  std::size_t spawnPoints = 0;
  bool systemUI = false;
  bool intro = false;  // a timeline with the signal relay on one object
  bool pauseLoader = false;
  bool navMesh = false;
};

SceneFacts Facts(const json& scene) {
  SceneFacts f;
  ForEachObject(scene, [&f](const json& o) {
    bool director = false, signal = false;
    for (const json& c : o.value("components", json::array())) {
      const std::string type = c.value("type", "");
      if (type == "IngameConfig") f.stageId = c.value("stageId", "");
      if (type == "IngameActorManager") f.spawnPoints = c.value("spawnPoints", json::array()).size();
      if (type == "UICollection" && c.value("_key", "") == "systemUI") f.systemUI = true;
      if (type == "Director") director = true;
      if (type == "IngameSignal") signal = true;
      if (type == "NavMeshSurface") f.navMesh = true;
      if (type == "SceneLoader")
        for (const json& key : c.value("loadSceneName", json::array()))
          if (key == "ingame_pause") f.pauseLoader = true;
    }
    if (director && signal) f.intro = true;
  });
  return f;
}

// The seats a stage must offer: the park's visitors, one player on the single-course stages
// (training, the simple stage), else the largest room of the match modes.
std::size_t SeatsOf(const json& stage) {
  if (stage.value("stageType", 0) == 3) return static_cast<std::size_t>(IngameConfig::MaxEntryPlayer(IngameMode::Park));
  if (stage.value("weight", 1.0) == 0.0) return 1;
  return static_cast<std::size_t>(IngameConfig::MaxEntryPlayer(IngameMode::BattleMatch));
}

TEST(StageScenes, EveryCatalogueStagePlaysInAStageSceneOfItsOwn) {
  std::map<std::string, std::string> sceneOfKey;
  const json names = ReadContent("data/sceneNames.json");
  for (const json& row : names["sceneNames"])
    sceneOfKey[row.value("key", "")] = row.value("sceneName", "");
  int checked = 0;
  const json stages = ReadContent("catalogue/stages.json");
  for (const json& stage : stages["items"]) {
    if (stage.value("isDebugStage", false)) continue;
    const std::string id = stage.value("id", "");
    SCOPED_TRACE(stage.value("name", "") + " " + id);
    auto scene = sceneOfKey.find(stage.value("sceneName", ""));
    ASSERT_NE(scene, sceneOfKey.end()) << "no scene key " << stage.value("sceneName", "");
    const SceneFacts facts = Facts(ReadContent("scenes/" + scene->second + ".json"));
    const bool singleCourse = SeatsOf(stage) == 1;
    if (!singleCourse) {
      EXPECT_EQ(facts.stageId, id) << scene->second << " plays another stage";
    }
    EXPECT_GE(facts.spawnPoints, SeatsOf(stage)) << scene->second;
    EXPECT_TRUE(facts.systemUI) << scene->second;
    EXPECT_TRUE(facts.intro) << scene->second;
    EXPECT_TRUE(facts.pauseLoader) << scene->second;
    EXPECT_TRUE(facts.navMesh) << scene->second;
    ++checked;
  }
  EXPECT_GE(checked, 12);
}

}  // namespace
