#pragma once
// AssetReferenceManager: the game's one door to delivered assets. It keeps one cached handle
// per asset key with the number of live copies made from it and releases the asset with the
// last copy; makes copies of delivered templates asynchronously (waiting up to 10 s offline,
// and only into the scene that asked); and runs the title screen's delivery steps (catalogue
// update, download size, download by label, cache clearing). Generated on first use and kept
// for the whole run.
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

#include "engine/core/resources.h"
#include "engine/core/scene_object.h"
#include "engine/platform/asset_delivery.h"
#include "engine/time/routine.h"
#include "game/core/singleton_behaviour.h"

class AssetReferenceManager : public SingletonGenerateBehaviour<AssetReferenceManager> {
 public:
  class CashedHandle {
   public:
    int count = 0;
    bool busy = false;
    engine::DeliveryOperation handle;
    std::optional<engine::AssetReference> asset;
    void Release();
  };

  // Seconds a copy request waits for a network connection before giving up.
  static constexpr float OfflineWaitSeconds = 10.0f;

  std::map<std::string, std::shared_ptr<CashedHandle>> cashedHandles;
  static bool initalized;
  static engine::DeliveryOperation downloadHandle;

  // ---- copies of asset references ----
  engine::RoutineHandle InstantiateAsync(engine::AssetReference asset,
                                         std::function<void(engine::SceneObject*)> instanced, int instanceCount);
  // A routine handle while the key is loading, else none (the reference is dropped at once).
  engine::RoutineHandle DeleteAsync(engine::AssetReference asset);
  engine::Routine InstantiateAsyncWaiting(std::function<void(engine::SceneObject*)> instanced,
                                          engine::AssetReference asset, int instanceCount);
  engine::Routine DeleteAsyncWaiting(engine::AssetReference asset);

  // ---- cached handles ----
  CashedHandle* FindHandle(const std::string& key);
  CashedHandle* CreateHandle(const std::string& key, engine::DeliveryOperation handle);
  CashedHandle* FindAndCreateHandle(const std::string& key, engine::DeliveryOperation handle);
  CashedHandle* AddReference(const std::string& key, engine::DeliveryOperation handle,
                             engine::SceneObject* autoReleaseTarget);
  CashedHandle* AddReference(const engine::AssetReference& asset, engine::SceneObject* autoReleaseTarget);
  void RemoveReference(const std::string& key);
  void ReleaseAll();
  bool IsBusy() const;

  // ---- statics (routines take their result callback first) ----
  static bool isOnline();
  // Loads a template by address and makes one copy; none to the callback when nothing loaded.
  static engine::Routine InstantiateAsync(std::function<void(engine::SceneObject*)> instanced, std::string key,
                                          bool autoRelease);
  // T: engine::Template, engine::TextAsset or engine::DeliveredAsset (or a type with a static
  // FromDeliveredAsset). None to the callback when the load gave nothing of that type.
  template <class T>
  static engine::Routine LoadAssset(std::function<void(std::shared_ptr<const T>)> loadedAsset, std::string key,
                                    bool autoRelease);
  static engine::Routine CheckForCatalogUpdates(std::function<void(std::vector<std::string>)> onUpdated);
  static engine::Routine UpdateCatalogs();
  static engine::Routine GetDownloadSize(std::function<void(engine::DeliveryOperation)> onResult, std::string key);
  static engine::Routine PreloadAsset(std::function<void(engine::DeliveryOperation)> onOperation, std::string key,
                                      int retry);
  static engine::Routine ClearCash(std::string key);

  void Awake() override;
  void OnDestroy() override;

 private:
  // The load as T, when it is one.
  template <class T>
  static std::shared_ptr<const T> AsType(const std::shared_ptr<const engine::DeliveredAsset>& asset);
  static void MakeAutoReleaseHolder(const std::string& key, engine::DeliveryOperation handle);
};

template <class T>
std::shared_ptr<const T> AssetReferenceManager::AsType(const std::shared_ptr<const engine::DeliveredAsset>& asset) {
  if (!asset) return nullptr;
  if constexpr (std::is_same_v<T, engine::DeliveredAsset>) {
    return asset;
  } else if constexpr (std::is_same_v<T, engine::Template>) {
    return asset->objectTemplate;
  } else if constexpr (std::is_same_v<T, engine::TextAsset>) {
    if (asset->type != "text") return nullptr;
    return std::make_shared<const engine::TextAsset>(engine::TextAsset{asset->address, asset->text()});
  } else {
    return T::FromDeliveredAsset(*asset);
  }
}

template <class T>
engine::Routine AssetReferenceManager::LoadAssset(std::function<void(std::shared_ptr<const T>)> loadedAsset,
                                                  std::string key, bool autoRelease) {
  engine::DeliveryOperation op = engine::AssetDelivery::LoadAsset(key);
  // A named wait: g++ 12 destroys a temporary awaiter holding a std::function twice.
  engine::Until done{[op] { return op.IsDone(); }};
  co_await done;
  std::shared_ptr<const T> result = AsType<T>(op.asset());
  if (op.Status() != engine::DeliveryStatus::Succeeded) {
    op.Release();  // a failed load holds nothing
  } else if (autoRelease) {
    MakeAutoReleaseHolder(key, op);
  }
  if (loadedAsset) loadedAsset(result);
}
