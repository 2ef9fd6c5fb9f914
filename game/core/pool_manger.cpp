/*
 * Finds pools by the name of their child object, so renaming that object makes the next GetPool
 * build another. An entry whose pool was destroyed is skipped and a new pool appended.
 */
#include "game/core/pool_manger.h"

#include "engine/core/component_registry.h"
#include "engine/core/transform.h"

ENGINE_REGISTER_COMPONENT(PoolManger, "PoolManger");

PoolPrefabDepot* PoolManger::GetPool(std::string_view poolName) {
  for (const auto& ref : prefabPools) {
    PoolPrefabDepot* pool = ref.get();
    if (pool && pool->gameObject()->name() == poolName) return pool;
  }
  engine::SceneObject* child = engine::SceneObject::Create(std::string(poolName), transform());
  PoolPrefabDepot* pool = child->AddComponent<PoolPrefabDepot>();
  prefabPools.emplace_back(pool);
  return pool;
}
