#pragma once
// PoolManger: the named object pools of the current scene ("particle", "depot", "bullet",
// "marks", "drops", "sync", "item", "access", "chat"); the scene's audio pool hangs under it too
// (PoolAudioDepot::GetAudioPool, game/presentation). Generated on first use and ended with its
// scene, so the next scene starts with fresh pools.
#include <string_view>
#include <vector>

#include "engine/core/ref.h"
#include "game/core/pool_prefab_depot.h"
#include "game/core/singleton_behaviour.h"

class PoolManger : public SingletonGenerateBehaviour<PoolManger> {
 public:
  std::vector<engine::Ref<PoolPrefabDepot>> prefabPools;

  // The pool of that name, made as a child object when it does not exist yet.
  PoolPrefabDepot* GetPool(std::string_view poolName);
};
