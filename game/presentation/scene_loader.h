#pragma once
// SceneLoader: the game's entry point for switching screens (the statics) and a scene component
// that loads and unloads a screen's own sub-scenes additively (the instance). Every switch
// names one scene, by SceneNames, by a key of the scene-name record or by its engine name, and
// goes through the loading manager; without one the scene is loaded directly.
// A loader with autoLoad loads its listed sub-scenes when it starts; with lockFades it keeps
// the switch that brought its scene in covering the screen until that load is done.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/fields.h"
#include "engine/core/ref.h"
#include "game/core/scene_names.h"
#include "game/presentation/scene_loading_manager.h"

class SceneLoadingScreen;

class SceneLoader : public engine::Behaviour {
 public:
  bool autoLoad = true;
  bool lockFades = false;
  std::vector<std::string> loadSceneName;  // keys of the scene-name record
  int busyCount = 0;
  engine::Ref<SceneLoadingScreen> currentLoadingScreen;

  // ---- switching (every switch in the game names exactly one scene) ----
  static void LoadScene(SceneNames sceneNo, float waitTime = 0.0f, std::function<void()> finishCallback = {});
  static void LoadSceneKey(const std::string& sceneKey, float waitTime = 0.0f,
                           std::function<void()> finishCallback = {});
  static void LoadScene(const std::string& sceneName, float waitTime = 0.0f, std::function<void()> finishCallback = {});
  static void ReloadScene();
  // The enumeration name of the value without its first character ("" for a value that is not
  // a scene).
  static std::string SceneName(int sceneNo);
  static std::string SceneName(SceneNames sceneNo) { return SceneName(static_cast<int>(sceneNo)); }
  static SceneLoadingManager* instance() { return SceneLoadingManager::instance(); }

  // ---- sub-scenes ----
  void LoadScenes(std::function<void()> onDone);
  void LoadScenes() { LoadScenes({}); }
  void UnloadScenes();
  bool IsBusy() const { return busyCount >= 1 || autoLoad; }
  bool IsLoaded() const { return isLoaded_; }
  void OnComplated(std::function<void()> callback);

  void Awake() override;
  void Start() override;
  void OnDestroy() override;
  void VisitFields(engine::FieldVisitor& v) override;

 private:
  void CompleteOne(const SceneLoadingManager::SceneAssetPtr& asset, const std::function<void()>& onDone);

  bool isLoaded_ = false;
  // The manager whose fading lock this loader holds, so the release goes to that one switch.
  engine::Ref<SceneLoadingManager> lockedManager_;
};
