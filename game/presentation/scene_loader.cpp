/*
 * Reduces a scene number or a record key to an engine scene name and hands it to the loading
 * manager, and separately loads a component's own list of scenes on top of the current one. For
 * that list, LoadScenes raises busyCount for each load it starts and CompleteOne lowers it, ending
 * the batch at zero. Awake takes the fading lock before Start begins the loads; the end of the
 * batch or OnDestroy gives it back.
 */
#include "game/presentation/scene_loader.h"

#include "engine/core/component_registry.h"
#include "engine/core/designer_event.h"
#include "engine/core/log.h"
#include "engine/core/scene_manager.h"
#include "game/core/scene_name_record.h"
#include "game/presentation/scene_loading_screen.h"

ENGINE_REGISTER_COMPONENT(SceneLoader, "SceneLoader");
// An overlay takes itself away from a designer event (its "back").
ENGINE_REGISTER_OPERATION(SceneLoader, "UnloadScenes", &SceneLoader::UnloadScenes)

using engine::Log;
using SceneAssetPtr = SceneLoadingManager::SceneAssetPtr;

// ---- switching ------------------------------------------------------------------------------

std::string SceneLoader::SceneName(int sceneNo) {
  // Enumeration names carry one leading character that scene keys do not have, so the first
  // character is cut off: a name "_Title" yields the key "Title".
  for (const auto& [value, name] : engine::EnumNames<SceneNames>::items)
    if (static_cast<int>(value) == sceneNo) return std::string(name.substr(1));
  Log::Error("SceneLoader.SceneName > " + std::to_string(sceneNo) + " is not a scene");
  return "";
}

void SceneLoader::LoadScene(SceneNames sceneNo, float waitTime, std::function<void()> finishCallback) {
  LoadSceneKey(SceneName(sceneNo), waitTime, std::move(finishCallback));
}

void SceneLoader::LoadSceneKey(const std::string& sceneKey, float waitTime, std::function<void()> finishCallback) {
  std::string sceneName = ::SceneObject::FindName(sceneKey);
  // The switch still runs, so the screen is covered and uncovered as usual; its load is skipped.
  if (sceneName.empty()) Log::Error("SceneLoader.LoadSceneKey > no scene for the key \"" + sceneKey + "\"");
  LoadScene(sceneName, waitTime, std::move(finishCallback));
}

void SceneLoader::LoadScene(const std::string& sceneName, float waitTime, std::function<void()> finishCallback) {
  if (SceneLoadingManager* manager = SceneLoadingManager::instance()) {
    manager->LoadScene({sceneName}, waitTime, std::move(finishCallback));
    return;
  }
  // With no manager to be had there is no cover and no wait: waitTime is ignored and the callback
  // runs as soon as the load call returns.
  engine::SceneManager::LoadScene(sceneName, engine::LoadSceneMode::Single);
  if (finishCallback) finishCallback();
}

void SceneLoader::ReloadScene() { LoadScene(engine::SceneManager::GetActiveScene().name(), 0.0f, {}); }

// ---- sub-scenes -----------------------------------------------------------------------------

void SceneLoader::Awake() {
  // hasInstance is asked instead of instance(), which would create a manager although no switch is
  // running.
  if (autoLoad && lockFades && SceneLoadingManager::hasInstance()) {
    lockedManager_ = SceneLoadingManager::_instance;
    lockedManager_->FadingLock();
  }
}

void SceneLoader::Start() {
  if (!autoLoad) return;
  LoadScenes([this] {
    // IsBusy also reports true while autoLoad is set, so clearing it here is what lets the loader
    // count as idle.
    autoLoad = false;
    if (SceneLoadingManager* m = lockedManager_.get()) m->FadingUnlock();
    lockedManager_ = nullptr;
  });
}

void SceneLoader::OnDestroy() {
  // A loader gone before its load ended must not keep the switch covering the screen for ever.
  if (SceneLoadingManager* m = lockedManager_.get()) m->FadingUnlock();
  lockedManager_ = nullptr;
}

void SceneLoader::LoadScenes(std::function<void()> onDone) {
  currentLoadingScreen = SceneLoadingScreen::current();
  // Each push is matched by the pop in CompleteOne, on the screen remembered here and not on
  // whichever is current by then.
  if (SceneLoadingScreen* screen = currentLoadingScreen.get()) screen->PushBusyObject(gameObject());
  // Held while the loads are started, so one that ends at once cannot complete the batch early.
  ++busyCount;
  for (const std::string& key : loadSceneName) {
    const std::string name = ::SceneObject::FindName(key);
    if (SceneLoadingManager::GetSceneAssset(name)) {
      Log::Warning("Scene(" + name + ") is already loaded.");
      continue;
    }
    if (name.empty()) Log::Error("SceneLoader.LoadScenes > no scene for the key \"" + key + "\"");
    auto asset = std::make_shared<SceneLoadingManager::SceneAsset>(name, engine::LoadSceneMode::Additive);
    // Set before the load starts, so the scene goes in as soon as it is ready instead of waiting
    // for a switch to allow it.
    asset->IsActivate = true;
    SceneLoadingManager::AddSceneAsset(asset);
    ++busyCount;
    engine::RoutineHandle h = StartRoutine(asset->LoadScene([this, asset, onDone] { CompleteOne(asset, onDone); }));
    // A routine that has already ended cleared currentRoutine itself; storing its handle now would
    // leave a stale one behind.
    if (h.running()) asset->currentRoutine = h;
  }
  CompleteOne(nullptr, onDone);
}

void SceneLoader::CompleteOne(const SceneAssetPtr& asset, const std::function<void()>& onDone) {
  // A scene that could not be loaded leaves the registry, so a later load may try it again.
  if (asset && asset->IsFailed) SceneLoadingManager::RemoveSceneAsset(asset);
  // With two scenes the count starts at 1 and rises to 3; the closing call in LoadScenes and the
  // two loads bring it to 0.
  if (--busyCount >= 1) return;
  busyCount = 0;
  if (SceneLoadingScreen* screen = currentLoadingScreen.get()) screen->PopBusyObject(gameObject());
  currentLoadingScreen = nullptr;
  isLoaded_ = true;
  if (onDone) onDone();
}

void SceneLoader::UnloadScenes() {
  for (const std::string& key : loadSceneName) {
    const std::string name = ::SceneObject::FindName(key);
    SceneAssetPtr asset = SceneLoadingManager::GetSceneAssset(name);
    if (!asset) {
      Log::Warning("Scene(" + name + ") Not Unloaded.");
      continue;
    }
    // Taken out of the registry first, so the same name can be loaded again; the local pointer
    // keeps the asset alive for the unload.
    SceneLoadingManager::RemoveSceneAsset(asset);
    ++busyCount;
    asset->UnloadScene();
    --busyCount;
  }
  if (busyCount == 0) isLoaded_ = false;
}

void SceneLoader::OnComplated(std::function<void()> callback) {
  if (--busyCount > 0) return;
  busyCount = 0;
  if (callback) callback();
}

void SceneLoader::VisitFields(engine::FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("autoLoad", autoLoad)("lockFades", lockFades)("loadSceneName", loadSceneName);
}
