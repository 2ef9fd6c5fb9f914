/*
 * Runs a whole screen switch as one routine on a manager object that goes away when the switch
 * ends. LoadScene stops what an earlier switch left running and starts LoadNewScene, which covers
 * the screen, unloads old assets, loads the new ones, lets them in and uncovers. Switch and asset
 * talk through flags: the asset clears IsLoading when it is ready, the switch sets IsActivate, and
 * the asset answers with IsDone. Scene loaders share the static registry sceneLoadAssets and can
 * hold the cover in place through lockCount.
 */
#include "game/presentation/scene_loading_manager.h"

#include <algorithm>
#include <filesystem>

#include "engine/core/component_registry.h"
#include "engine/core/log.h"
#include "engine/core/object_api.h"
#include "engine/core/resources.h"
#include "engine/core/template.h"
#include "engine/core/transform.h"
#include "engine/text/format.h"
#include "engine/time/time.h"
#include "engine/ui/image.h"
#include "game/core/asset_reference_manager.h"
#include "game/presentation/do_adapter_transition.h"
#include "game/presentation/do_animation.h"
#include "game/presentation/scene_loader_hooks.h"
#include "game/presentation/sound_players.h"
#include "game/presentation/ui_collection.h"

ENGINE_REGISTER_COMPONENT(SceneLoadingManager, "SceneLoadingManager");

using engine::LoadSceneMode;
using engine::Log;

namespace {

// Button presses are silent while a switch activates its scenes.
[[maybe_unused]] const bool kSoundHooksInstalled = [] {
  ButtonSoundPlayer::isSceneActivation = [] { return SceneLoadingManager::isSceneActivation(); };
  return true;
}();

// No manager counts as not busy; hasInstance is tested first so that polling does not call
// instance() without one.
bool AssetInstancesBusy() { return AssetReferenceManager::hasInstance() && AssetReferenceManager::instance()->IsBusy(); }

}  // namespace

// ---- SceneAsset -----------------------------------------------------------------------------

bool SceneLoadingManager::SceneAsset::HasBuildScene(const std::string& name) {
  // Only the file name without folder and extension is compared, so "scenes/title.scene" matches
  // "title"; the comparison is case-sensitive.
  for (const std::string& path : engine::SceneManager::BuildScenePaths())
    if (std::filesystem::path(path).stem().string() == name) return true;
  return false;
}

void SceneLoadingManager::SceneAsset::Fail(const std::string& why) {
  // A load dropped on purpose is told apart by this exact text and logged as information, not as
  // an error.
  if (why == "cancelled") {
    Log::Info("SceneLoadingManager.SceneAsset > the load of \"" + sceneName + "\" was dropped");
  } else {
    Log::Error("SceneLoadingManager.SceneAsset.LoadScene > scene \"" + sceneName + "\" cannot be loaded (" + why +
               "); nothing is activated for it");
  }
  IsFailed = true;
  // Full progress and a cleared IsLoading end the switch's polling loop for this scene; IsDone
  // follows when LoadScene resumes.
  progress = 1.0f;
  IsLoading = false;
}

engine::Routine SceneLoadingManager::SceneAsset::LoadScene(std::function<void()> onDone) {
  SceneAssetPtr keep = shared_from_this();  // the registry may let go of the asset meanwhile
  progress = 0.0f;
  IsLoading = true;
  IsDone = false;
  IsFailed = false;
  // A scene listed in the build is loaded from there; any other name is treated as a delivered
  // scene.
  IsAddressible = !HasBuildScene(sceneName);
  if (IsAddressible) {
    co_await LoadAddressableScene();
  } else {
    co_await LoadBuildScene();
  }
  // The handle is cleared and IsDone set before onDone, so the callback sees a finished asset with
  // no routine left to stop.
  currentRoutine = {};
  IsDone = true;
  if (onDone) onDone();
}

engine::Routine SceneLoadingManager::SceneAsset::LoadBuildScene() {
  engine::AsyncOperation op = engine::SceneManager::LoadSceneAsync(sceneName, operation);
  buildOperation_ = op;
  // Activation is withheld at once, so that the scene cannot appear before IsActivate allows it.
  op.allowSceneActivation(false);
  while (!op.failed() && op.progress() < 0.9f) {
    // The loop ends at 0.9, so progress is stretched to fill the whole range: 0.45 is shown as
    // 0.5.
    progress = op.progress() * 1.1111112f;
    co_await engine::NextFrame{};
  }
  if (op.failed()) {
    Fail(op.error());
    co_return;
  }
  progress = 1.0f;
  // LoadNewScene stops polling here although the scene is still held; IsDone comes only after
  // activation.
  IsLoading = false;
  engine::Until activate{[this] { return IsActivate; }};
  co_await activate;
  op.allowSceneActivation(true);
  engine::Until done{[op] { return op.isDone(); }};
  co_await done;
  if (op.failed()) Fail(op.error());
}

engine::Routine SceneLoadingManager::SceneAsset::LoadAddressableScene() {
  sceneHandle = engine::DeliveredScene::LoadSceneAsync(sceneName, operation, false);
  while (sceneHandle.Status() != engine::DeliveryStatus::Succeeded) {
    // Validity is tested before failure, because a handle released by DropPendingLoad means a
    // dropped load and not a failed delivery.
    if (!sceneHandle.IsValid()) {
      Fail("cancelled");
      co_return;
    }
    if (sceneHandle.Status() == engine::DeliveryStatus::Failed) {
      Fail(sceneName.empty() ? std::string("no scene name") : sceneHandle.error());
      sceneHandle.Release();
      co_return;
    }
    progress = sceneHandle.PercentComplete();
    co_await engine::NextFrame{};
  }
  progress = 1.0f;
  IsLoading = false;
  engine::Until activate{[this] { return IsActivate; }};
  co_await activate;
  engine::AsyncOperation op = sceneHandle.ActivateAsync();
  // A missing operation ends the wait immediately, and the check after it marks the load as
  // failed.
  engine::Until done{[op] { return !op || op.isDone(); }};
  co_await done;
  if (!op || op.failed()) Fail(op ? op.error() : std::string("the delivered scene was released"));
}

void SceneLoadingManager::SceneAsset::UnloadScene() {
  if (operation == LoadSceneMode::Single) {
    // The next single load drops the scene; a delivered one gives its asset back now.
    if (sceneHandle.IsValid()) sceneHandle.Release();
    return;
  }
  if (IsFailed) {  // nothing of it was ever loaded
    progress = 1.0f;
    IsDone = true;
    return;
  }
  // A load still under way is dropped (its routine ends as failed): its scene must not arrive
  // after the unload.
  if (DropPendingLoad()) return;
  progress = 0.0f;
  IsAddressible = !HasBuildScene(sceneName);
  if (!IsAddressible) {
    engine::SceneManager::UnloadSceneAsync(sceneName);
  } else {
    if (!sceneHandle.IsValid() || !sceneHandle.isActivated() || !sceneHandle.scene().isLoaded()) {
      Log::Warning("scene has not been activated and cannot be unloaded");
      return;
    }
    engine::DeliveredScene::UnloadSceneAsync(sceneHandle);
  }
  // The unload has only been requested at this point; these flags do not wait for the engine to
  // finish it.
  progress = 1.0f;
  IsDone = true;
}

bool SceneLoadingManager::SceneAsset::DropPendingLoad() {
  bool dropped = false;
  // Only one of the two members is filled by a load: buildOperation_ for a build scene,
  // sceneHandle for a delivered one. Whatever is already finished or activated is left alone.
  if (buildOperation_ && !buildOperation_.isDone()) dropped = buildOperation_.Cancel();
  if (sceneHandle.IsValid() && !sceneHandle.isActivated()) {
    sceneHandle.Release();
    dropped = true;
  }
  if (dropped) {
    // Marked as failed so that a later UnloadScene returns early instead of unloading a scene that
    // never arrived.
    IsFailed = true;
    IsLoading = false;
  }
  return dropped;
}

void SceneLoadingManager::SceneAsset::Stop(engine::Behaviour* owner) {
  // The routine is stopped before the load is dropped, so it does not resume and its onDone is not
  // called.
  if (currentRoutine) {
    if (owner) owner->StopRoutine(currentRoutine);
    currentRoutine = {};
  }
  // A held engine load would hold every later load behind it, and a scene that was never let in
  // has nothing to unload later.
  DropPendingLoad();
}

void SceneLoadingManager::SceneAsset::OnSceneUnloaded() {
  progress = 1.0f;
  IsDone = true;
}

// ---- the manager ----------------------------------------------------------------------------

SceneLoadingManager* SceneLoadingManager::instance() {
  // _instance is filled only once the component has been found, so a failed attempt leaves it
  // empty and the next call tries again. A finished switch empties it too, and the following one
  // gets a new manager.
  if (_instance) return _instance.get();
  auto tpl = engine::Resources::LoadTemplate(templatePath);
  if (!tpl) {
    Log::Error(std::string("SceneLoadingManager.instance > no loading template \"") + templatePath + "\"");
    return nullptr;
  }
  engine::SceneObject* obj = engine::Instantiate(*tpl);
  SceneLoadingManager* m = obj ? obj->GetComponent<SceneLoadingManager>() : nullptr;
  if (!m) {
    Log::Error(std::string("SceneLoadingManager.instance > the template \"") + templatePath +
               "\" has no SceneLoadingManager");
    if (obj) engine::Destroy(obj);
    return nullptr;
  }
  _instance = m;
  return m;
}

void SceneLoadingManager::Awake() {
  SetFaderActive(false);
  loadingScenePreloadList.clear();
  for (ILoadingScenePreload* hook : gameObject()->GetComponentsInChildren<ILoadingScenePreload>(true))
    loadingScenePreloadList.emplace_back(hook);
}

void SceneLoadingManager::Start() {
  // The topmost parent is kept across loads, since the single loads of the switch would otherwise
  // remove this object and its running routine with the old scene.
  engine::Transform* root = transform();
  while (root->parent()) root = root->parent();
  engine::DontDestroyOnLoad(root->gameObject());
}

void SceneLoadingManager::OnDestroy() {
  // The switch gives up _instance before it destroys the object, so a newer manager may be
  // registered by now and must not be cleared.
  if (_instance.get() == this) _instance = nullptr;
}

void SceneLoadingManager::VisitFields(engine::FieldVisitor& v) {
  Behaviour::VisitFields(v);
  v("isViaDummy", isViaDummy)("waitTime", waitTime)("fader", fader)("faderList", faderList);
}

void SceneLoadingManager::LoadScene(const std::vector<std::string>& sceneNames, float newWaitTime,
                                    std::function<void()> finishCallback) {
  if (sceneNames.empty()) {
    Log::Error("SceneLoadingManager.LoadScene > no scene named; the switch is not started");
    return;
  }
  if (loadingRoutine) {
    StopRoutine(loadingRoutine);
    loadingRoutine = {};
  }
  if (timerRoutine) {
    StopRoutine(timerRoutine);
    timerRoutine = {};
  }
  // Looping over a copy stays valid even if the registry changes meanwhile. The assets remain
  // registered, and the new switch collects them for unloading.
  for (const SceneAssetPtr& asset : std::vector<SceneAssetPtr>(sceneLoadAssets)) asset->Stop(this);
  ++switchCount_;
  waitTime = newWaitTime;
  lockCount = 0;
  _isDeleting = true;
  _isSceneActivation = false;  // an abandoned switch may have got that far; this one has not
  SetFaderActive(false);
  engine::RoutineHandle h = StartRoutine(LoadNewScene(sceneNames, std::move(finishCallback)));
  // Kept only while running, because LoadNewScene empties loadingRoutine itself at its end.
  if (h.running()) loadingRoutine = h;
}

engine::Routine SceneLoadingManager::LoadNewScene(std::vector<std::string> sceneNames,
                                                  std::function<void()> finishCallback) {
  const int thisSwitch = switchCount_;
  Log::Info("Loading Scene (" + sceneNames.front() + ")");
  co_await engine::NextFrame{};

  // Cover the screen.
  _isLoading = true;
  SetFaderActive(true);
  UpdateProgress(0.0f);
  co_await PlayFaderAnimation("fadeIn");

  // Preload hooks, one after another, each until it is done.
  for (std::size_t i = 0; i < loadingScenePreloadList.size(); ++i) {
    // The reference is read again every frame, so a hook destroyed while it is being waited for
    // ends its own wait.
    while (ILoadingScenePreload* hook = loadingScenePreloadList[i].get()) {
      if (!hook->OnLoadingScenePreload()) break;
      co_await engine::NextFrame{};
    }
  }

  // Tear the old scenes down.
  if (fader) fader->SetActive("contents", true);
  // Appended and not assigned: an abandoned switch may have left assets here that still need
  // unloading. With the registry emptied, the new screens' loaders can register their scenes
  // afresh.
  unloadScenens.insert(unloadScenens.end(), sceneLoadAssets.begin(), sceneLoadAssets.end());
  sceneLoadAssets.clear();
  // Old additive scenes (overlays over the old screen) go now, under the cover: left to the end,
  // their unloads would queue behind the new single load, which drops them first.
  std::erase_if(unloadScenens, [](const SceneAssetPtr& old) {
    if (old->operation != LoadSceneMode::Additive) return false;
    old->UnloadScene();
    return true;
  });
  // Through the dummy scene the old single scene is gone before the new loads begin. Without it,
  // the old assets stay in unloadScenens until just before activation.
  if (isViaDummy) {
    engine::While busy{AssetInstancesBusy};
    co_await busy;
    for (const SceneAssetPtr& old : unloadScenens) old->UnloadScene();
    unloadScenens.clear();
    engine::AsyncOperation dummy = engine::SceneManager::LoadSceneAsync(dummySceneName, LoadSceneMode::Single);
    engine::Until dummyDone{[dummy] { return dummy.isDone(); }};
    co_await dummyDone;
    // Unused assets need no sweep here: delivered ones go with their last reference.
  }

  // Load the new scenes one after another, each held before activation.
  _isDeleting = false;
  // Each scene owns an equal share of the bar. With two scenes the share is 0.5, and the second at
  // progress 0.4 gives 0.5 + 0.2 = 0.7.
  const float addRate = 1.0f / static_cast<float>(sceneNames.size());
  std::vector<SceneAssetPtr> assets;
  for (std::size_t i = 0; i < sceneNames.size(); ++i) {
    auto asset = std::make_shared<SceneAsset>(sceneNames[i], i == 0 ? LoadSceneMode::Single : LoadSceneMode::Additive);
    asset->IsActivate = false;
    assets.push_back(asset);
    AddSceneAsset(asset);
  }
  timeRate_ = 0.0f;
  // The minimum time is counted from here, so fading, hooks and teardown do not use it up.
  if (engine::RoutineHandle t = StartRoutine(TimeUpdater()); t.running()) timerRoutine = t;
  for (std::size_t idx = 0; idx < assets.size(); ++idx) {
    SceneAsset& asset = *assets[idx];
    if (engine::RoutineHandle h = StartRoutine(asset.LoadScene({})); h.running()) asset.currentRoutine = h;
    while (asset.IsLoading) {
      // The slower of timer and loading is shown: at a load value of 0.7 and a timer at 0.6, the
      // bar stands at 0.6.
      UpdateProgress(std::min(timeRate_, addRate * static_cast<float>(idx) + addRate * asset.progress));
      co_await engine::NextFrame{};
    }
  }
  // Loads that finish early still wait for the timer, so the loading screen stays up for at least
  // waitTime.
  engine::Until timeUp{[this] { return timeRate_ >= 1.0f; }};
  co_await timeUp;

  // Let the new scenes in.
  co_await PlayFaderAnimation("loaded");
  _isSceneActivation = true;
  engine::While busy{AssetInstancesBusy};
  co_await busy;
  // This is empty after the dummy route; otherwise the old single scenes are released here.
  for (const SceneAssetPtr& old : unloadScenens) old->UnloadScene();
  unloadScenens.clear();
  for (const SceneAssetPtr& asset : assets) {
    // Scenes are let in one at a time, in the order requested. A failed load also sets IsDone, so
    // it cannot block the rest.
    asset->IsActivate = true;
    engine::Until done{[asset] { return asset->IsDone; }};
    co_await done;
  }

  co_await engine::NextFrame{};
  // Called while the screen is still covered and before the lock is tested, so a fading lock taken
  // in the callback still delays the uncovering.
  if (finishCallback) finishCallback();
  if (thisSwitch != switchCount_) co_return;  // the callback started another switch

  // Uncover once the new screens are ready to be seen.
  engine::While locked{[this] { return lockCount > 0; }};
  co_await locked;
  if (fader) fader->SetActive("contents", false);
  co_await PlayFaderAnimation("fadeOut");

  if (logScreenView) logScreenView(sceneNames.front());
  // Given up before the failure report and the destruction, so a switch started from there gets a
  // fresh manager and not this dying one.
  if (_instance.get() == this) _instance = nullptr;
  _isLoading = false;
  _isSceneActivation = false;
  loadingRoutine = {};
  // A screen that did not come leaves nothing to tap: the player is told and offered the title.
  if (!assets.empty() && assets.front()->IsFailed && reportSceneFailure) reportSceneFailure(sceneNames.front());
  engine::Destroy(gameObject());
}

engine::Routine SceneLoadingManager::TimeUpdater() {
  processTimer_ = 0.0f;
  for (;;) {
    // Tested before the division, so a waitTime of zero or less never divides. With a waitTime of
    // 1 and frames of 0.4 the rate runs 0.4, 0.8, 1.2 and then exactly 1; UpdateProgress caps the
    // excess.
    if (processTimer_ >= waitTime) {
      timeRate_ = 1.0f;
      timerRoutine = {};
      co_return;
    }
    processTimer_ += engine::Time::deltaTime();
    timeRate_ = processTimer_ / waitTime;
    co_await engine::NextFrame{};
  }
}

engine::Routine SceneLoadingManager::PlayFaderAnimation(const char* tag) {
  // A missing fader or animation ends the routine at once, so a bare template still completes its
  // switch.
  if (!fader) co_return;
  DoAnimation* anim = DoAnimation::FindAnimation(fader->gameObject(), tag);
  if (!anim) co_return;
  if (anim->isLoop) {
    Log::Warning(std::string("SceneLoadingManager > the fader's \"") + tag + "\" loops and is not waited for");
    anim->Play();
    co_return;
  }
  // The flag is shared with the callback, which may still fire after this routine has been stopped
  // by a new switch.
  auto finished = std::make_shared<bool>(false);
  engine::Ref<DoAnimation> alive(anim);
  anim->PlaySeq([finished] { *finished = true; });
  // Stopped without completing (or destroyed), it will not call back.
  engine::Until done{[finished, alive] { return *finished || !alive || !alive->IsPlaying(); }};
  co_await done;
}

void SceneLoadingManager::UpdateProgress(float p) {
  // Caps a timer value above 1. The slider takes the fraction and the text the percentage, so
  // 0.456 reads "45.6 %".
  p = std::min(p, 1.0f);
  if (!fader) return;
  if (auto* slider = fader->Find<engine::Image>("progressSlider")) slider->fillAmount(p);
  fader->SetText("progressText", engine::text::Format("{0:F1} %", p * 100.0f));
}

void SceneLoadingManager::SetFaderActive(bool active) {
  if (fader) fader->gameObject()->SetActive(active);
}

void SceneLoadingManager::SetFader(UICollection* newFader, bool viaDummy) {
  fader = newFader;
  isViaDummy = viaDummy;
}

UICollection* SceneLoadingManager::SetFader(const std::string& faderName, bool viaDummy) {
  UICollection* found = faderList ? faderList->Find<UICollection>(faderName) : nullptr;
  if (found) {
    fader = found;
  } else {
    Log::Warning("SceneLoadingManager.SetFader > no fader \"" + faderName + "\"; the current one stays");
  }
  // Applied even when the name was not found and the old fader stays.
  isViaDummy = viaDummy;
  return fader.get();
}

void SceneLoadingManager::SetTransitionFader(bool viaDummy, const std::string& transitionName) {
  // Call this before the switch starts: the manager made or found here is the one the next
  // LoadScene uses, and the choice ends with it.
  SceneLoadingManager* m = instance();
  if (!m) return;
  UICollection* f = m->SetFader("transitionFader", viaDummy);
  if (transitionName.empty() || !f) return;
  if (auto* adapter = f->gameObject()->GetComponentInChildren<DoAdapters::DoAdapterTransition>(true))
    adapter->SetTransitionTexture(transitionName);
}

SceneLoadingManager::SceneAssetPtr SceneLoadingManager::GetSceneAssset(const std::string& sceneName) {
  // The first match in order of registration is returned, or an empty pointer when there is none.
  for (const SceneAssetPtr& a : sceneLoadAssets)
    if (a->sceneName == sceneName) return a;
  return nullptr;
}

void SceneLoadingManager::AddSceneAsset(const SceneAssetPtr& asset) {
  // A null asset is ignored, but names are not checked for duplicates; SceneLoader asks
  // GetSceneAssset beforehand.
  if (asset) sceneLoadAssets.push_back(asset);
}

// Matches by pointer and not by name, so another asset for the same scene stays; an unregistered
// one changes nothing.
void SceneLoadingManager::RemoveSceneAsset(const SceneAssetPtr& asset) { std::erase(sceneLoadAssets, asset); }
