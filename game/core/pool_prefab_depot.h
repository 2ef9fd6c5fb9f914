#pragma once
// PoolPrefabDepot: one named pool. It keeps every copy it made of each object template or
// delivered asset reference, hands out the first inactive copy again, grows without limit, and
// puts a spawned copy in place in a fixed order (parent, placement, scale, activation, pre-spawn
// callback, the copy's IPoolDepot components, spawned callback). A copy is free exactly while
// it is inactive: its user returns it by deactivating it.
#include <functional>
#include <memory>
#include <variant>
#include <vector>

#include "engine/core/behaviour.h"
#include "engine/core/ref.h"
#include "engine/core/scene_object.h"
#include "engine/math/quaternion.h"
#include "engine/math/vector3.h"
#include "engine/platform/asset_delivery.h"
#include "engine/time/routine.h"

class PoolPrefabDepot : public engine::Behaviour {
 public:
  using Callback = std::function<void(engine::SceneObject*)>;
  // What the copies are made from: an object template (its prototype, or any scene object) or
  // an asset reference (the very reference object).
  using Key = std::variant<engine::Ref<engine::SceneObject>, engine::AssetReference>;

  class PoolHolder {
   public:
    Key key;
    engine::Vector3 defaultScale{1.0f, 1.0f, 1.0f};
    std::vector<engine::Ref<engine::SceneObject>> instanceObjects;
  };

  std::vector<std::unique_ptr<PoolHolder>> poolHolders;

  engine::SceneObject* Spawn(const engine::SceneObject* templateObject, engine::Vector3 position,
                             engine::Quaternion rotation, engine::Transform* parent = nullptr,
                             Callback preSpawnCallback = nullptr, Callback spawnedCallback = nullptr);
  void Spawn(const engine::AssetReference& templateAsset, engine::Vector3 position, engine::Quaternion rotation,
             engine::Transform* parent = nullptr, Callback preSpawnCallback = nullptr,
             Callback spawnedCallback = nullptr);
  engine::RoutineHandle Preload(const engine::SceneObject* templateObject, int count, engine::Transform* parent,
                                std::function<void()> complated = nullptr);
  engine::RoutineHandle Preload(const engine::AssetReference& templateAsset, int count, engine::Transform* parent,
                                std::function<void()> complated = nullptr);
  void AddCache(const Key& key, engine::SceneObject* obj);
  engine::SceneObject* FindEmptyCache(const Key& key);
  void ClearCache(const Key& key);
  PoolHolder& FindOrCreateHolder(const Key& key);
  void OnInstanced(engine::SceneObject* obj, engine::Vector3 position, engine::Quaternion rotation,
                   engine::Vector3 scale, engine::Transform* parent, const Callback& preSpawnCallback,
                   const Callback& spawnedCallback);

  static Key KeyOf(const engine::SceneObject* templateObject);

 private:
  static engine::SceneObject* FirstFree(PoolHolder& holder);
  engine::Routine PreloadTemplate(std::function<void()> complated, Key key, int count,
                                  engine::Ref<engine::Transform> parent);
  engine::Routine PreloadAsset(std::function<void()> complated, engine::AssetReference asset, int count,
                               engine::Ref<engine::Transform> parent);
};
