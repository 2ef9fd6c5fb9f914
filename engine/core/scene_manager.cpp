/*
 * Queues scene loads and unloads on the world and swaps whole object trees in and out. Build turns
 * JSON into a scene that is not live; Activate makes it live, unloading the loaded scenes first in
 * Single mode; Pump decides when each step may happen. Each request is one SceneOp, shared between
 * the queue and the AsyncOperation handles given to callers. LoadScene and LoadSceneFromText build
 * before queuing and pump at once outside a frame; asynchronous requests wait in the queue. Scenes
 * themselves belong to the world's scene map, so other pointers to them are plain borrows.
 */
#include "engine/core/scene_manager.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/core/component_epoch.h"
#include "engine/core/log.h"
#include "engine/core/resources.h"
#include "engine/core/scene_loader.h"
#include "engine/core/world.h"

namespace engine {
namespace detail {

// State of one request, held by shared_ptr so a caller's handle can outlive its place in the
// queue. done is set on success and failure alike, and failed tells the two apart. A load's
// progress steps from 0 to 0.9 when built and to 1 when finished.
struct SceneOp {
  enum class Kind { Load, Unload };
  Kind kind = Kind::Load;
  std::string name;
  LoadSceneMode mode = LoadSceneMode::Single;
  bool async = false;
  bool allowActivation = true;
  float progress = 0.0f;
  bool done = false;
  bool failed = false;
  std::string error;
  // Load: the source, then the built (not yet live) scene.
  std::optional<Json> json;
  std::string file;
  // Owned by the world's scene map, not by the operation. Non-null also means the build step is
  // over, which Pump and ReadAhead test.
  SceneData* built = nullptr;
  // Frame count at the time of the build; Pump holds an asynchronous load until the clock has
  // moved past it.
  int64_t builtFrame = -1;
  // Unload: the scene to remove.
  int unloadHandle = 0;
  Event<AsyncOperation> completed;
};

namespace {

// Synchronous loads asked for during a frame phase stay queued, so scenes are not swapped in the
// middle of that phase.
bool InFrame(const World& w) { return w.clock.phase != FramePhase::Idle; }

// Makes an operation that is finished from the start and never queued. It bypasses Complete, so no
// handler runs and the caller learns of the failure from failed() and error().
std::shared_ptr<SceneOp> FailedOp(std::string error) {
  auto op = std::make_shared<SceneOp>();
  op->done = true;
  op->failed = true;
  op->progress = 1.0f;
  op->error = std::move(error);
  return op;
}

void Complete(const std::shared_ptr<SceneOp>& op) {
  // The fields are set before the handlers run, so a handler that queries the operation sees it
  // finished.
  op->done = true;
  op->progress = 1.0f;
  op->completed.Invoke(AsyncOperation(op));
}

// Takes the text by value because callers pass op->error itself; the copy keeps the assignment
// below from moving the field onto itself.
void Fail(const std::shared_ptr<SceneOp>& op, std::string error) {
  Log::Error("SceneManager > " + error);
  op->failed = true;
  op->error = std::move(error);
  Complete(op);
}

// Reads content/scenes/NAME.json into op->json; false with op->error on failure.
bool ReadSceneFile(SceneOp& op) {
  auto file = Resources::Resolve("scenes/" + op.name, {".json"});
  // Set before the existence check so that the error for a missing file can name it: "Town" gives
  // scenes/Town.json.
  op.file = "scenes/" + op.name + ".json";
  if (!file) {
    op.error = op.file + ": no such scene under " + Resources::contentRoot().string();
    return false;
  }
  std::ifstream in(*file, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  // The parser reports bad input by throwing; here it becomes a false return, so a broken file
  // fails one load and not the whole frame.
  try {
    op.json = Json::parse(ss.str());
  } catch (const std::exception& e) {
    op.error = op.file + ": malformed JSON: " + e.what();
    return false;
  }
  return true;
}

bool Build(SceneOp& op) {
  World& w = RequireWorld();
  // Loads given as text or JSON arrive with op.json filled and skip the disk.
  if (!op.json && !ReadSceneFile(op)) return false;
  SceneData* s = w.NewScene(op.name, op.file);
  auto r = BuildSceneFile(*op.json, s, op.file);
  if (!r.ok()) {
    // The failed build has already freed its objects, so only the scene entry is left to remove.
    w.scenes.erase(s->handle);
    op.error = r.error();
    return false;
  }
  // The parsed tree is no longer needed and could otherwise stay in memory for as long as
  // activation is held.
  op.json.reset();
  op.built = s;
  op.builtFrame = w.clock.frameCount;
  op.progress = 0.9f;
  return true;
}

void UnloadNow(SceneData* s) {
  World& w = RequireWorld();
  s->live = false;  // objects made during the teardown stay asleep and go with it
  // The front is read again on each pass because destroying one tree can change the root list,
  // which would invalidate an iterator.
  while (!s->roots.empty()) {
    SceneObject* r = s->roots.front();
    DestroyTreeNow(r);
    // If the destroyed root is still listed, it is taken out by hand; otherwise the loop would
    // meet it again and never end.
    if (!s->roots.empty() && s->roots.front() == r) s->roots.erase(s->roots.begin());
  }
  std::erase(w.loadedScenes, s);
  detail::ObjectTreeChanged();
  s->listed = false;
  Scene handle(s->handle);
  // Cleared before the event, so a handler asking for the active scene does not get the one being
  // removed.
  if (w.activeScene == s) w.activeScene = nullptr;
  // Sent while the entry is still in the scene map, so the handle can still be looked up. The
  // erase after it frees the scene, and s must not be used from then on.
  w.sceneUnloaded.Invoke(handle);
  w.scenes.erase(s->handle);
}

void SetActive(World& w, SceneData* s) {
  // Choosing the scene that is already active raises no event.
  if (w.activeScene == s) return;
  Scene old(w.activeScene ? w.activeScene->handle : 0);
  w.activeScene = s;
  // Handle 0 means no scene, on either side of the change.
  w.activeSceneChanged.Invoke(old, Scene(s ? s->handle : 0));
}

void Activate(SceneOp& op) {
  World& w = RequireWorld();
  SceneData* s = op.built;
  if (op.mode == LoadSceneMode::Single) {
    // A copy, because UnloadNow removes entries from loadedScenes during the loop. The new scene
    // is not in the list yet, so it is not unloaded with the others.
    auto old = w.loadedScenes;
    for (SceneData* o : old) UnloadNow(o);
  }
  s->listed = true;
  s->live = true;
  w.loadedScenes.push_back(s);
  detail::ObjectTreeChanged();
  // Objects made during the new scene's Awake go into it; the change is announced afterwards.
  bool becomesActive = op.mode == LoadSceneMode::Single || !w.activeScene;
  // Read after the unloading above. If that removed the active scene, this is null and the event
  // reports 0 as the old scene.
  SceneData* previous = w.activeScene;
  if (becomesActive) w.activeScene = s;
  auto roots = s->roots;
  // Waking one root can destroy another. The refs then return null and that root is skipped, where
  // plain pointers would dangle.
  std::vector<Ref<SceneObject>> refs(roots.begin(), roots.end());
  for (auto& r : refs)
    if (SceneObject* o = r.get()) RefreshActive(o);
  // If an Awake has picked another active scene, SetActive already announced that choice, and
  // announcing this one would be out of date.
  if (becomesActive && w.activeScene == s && previous != s)
    w.activeSceneChanged.Invoke(Scene(previous ? previous->handle : 0), Scene(s->handle));
  // Comes last, so handlers find the roots already woken and the active scene settled.
  w.sceneLoaded.Invoke(Scene(s->handle), op.mode);
}

// Frees a built scene that never went live (no lifecycle step runs: nothing was awoken).
void FreeBuilt(SceneData* s) {
  // Unlike UnloadNow, this sends no event and leaves loadedScenes alone, because the scene was
  // never announced or listed.
  World& w = RequireWorld();
  s->live = false;
  while (!s->roots.empty()) {
    SceneObject* r = s->roots.front();
    DestroyTreeNow(r);
    if (!s->roots.empty() && s->roots.front() == r) s->roots.erase(s->roots.begin());
  }
  w.scenes.erase(s->handle);
}

// While the head load is held, the asynchronous loads behind it are read and built, so a
// caller waiting for each of several held loads to reach 0.9 is not stuck behind the first.
void ReadAhead(World& w) {
  // Failures are collected first: erasing inside the loop would shift the indexes and skip an
  // entry, and the handlers run by Fail may themselves change the queue.
  std::vector<std::shared_ptr<SceneOp>> failed;
  for (std::size_t i = 1; i < w.sceneOps.size(); ++i) {
    auto& op = w.sceneOps[i];
    // Synchronous loads were built before they were queued, so they need nothing here. Building
    // ahead does not change the order of activation.
    if (op->kind != SceneOp::Kind::Load || !op->async || op->built) continue;
    if (!Build(*op)) failed.push_back(op);
  }
  for (auto& op : failed) {
    std::erase(w.sceneOps, op);
    Fail(op, op->error);
  }
}

// Runs the head operations that can finish now. Returns when the queue is empty or its head
// must wait (an asynchronous load shows its 0.9 for at least one frame; activation held).
void Pump() {
  World& w = RequireWorld();
  while (!w.sceneOps.empty()) {
    // A copy of the shared_ptr, which keeps the operation alive after it is popped.
    auto op = w.sceneOps.front();
    if (op->kind == SceneOp::Kind::Unload) {
      w.sceneOps.pop_front();
      // Looked up only when its turn comes, since an earlier operation may have removed the scene.
      // With two unloads queued for one scene, the second fails here.
      auto it = w.scenes.find(op->unloadHandle);
      SceneData* s = it == w.scenes.end() ? nullptr : it->second.get();
      if (!s || !s->listed || s->isKeepAcrossLoads) {
        Fail(op, "UnloadSceneAsync: the scene" + (op->name.empty() ? std::string() : " '" + op->name + "'") +
                     " is not loaded");
        continue;
      }
      // At least one scene has to stay loaded; replacing the last one is done by a Single load.
      if (w.loadedScenes.size() <= 1) {
        Fail(op, "UnloadSceneAsync: " + s->name + " is the last loaded scene and cannot be unloaded");
        continue;
      }
      // Must be noted before UnloadNow, which clears the active scene.
      bool wasActive = w.activeScene == s;
      UnloadNow(s);
      // The scene at the front of the list, the one loaded longest, takes over.
      if (wasActive && !w.loadedScenes.empty()) SetActive(w, w.loadedScenes.front());
      Complete(op);
      continue;
    }
    if (!op->built) {
      if (!Build(*op)) {
        w.sceneOps.pop_front();
        // A failed load does not block the queue; the loop goes on with the next operation.
        Fail(op, op->error);
        continue;
      }
      if (op->async) return;
    }
    if (!op->allowActivation) {
      ReadAhead(w);
      return;
    }
    // Built in frame 10, an asynchronous load still returns here in frame 10 and is activated from
    // frame 11. Synchronous loads do not wait.
    if (op->async && w.clock.frameCount <= op->builtFrame) return;
    // Popped before activation because Awake code or event handlers can request a load and so
    // re-enter Pump, which must then start at the next operation.
    w.sceneOps.pop_front();
    Activate(*op);
    Complete(op);
    // A load read ahead behind this one still comes in a frame later, as if read just now.
    if (!w.sceneOps.empty() && w.sceneOps.front()->built)
      w.sceneOps.front()->builtFrame = std::max(w.sceneOps.front()->builtFrame, w.clock.frameCount);
  }
}

std::shared_ptr<SceneOp> NewLoad(std::string_view name, LoadSceneMode mode, bool async) {
  auto op = std::make_shared<SceneOp>();
  op->name = std::string(name);
  op->mode = mode;
  op->async = async;
  return op;
}

}  // namespace

void ProcessSceneOps() { Pump(); }

void TeardownWorld(World& w) {
  w.tearingDown = true;
  // A pending operation may be held past its world (a game registry of loads): it ends failed
  // with nothing built, since the scenes it built go with the world below, so a later Cancel or
  // query on it finds an ended operation rather than freed memory. Its handlers are not run.
  for (const std::shared_ptr<SceneOp>& op : w.sceneOps) {
    op->built = nullptr;
    op->json.reset();
    op->failed = true;
    op->error = "world torn down";
    op->done = true;
    op->progress = 1.0f;
  }
  w.sceneOps.clear();
  // Events are emptied before any object is destroyed, so game handlers are not called on a world
  // that is half gone.
  w.sceneLoaded.Clear();
  w.sceneUnloaded.Clear();
  w.activeSceneChanged.Clear();
  auto destroyAll = [](SceneData* s) {
    if (!s) return;
    s->live = false;
    while (!s->roots.empty()) {
      SceneObject* r = s->roots.front();
      DestroyTreeNow(r);
      if (!s->roots.empty() && s->roots.front() == r) s->roots.erase(s->roots.begin());
    }
  };
  // Iterates over a copy, so changes to loadedScenes during destruction cannot disturb the loop.
  for (SceneData* s : std::vector<SceneData*>(w.loadedScenes)) destroyAll(s);
  destroyAll(w.keepScene);
  w.templates.clear();
  // Reaches the scenes in neither group above, such as those built but never activated. Scenes
  // emptied earlier have no roots left and cost nothing.
  for (auto& [handle, s] : w.scenes) destroyAll(s.get());
  w.loadedScenes.clear();
  detail::ObjectTreeChanged();
  // These pointers refer to entries in the scene map, so they are reset before the map is cleared.
  w.activeScene = nullptr;
  w.keepScene = nullptr;
  w.assetScene = nullptr;
  w.scenes.clear();
  w.destroyQueue.clear();
  w.delayedDestroy.clear();
  w.pendingStart.clear();
  for (auto& r : w.routines) StopRoutineState(r);
  w.routines.clear();
}

}  // namespace detail

// ---- AsyncOperation -------------------------------------------------------------------------

float AsyncOperation::progress() const { return op_ ? op_->progress : 0.0f; }
// An empty handle is neither done nor failed, and its progress stays 0.
bool AsyncOperation::isDone() const { return op_ && op_->done; }
bool AsyncOperation::allowSceneActivation() const { return op_ && op_->allowActivation; }
void AsyncOperation::allowSceneActivation(bool allow) {
  // Only stores the flag. A held load is activated when the queue is next pumped, not inside this
  // call.
  if (op_) op_->allowActivation = allow;
}
bool AsyncOperation::failed() const { return op_ && op_->failed; }
const std::string& AsyncOperation::error() const {
  static const std::string empty;
  return op_ ? op_->error : empty;
}
Scene AsyncOperation::scene() const {
  if (!op_) return Scene();
  if (op_->kind == detail::SceneOp::Kind::Unload) return Scene(op_->unloadHandle);
  return Scene(op_->built ? op_->built->handle : 0);
}
// Ends an unfinished load as failed with the error "cancelled" and runs its completed handlers.
// Unloads and finished operations are refused with false.
bool AsyncOperation::Cancel() {
  if (!op_ || op_->done || op_->kind != detail::SceneOp::Kind::Load) return false;
  detail::World* w = detail::CurrentWorld();
  if (!w) return false;
  // Taken out of the queue before its scene is freed, so Pump cannot come across it.
  std::erase(w->sceneOps, op_);
  if (op_->built) {
    detail::FreeBuilt(op_->built);
    op_->built = nullptr;
  }
  op_->json.reset();
  op_->failed = true;
  op_->error = "cancelled";
  detail::Complete(op_);
  return true;
}

Event<AsyncOperation>& AsyncOperation::completed() const {
  // Empty handles share this one event, which nothing here invokes, so subscribing through them
  // has no effect.
  static Event<AsyncOperation> dummy;
  return op_ ? op_->completed : dummy;
}

// ---- SceneManager ---------------------------------------------------------------------------

using detail::RequireWorld;
using detail::SceneData;
using detail::SceneOp;
using detail::World;

bool SceneManager::LoadScene(std::string_view name, LoadSceneMode mode) {
  World& w = RequireWorld();
  auto op = detail::NewLoad(name, mode, false);
  // Read and build at once so a bad file is reported to the caller and nothing changes.
  if (!detail::Build(*op)) {
    Log::Error("SceneManager.LoadScene > " + op->error);
    return false;
  }
  w.sceneOps.push_back(op);
  // True means built and queued, not necessarily live. During a frame the switch waits for
  // ProcessSceneOps, and even outside one it waits behind an earlier load whose activation is
  // held.
  if (!detail::InFrame(w)) detail::Pump();
  return true;
}

AsyncOperation SceneManager::LoadSceneAsync(std::string_view name, LoadSceneMode mode) {
  World& w = RequireWorld();
  auto op = detail::NewLoad(name, mode, true);
  // Not pumped here, so the caller can attach handlers or hold activation before work starts. A
  // missing or malformed file therefore shows up later, through the operation.
  w.sceneOps.push_back(op);
  return AsyncOperation(op);
}

Result<Scene> SceneManager::LoadSceneFromText(std::string_view name, std::string_view jsonText, LoadSceneMode mode,
                                              std::string_view file) {
  World& w = RequireWorld();
  auto op = detail::NewLoad(name, mode, false);
  // Used to name errors: with no file given, "Town" is reported as scenes/Town.json.
  op->file = file.empty() ? "scenes/" + std::string(name) + ".json" : std::string(file);
  try {
    op->json = Json::parse(jsonText);
  } catch (const std::exception& e) {
    std::string err = op->file + ": malformed JSON: " + e.what();
    Log::Error("SceneManager.LoadSceneFromText > " + err);
    return Result<Scene>::Fail(err);
  }
  if (!detail::Build(*op)) {
    Log::Error("SceneManager.LoadSceneFromText > " + op->error);
    return Result<Scene>::Fail(op->error);
  }
  // Taken before pumping, because handlers run by the pump could unload the scene again.
  Scene scene(op->built->handle);
  w.sceneOps.push_back(op);
  if (!detail::InFrame(w)) detail::Pump();
  return Result<Scene>::Ok(scene);
}

AsyncOperation SceneManager::LoadSceneAsync(std::string_view name, const Json& sceneJson, LoadSceneMode mode,
                                            std::string_view file) {
  World& w = RequireWorld();
  auto op = detail::NewLoad(name, mode, true);
  // Having the JSON in place makes Build skip the file read.
  op->json = sceneJson;
  op->file = file.empty() ? "scenes/" + std::string(name) + ".json" : std::string(file);
  w.sceneOps.push_back(op);
  return AsyncOperation(op);
}

std::vector<std::string> SceneManager::BuildScenePaths() {
  namespace fs = std::filesystem;
  std::vector<std::string> out;
  std::error_code ec;
  const fs::path dir = Resources::contentRoot() / "scenes";
  // The error_code overloads do not throw for a missing or unreadable folder, so the result is
  // then an empty list.
  for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
    // Separate from ec, so one entry that cannot be examined is left out without ending the loop.
    std::error_code probe;
    if (it->path().extension() == ".json" && it->is_regular_file(probe))
      out.push_back("scenes/" + it->path().filename().string());
  }
  // Directory order is unspecified; sorting makes the result repeatable.
  std::sort(out.begin(), out.end());
  return out;
}

AsyncOperation SceneManager::UnloadSceneAsync(Scene scene) {
  World& w = RequireWorld();
  auto op = std::make_shared<SceneOp>();
  op->kind = SceneOp::Kind::Unload;
  op->async = true;
  op->unloadHandle = scene.handle();
  // Stored now for the error message, since the scene may be gone when the request is processed.
  // Whether it can be unloaded is checked only then.
  op->name = scene.name();
  w.sceneOps.push_back(op);
  return AsyncOperation(op);
}

AsyncOperation SceneManager::UnloadSceneAsync(std::string_view name) {
  Scene s = GetSceneByName(name);
  if (!s.IsValid()) {
    Log::Error("SceneManager.UnloadSceneAsync > no loaded scene '" + std::string(name) + "'");
    return AsyncOperation(detail::FailedOp("no loaded scene '" + std::string(name) + "'"));
  }
  return UnloadSceneAsync(s);
}

// Bypasses the queue: the empty scene is live on return and is announced as an Additive load. It
// becomes active only if no scene was.
Scene SceneManager::CreateScene(std::string_view name) {
  World& w = RequireWorld();
  if (GetSceneByName(name).IsValid()) {
    Log::Error("SceneManager.CreateScene > a scene named '" + std::string(name) + "' is already loaded");
    return Scene();
  }
  SceneData* s = w.NewScene(std::string(name), "");
  s->listed = true;
  s->live = true;
  w.loadedScenes.push_back(s);
  detail::ObjectTreeChanged();
  if (!w.activeScene) detail::SetActive(w, s);
  w.sceneLoaded.Invoke(Scene(s->handle), LoadSceneMode::Additive);
  return Scene(s->handle);
}

Scene SceneManager::GetActiveScene() {
  World& w = RequireWorld();
  return Scene(w.activeScene ? w.activeScene->handle : 0);
}

bool SceneManager::SetActiveScene(Scene scene) {
  World& w = RequireWorld();
  auto it = w.scenes.find(scene.handle());
  // A scene that is built but waiting for activation is in the map without being listed, so it is
  // refused.
  if (it == w.scenes.end() || !it->second->listed || it->second->isKeepAcrossLoads) {
    Log::Error("SceneManager.SetActiveScene > the scene is not loaded (or is the keep-across-loads scene)");
    return false;
  }
  detail::SetActive(w, it->second.get());
  return true;
}

// Several loaded scenes can share a name, because loads do not check for duplicates; the one
// earliest in the list wins. Scenes awaiting activation are not found.
Scene SceneManager::GetSceneByName(std::string_view name) {
  World& w = RequireWorld();
  for (SceneData* s : w.loadedScenes)
    if (s->name == name) return Scene(s->handle);
  return Scene();
}

// The index is a position in the current list, so it can shift when a scene is unloaded. Out of
// range gives an empty Scene.
Scene SceneManager::GetSceneAt(int index) {
  World& w = RequireWorld();
  if (index < 0 || index >= static_cast<int>(w.loadedScenes.size())) return Scene();
  return Scene(w.loadedScenes[static_cast<std::size_t>(index)]->handle);
}

int SceneManager::sceneCount() { return static_cast<int>(RequireWorld().loadedScenes.size()); }

Scene SceneManager::keepAcrossLoadsScene() { return Scene(RequireWorld().KeepScene()->handle); }

bool SceneManager::MoveGameObjectToScene(SceneObject* root, Scene scene) {
  // Within the object's own world: its behaviours and module state stay where they are.
  World* home = root ? detail::WorldOf(root) : nullptr;
  World& w = home ? *home : RequireWorld();
  auto it = w.scenes.find(scene.handle());
  if (!root || it == w.scenes.end() || !it->second->listed) {
    Log::Error("SceneManager.MoveGameObjectToScene > the object or scene is not valid");
    return false;
  }
  // Only a root can move by itself; its children go along as part of its tree.
  if (root->transform()->parent()) {
    Log::Error("SceneManager.MoveGameObjectToScene > " + root->name() + " is not a root object");
    return false;
  }
  detail::SetScene(root, it->second.get());
  return true;
}

Event<Scene, LoadSceneMode>& SceneManager::sceneLoaded() { return RequireWorld().sceneLoaded; }
Event<Scene>& SceneManager::sceneUnloaded() { return RequireWorld().sceneUnloaded; }
Event<Scene, Scene>& SceneManager::activeSceneChanged() { return RequireWorld().activeSceneChanged; }

void DontDestroyOnLoad(SceneObject* o) {
  // Null or already destroyed objects are ignored without a message, unlike the two misuses below,
  // which log a warning.
  if (!o || !o->alive()) return;
  if (o->transform()->parent()) {
    Log::Warning("DontDestroyOnLoad > " + o->name() + " is not a root object; only roots can be kept across loads");
    return;
  }
  if (o->isTemplate()) {
    Log::Warning("DontDestroyOnLoad > " + o->name() + " is part of a template; instantiate it first");
    return;
  }
  World* home = detail::WorldOf(o);
  World& w = home ? *home : RequireWorld();
  // Moving the root takes it off its old scene's root list, so UnloadNow no longer destroys it
  // with that scene.
  detail::SetScene(o, w.KeepScene());
}

}  // namespace engine

namespace engine {
void DontDestroyOnLoad(Component* c) {
  // Applies to the whole object that owns the component, under the same root and template rules.
  if (c && c->alive()) DontDestroyOnLoad(c->gameObject());
}
}  // namespace engine
