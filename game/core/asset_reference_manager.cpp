/*
 * Keeps one entry per asset key with a count of its live references, and gives the asset back when
 * the count falls from one to zero. A copy request runs as a routine that takes the entry's busy
 * flag, loads the asset if needed, then adds one reference per copy; a deletion of a busy key
 * waits for that flag to clear. Each counted copy carries an AutoReleaseReference with the key.
 * The static routines start delivery operations themselves, wait until these are done and report
 * through a callback where they take one.
 */
#include "game/core/asset_reference_manager.h"

#include "engine/core/component_registry.h"
#include "engine/core/log.h"
#include "engine/core/object_api.h"
#include "engine/core/scene_manager.h"
#include "engine/platform/reachability.h"
#include "engine/time/time.h"
#include "game/core/reference_base.h"

ENGINE_REGISTER_COMPONENT(AssetReferenceManager, "AssetReferenceManager");

bool AssetReferenceManager::initalized = false;
engine::DeliveryOperation AssetReferenceManager::downloadHandle;

// Waits are named locals, never braced temporaries inside co_await: g++ 12 destroys a
// temporary awaiter that holds a std::function twice.

namespace {

// The scene a copy request belongs to, compared the way build indices would be: by scene file
// (or name, for scenes made in code), so reloading the same scene still counts as the same.
std::string ActiveSceneId() {
  const engine::Scene s = engine::SceneManager::GetActiveScene();
  if (!s.IsValid()) return {};
  const std::string path = s.path();
  return path.empty() ? s.name() : path;
}

}  // namespace

// ---- CashedHandle --------------------------------------------------------------------------

void AssetReferenceManager::CashedHandle::Release() {
  // An entry tied to an asset reference is given back through that reference and its raw handle is
  // left alone. Only an entry made from a bare operation releases the handle itself.
  if (asset) {
    asset->ReleaseAsset();
  } else if (handle.IsValid()) {
    handle.Release();
  }
}

// ---- lifecycle -----------------------------------------------------------------------------

void AssetReferenceManager::Awake() {
  // Set ahead of the base class's Awake, so that the flag already holds when that runs.
  dontDestroy = true;  // the manager always lives for the whole run
  SingletonBehaviour::Awake();
}

void AssetReferenceManager::OnDestroy() {
  SingletonBehaviour::OnDestroy();
  ReleaseAll();
}

// ---- copies of asset references ----------------------------------------------------------

engine::RoutineHandle AssetReferenceManager::InstantiateAsync(engine::AssetReference asset,
                                                              std::function<void(engine::SceneObject*)> instanced,
                                                              int instanceCount) {
  return StartRoutine(InstantiateAsyncWaiting(std::move(instanced), std::move(asset), instanceCount));
}

// Serves one request per key at a time. If one request asks for 3 copies and another for 2 of the
// same asset, the second waits until the first is done, and the entry's count ends at 5; it then
// takes five removals to release the asset.
engine::Routine AssetReferenceManager::InstantiateAsyncWaiting(std::function<void(engine::SceneObject*)> instanced,
                                                               engine::AssetReference asset, int instanceCount) {
  // Read before the first wait; after the load it would name whichever scene is active by then,
  // and the comparison below would prove nothing.
  const std::string sceneId = ActiveSceneId();
  const std::string key = asset.RuntimeKey();
  FindAndCreateHandle(key, asset.OperationHandle());
  // Shared ownership keeps the entry alive across the waits, even if ReleaseAll empties the table
  // meanwhile.
  std::shared_ptr<CashedHandle> entry = cashedHandles[key];
  // The entry knows its reference from the start, so that a load that makes no copy (scene
  // changed) is still given back by ReleaseAll.
  if (!entry->asset) entry->asset = asset;

  engine::While otherLoad{[entry] { return entry->busy; }};
  co_await otherLoad;
  // No wait lies between the end of otherLoad and this line, so of several requests waiting for
  // the same key the first to resume takes the flag and the others go on waiting.
  entry->busy = true;
  float timeout = OfflineWaitSeconds;

  // A reference whose last load failed would otherwise hold that failure for the whole run
  // and never load again: it is dropped so that this request tries anew.
  if (asset.IsValid() && asset.OperationHandle().Status() == engine::DeliveryStatus::Failed) asset.ReleaseAsset();

  if (!asset.IsValid()) {
    // The time runs down only while offline; once a connection is seen, the load is awaited
    // without a limit. At 0.05 s per frame the loop gives up after about 200 frames. The asset is
    // then still missing, so no copy is made and the callback is not called.
    while (timeout > 0.0f) {
      if (isOnline()) {
        engine::DeliveryOperation op = asset.LoadAssetAsync();
        engine::Until loaded{[op] { return op.IsDone(); }};
        co_await loaded;
        break;
      }
      // Unscaled, so that a paused game still gives up after 10 s offline.
      timeout -= engine::Time::unscaledDeltaTime();
      co_await engine::NextFrame{};
    }
  }

  auto loaded = asset.Asset();
  // A changed scene ends the request silently: no copy, no callback and no warning. The warning
  // below is only for an asset that loaded but holds no template.
  if (loaded && loaded->objectTemplate && ActiveSceneId() == sceneId) {
    for (int i = 0; i < instanceCount; ++i) {
      engine::SceneObject* copy = engine::Instantiate(*loaded->objectTemplate);
      if (!copy) break;
      // Counted before the callback runs, so a callback that drops the reference again finds it in
      // the count.
      AddReference(asset, copy);
      if (instanced) instanced(copy);
    }
  } else if (loaded && !loaded->objectTemplate) {
    engine::Log::Warning("AssetReferenceManager.InstantiateAsync > " + key + " is not an object template");
  }
  // Reached whether or not anything was loaded or copied. A flag left set would make later copies
  // and deletions of this key wait for ever.
  entry->busy = false;
}

engine::RoutineHandle AssetReferenceManager::DeleteAsync(engine::AssetReference asset) {
  CashedHandle* entry = FindHandle(asset.RuntimeKey());
  if (!entry) return {};
  // A busy entry is still being loaded or copied from, so the removal is put off until that
  // request has added its references.
  if (entry->busy) return StartRoutine(DeleteAsyncWaiting(std::move(asset)));
  RemoveReference(asset.RuntimeKey());
  return {};
}

engine::Routine AssetReferenceManager::DeleteAsyncWaiting(engine::AssetReference asset) {
  const std::string key = asset.RuntimeKey();
  // The key is looked up anew at each test instead of holding the entry, so an entry that
  // disappears meanwhile ends the wait. RemoveReference then does nothing for the unknown key.
  engine::While loading{[this, key] {
    CashedHandle* e = FindHandle(key);
    return e && e->busy;
  }};
  co_await loading;
  RemoveReference(key);
}

// ---- cached handles ----------------------------------------------------------------------

AssetReferenceManager::CashedHandle* AssetReferenceManager::FindHandle(const std::string& key) {
  auto it = cashedHandles.find(key);
  return it == cashedHandles.end() ? nullptr : it->second.get();
}

// Expects a new key: the assignment would replace an existing entry without releasing it, which is
// why FindAndCreateHandle looks first. The new entry starts at count 0 and the caller raises it.
AssetReferenceManager::CashedHandle* AssetReferenceManager::CreateHandle(const std::string& key,
                                                                        engine::DeliveryOperation handle) {
  auto entry = std::make_shared<CashedHandle>();
  entry->handle = std::move(handle);
  cashedHandles[key] = entry;
  return entry.get();
}

AssetReferenceManager::CashedHandle* AssetReferenceManager::FindAndCreateHandle(const std::string& key,
                                                                               engine::DeliveryOperation handle) {
  // For a known key the handle passed in is not stored, so a caller that started a load of its own
  // still has to release it.
  if (CashedHandle* e = FindHandle(key)) return e;
  return CreateHandle(key, std::move(handle));
}

// Each call adds one to the count, with or without a target, and needs one RemoveReference to
// balance it.
AssetReferenceManager::CashedHandle* AssetReferenceManager::AddReference(const std::string& key,
                                                                        engine::DeliveryOperation handle,
                                                                        engine::SceneObject* autoReleaseTarget) {
  CashedHandle* entry = FindAndCreateHandle(key, std::move(handle));
  ++entry->count;
  if (autoReleaseTarget) {
    auto* holder = autoReleaseTarget->GetComponent<AutoReleaseReference>();
    if (!holder) holder = autoReleaseTarget->AddComponent<AutoReleaseReference>();
    holder->key = key;
  }
  return entry;
}

AssetReferenceManager::CashedHandle* AssetReferenceManager::AddReference(const engine::AssetReference& asset,
                                                                        engine::SceneObject* autoReleaseTarget) {
  CashedHandle* entry = AddReference(asset.RuntimeKey(), asset.OperationHandle(), autoReleaseTarget);
  // From here on Release goes through the reference instead of the raw handle.
  entry->asset = asset;
  return entry;
}

void AssetReferenceManager::RemoveReference(const std::string& key) {
  auto it = cashedHandles.find(key);
  if (it == cashedHandles.end()) return;
  // The value before the decrement decides: with two copies the first removal sees 2 and leaves 1,
  // the second sees 1 and releases the asset.
  const int before = it->second->count--;
  if (before == 1) {
    // The local pointer keeps the entry alive past the erase. The key is already gone from the
    // table when Release runs, so a new request set off by it would start a fresh entry.
    std::shared_ptr<CashedHandle> entry = it->second;
    cashedHandles.erase(it);
    entry->Release();
  }
}

void AssetReferenceManager::ReleaseAll() {
  ReferenceBase::ReleaseAll();
  // The entries are moved out first, so that a release that calls back into the manager cannot
  // change the map being walked. Counts play no part here: each entry is released once, however
  // many copies are alive.
  auto entries = std::move(cashedHandles);
  cashedHandles.clear();
  for (auto& [key, entry] : entries) entry->Release();
}

bool AssetReferenceManager::IsBusy() const {
  for (const auto& [key, entry] : cashedHandles)
    if (entry->busy) return true;
  return false;
}

// ---- statics -----------------------------------------------------------------------------

bool AssetReferenceManager::isOnline() {
  return engine::Reachability::Current() != engine::NetworkReachability::NotReachable;
}

// A load without a copy in the scene has nothing to tie its lifetime to, so an otherwise empty
// object is created to carry the key and counts as one reference.
void AssetReferenceManager::MakeAutoReleaseHolder(const std::string& key, engine::DeliveryOperation handle) {
  engine::SceneObject* holder = engine::SceneObject::Create("AutoReleaseObject");
  instance()->AddReference(key, std::move(handle), holder);
}

// The load is counted only with autoRelease. Without it a successful load is neither entered in
// the table nor released here.
engine::Routine AssetReferenceManager::InstantiateAsync(std::function<void(engine::SceneObject*)> instanced,
                                                        std::string key, bool autoRelease) {
  engine::DeliveryOperation op = engine::AssetDelivery::LoadAsset(key);
  engine::Until done{[op] { return op.IsDone(); }};
  co_await done;
  auto asset = op.asset();
  engine::SceneObject* copy = nullptr;
  if (asset && asset->objectTemplate) copy = engine::Instantiate(*asset->objectTemplate);
  if (!copy) {
    op.Release();  // nothing was made from it
  } else if (autoRelease) {
    AssetReferenceManager* manager = instance();
    // Asked before AddReference, which creates a missing entry and would make the key look known
    // each time.
    const bool known = manager->FindHandle(key) != nullptr;
    manager->AddReference(key, op, copy);
    // The entry keeps its first load; this one only raised the count, so it is given back
    // rather than holding the asset for ever.
    if (known) op.Release();
  }
  if (instanced) instanced(copy);
}

engine::Routine AssetReferenceManager::CheckForCatalogUpdates(std::function<void(std::vector<std::string>)> onUpdated) {
  engine::DeliveryOperation op = engine::AssetDelivery::CheckForCatalogUpdates();
  engine::Until done{[op] { return op.IsDone(); }};
  co_await done;
  // The ids are taken out before the operation that holds them is released.
  std::vector<std::string> ids = op.catalogueIds();
  op.Release();
  if (!ids.empty() && onUpdated) onUpdated(std::move(ids));
}

engine::Routine AssetReferenceManager::UpdateCatalogs() {
  if (!initalized) {
    engine::DeliveryOperation init = engine::AssetDelivery::Initialize();
    engine::Until done{[init] { return init.IsDone(); }};
    co_await done;
    initalized = true;
  }
  std::vector<std::string> updated;
  bool reported = false;
  // The callback writes to this routine's locals by reference; they outlive it because the routine
  // waits for the check to end.
  engine::Routine check = CheckForCatalogUpdates([&updated, &reported](std::vector<std::string> ids) {
    updated = std::move(ids);
    reported = true;
  });
  co_await check;
  // The check skips its callback when no catalogue has changed, so reported stays false and no
  // update is started.
  if (reported) {
    engine::DeliveryOperation op = engine::AssetDelivery::UpdateCatalogs(updated, true);
    engine::Until done{[op] { return op.IsDone(); }};
    co_await done;
    op.Release();
  }
}

engine::Routine AssetReferenceManager::GetDownloadSize(std::function<void(engine::DeliveryOperation)> onResult,
                                                       std::string key) {
  engine::DeliveryOperation op = engine::AssetDelivery::GetDownloadSize(key);
  engine::Until done{[op] { return op.IsDone(); }};
  co_await done;
  // Handed over still unreleased, whether it succeeded or failed, so the callback can read its
  // status and result.
  if (onResult) onResult(op);
}

// The retry value counts attempts in all: with 3, a download that keeps failing is started three
// times (3 to 2, 2 to 1, then 0 stops). Both 1 and 0 give a single attempt.
engine::Routine AssetReferenceManager::PreloadAsset(std::function<void(engine::DeliveryOperation)> onOperation,
                                                    std::string key, int retry) {
  while (true) {
    downloadHandle = engine::AssetDelivery::DownloadDependencies(key);
    // A local copy, because another preload would overwrite the shared static handle while this
    // one is waiting.
    engine::DeliveryOperation op = downloadHandle;
    while (!op.IsDone()) {
      if (onOperation) onOperation(op);
      co_await engine::NextFrame{};
    }
    co_await engine::NextFrame{};
    if (op.Status() == engine::DeliveryStatus::Failed) {
      --retry;
      if (retry > 0) {
        op.Release();
        continue;
      }
    }
    // The last report, made before the release so that the callback can still read the final
    // status. Failed attempts that are retried do not get this report.
    if (onOperation) onOperation(op);
    op.Release();
    break;
  }
}

engine::Routine AssetReferenceManager::ClearCash(std::string key) {
  engine::Log::Info("AssetReferenceManager.ClearCash");
  engine::DeliveryOperation op = engine::AssetDelivery::ClearDependencyCache(key);
  engine::Until done{[op] { return op.IsDone(); }};
  co_await done;
  op.Release();
}
