#pragma once
// SceneLoadingManager: the one road of a screen or stage switch. It covers the screen with a
// fader, lets the preload hooks finish, tears the old scenes down (through the empty scene
// "dummy" by default), loads the new scenes one after another while it shows the progress,
// activates them, calls the caller back and uncovers the screen once every screen that took
// the fading lock has released it. It is made from the loading template on first use, lives
// for exactly one switch and destroys itself at its end.
//
// SceneAsset is one scene handled by the switch or by a SceneLoader; every one of them is kept
// in the registry sceneLoadAssets, so a scene is never loaded twice by a loader and additive
// scenes can be unloaded again. A scene that cannot be loaded (no such scene, a failed
// delivery) is logged and counts as done with nothing activated, so nothing waits for it.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/fields.h"
#include "engine/core/ref.h"
#include "engine/core/scene_manager.h"
#include "engine/platform/delivered_scene.h"
#include "engine/time/routine.h"

class UICollection;
class DoAnimation;
class ILoadingScenePreload;

class SceneLoadingManager : public engine::Behaviour {
 public:
  class SceneAsset : public std::enable_shared_from_this<SceneAsset> {
   public:
    std::string sceneName;
    engine::LoadSceneMode operation = engine::LoadSceneMode::Single;
    bool IsActivate = false;
    float progress = 0.0f;
    bool IsAddressible = false;
    bool IsDone = false;
    bool IsLoading = false;
    // The load ended without a scene (logged); IsDone is set too.
    bool IsFailed = false;
    engine::RoutineHandle currentRoutine;
    engine::DeliveredSceneHandle sceneHandle;

    SceneAsset(std::string name, engine::LoadSceneMode mode) : sceneName(std::move(name)), operation(mode) {}

    // Loads the scene and holds it until IsActivate; then activates it (a resumable routine;
    // keeps the asset alive while it runs). Make assets with std::make_shared.
    engine::Routine LoadScene(std::function<void()> onDone);
    // Unloads an additive scene; one still loading is dropped instead.
    void UnloadScene();
    // Stops the running load on its owner; a load not yet in place is dropped from the engine,
    // so it holds no later load back.
    void Stop(engine::Behaviour* owner);
    static bool HasBuildScene(const std::string& name);
    void OnSceneUnloaded();

   private:
    void Fail(const std::string& why);
    // Drops an engine load that is not in place yet; true when there was one.
    bool DropPendingLoad();
    engine::Routine LoadBuildScene();
    engine::Routine LoadAddressableScene();
    engine::AsyncOperation buildOperation_;
  };
  using SceneAssetPtr = std::shared_ptr<SceneAsset>;

  // The loading template, a resource template holding a SceneLoadingManager.
  static constexpr const char* templatePath = "ui/SceneLoadingManager";
  static constexpr const char* dummySceneName = "dummy";

  bool isViaDummy = true;
  float waitTime = 1.0f;
  engine::Ref<UICollection> fader;
  engine::Ref<UICollection> faderList;
  engine::RoutineHandle loadingRoutine;
  engine::RoutineHandle timerRoutine;
  int lockCount = 0;
  std::vector<engine::Ref<ILoadingScenePreload>> loadingScenePreloadList;

  static inline engine::Ref<SceneLoadingManager> _instance;
  // Every scene loaded through a switch or a SceneLoader, in order of registration.
  static inline std::vector<SceneAssetPtr> sceneLoadAssets;
  // Set by the layers above at their start. logScreenView: every switch, once it has uncovered
  // the screen, with its first scene's name (the analytics' screen view). reportSceneFailure: a
  // first scene that did not come, as the switch ends (the backend's error message with the way
  // back to the title).
  static inline std::function<void(const std::string& sceneName)> logScreenView;
  static inline std::function<void(const std::string& sceneName)> reportSceneFailure;

  // The current manager, made from the loading template when there is none (none, logged, when
  // the template cannot be had).
  static SceneLoadingManager* instance();
  static bool hasInstance() { return static_cast<bool>(_instance); }
  static bool isLoading() { return hasInstance() && _instance->_isLoading; }
  static bool isDeleting() { return hasInstance() && _instance->_isDeleting; }
  static bool isSceneActivation() { return hasInstance() && _instance->_isSceneActivation; }

  // Starts a switch to these scenes (the first single, the others additive); a running switch
  // is abandoned.
  void LoadScene(const std::vector<std::string>& sceneNames, float waitTime, std::function<void()> finishCallback);

  void FadingLock() { ++lockCount; }
  void FadingUnlock() { --lockCount; }
  void ResetFadingLock() { lockCount = 0; }

  void SetFader(UICollection* newFader, bool viaDummy);
  // The fader of that name in faderList; a name it does not hold keeps the current fader.
  UICollection* SetFader(const std::string& faderName, bool viaDummy);
  // Picks "transitionFader" on the current manager (made now when needed) and, for a non-empty
  // name, gives its transition adapter that texture.
  static void SetTransitionFader(bool viaDummy, const std::string& transitionName);

  static SceneAssetPtr GetSceneAssset(const std::string& sceneName);
  static void AddSceneAsset(const SceneAssetPtr& asset);
  static void RemoveSceneAsset(const SceneAssetPtr& asset);

  // The phase flags of this manager (the statics above read the current one).
  bool loadingFlag() const { return _isLoading; }
  bool deletingFlag() const { return _isDeleting; }
  bool sceneActivationFlag() const { return _isSceneActivation; }
  // The wait timer's last report (1 once the minimum time has passed).
  float timeRate() const { return timeRate_; }

  void Awake() override;
  void Start() override;
  void OnDestroy() override;
  void VisitFields(engine::FieldVisitor& v) override;

 private:
  engine::Routine LoadNewScene(std::vector<std::string> sceneNames, std::function<void()> finishCallback);
  engine::Routine TimeUpdater();
  engine::Routine PlayFaderAnimation(const char* tag);
  void UpdateProgress(float p);
  void SetFaderActive(bool active);

  bool _isLoading = false;
  bool _isDeleting = false;
  bool _isSceneActivation = false;
  float timeRate_ = 0.0f;
  float processTimer_ = 0.0f;
  // Counts switch requests, so a switch routine replaced from inside its own callback stops
  // there instead of finishing on the new switch's behalf.
  int switchCount_ = 0;
  std::vector<SceneAssetPtr> unloadScenens;
};
