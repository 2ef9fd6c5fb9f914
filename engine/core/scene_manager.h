#pragma once
// SceneManager: loading and unloading scenes from content/scenes/NAME.json, the active scene,
// the keep-across-loads scene and the scene events. A load called during a frame is applied at
// the end of that frame (after deferred destruction); called between frames it applies at once.
// A scene file with any error is not loaded at all (the error is logged and returned).
// Loads and unloads apply in request order; a load whose activation is held holds the ones
// behind it in place (they are read meanwhile, so their progress reaches 0.9). Single loads unload every scene except the keep-across-loads one. Events: Awake and
// OnEnable of the new objects, then activeSceneChanged, then sceneLoaded; Start comes next frame.
// File format: engine/core/README.md.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/core/event.h"
#include "engine/core/result.h"
#include "engine/core/scene.h"

namespace engine {

class SceneObject;
class Component;

enum class LoadSceneMode { Single = 0, Additive = 1 };

namespace detail {
struct SceneOp;
}

// An asynchronous scene load or unload. Progress runs 0 -> 0.9 while loading; it holds at 0.9
// while allowSceneActivation is false, and reaches 1 with isDone when the scene is in place.
class AsyncOperation {
 public:
  AsyncOperation() = default;
  explicit AsyncOperation(std::shared_ptr<detail::SceneOp> op) : op_(std::move(op)) {}
  float progress() const;
  bool isDone() const;
  bool allowSceneActivation() const;
  void allowSceneActivation(bool allow);
  // True when the operation ended without its effect (bad file, unknown scene); see error().
  bool failed() const;
  const std::string& error() const;
  // The scene being loaded or unloaded (valid once the load has been read).
  Scene scene() const;
  // Raised once when the operation is done (also when failed).
  Event<AsyncOperation>& completed() const;
  // Drops a load that is not in place yet (queued, being read or held before activation): its
  // objects are freed without any lifecycle step and it ends failed with the error "cancelled".
  // False (nothing done) for an unload or an operation that has ended.
  bool Cancel();
  explicit operator bool() const { return static_cast<bool>(op_); }

 private:
  std::shared_ptr<detail::SceneOp> op_;
};

class SceneManager {
 public:
  // False (with the error logged) when the scene file is missing or has errors.
  static bool LoadScene(std::string_view name, LoadSceneMode mode = LoadSceneMode::Single);
  static AsyncOperation LoadSceneAsync(std::string_view name, LoadSceneMode mode = LoadSceneMode::Single);
  // Loads scene JSON given as text; `file` names it in errors ("scenes/NAME.json"). For tests
  // and tools. Applies at once between frames, else at the end of the frame.
  static Result<Scene> LoadSceneFromText(std::string_view name, std::string_view jsonText,
                                         LoadSceneMode mode = LoadSceneMode::Additive,
                                         std::string_view file = {});
  // LoadSceneAsync of scene JSON already in memory (a delivered scene); `file` names it in errors.
  static AsyncOperation LoadSceneAsync(std::string_view name, const nlohmann::ordered_json& sceneJson,
                                       LoadSceneMode mode, std::string_view file);
  static AsyncOperation UnloadSceneAsync(Scene scene);
  static AsyncOperation UnloadSceneAsync(std::string_view name);

  // The build list: "scenes/NAME.json" of every scene file in the content folder, by name.
  static std::vector<std::string> BuildScenePaths();

  // An empty loaded scene made in code (tests build scenes this way).
  static Scene CreateScene(std::string_view name);
  static Scene GetActiveScene();
  static bool SetActiveScene(Scene scene);
  static Scene GetSceneByName(std::string_view name);
  static Scene GetSceneAt(int index);
  // Loaded scenes, the keep-across-loads scene not counted.
  static int sceneCount();
  // The keep-across-loads scene (made on first use).
  static Scene keepAcrossLoadsScene();
  // Moves a root object (and its tree) to another loaded scene.
  static bool MoveGameObjectToScene(SceneObject* root, Scene scene);

  static Event<Scene, LoadSceneMode>& sceneLoaded();
  static Event<Scene>& sceneUnloaded();
  static Event<Scene, Scene>& activeSceneChanged();
};

// Moves the root of o's tree to the keep-across-loads scene (o must be a root; else a warning).
void DontDestroyOnLoad(SceneObject* o);
// The component's object.
void DontDestroyOnLoad(Component* c);

}  // namespace engine
