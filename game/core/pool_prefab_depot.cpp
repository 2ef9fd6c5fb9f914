/*
 * Reuses scene object copies, grouped in one holder per template or asset reference. Both Spawn
 * overloads look for a free copy first and make a new one only when there is none; either way the
 * copy passes through OnInstanced, which places and activates it. Preloading fills the same
 * holders with inactive copies, spread over time by routines. Holders store Refs, so a copy
 * destroyed elsewhere reads as none and is passed over.
 */
#include "game/core/pool_prefab_depot.h"

#include "engine/core/component_registry.h"
#include "engine/core/object_api.h"
#include "engine/core/transform.h"
#include "game/core/asset_reference_manager.h"
#include "game/core/pool_depot.h"

ENGINE_REGISTER_COMPONENT(PoolPrefabDepot, "PoolPrefabDepot");

PoolPrefabDepot::Key PoolPrefabDepot::KeyOf(const engine::SceneObject* templateObject) {
  // The cast only fits the Ref's non-const type; nothing is changed through it here.
  return engine::Ref<engine::SceneObject>(const_cast<engine::SceneObject*>(templateObject));
}

PoolPrefabDepot::PoolHolder& PoolPrefabDepot::FindOrCreateHolder(const Key& key) {
  for (auto& h : poolHolders)
    if (h->key == key) return *h;
  // Each holder is allocated separately, so a reference returned from here stays valid when
  // poolHolders grows. Spawn relies on that while it instantiates, and ClearCache empties holders
  // without removing them.
  auto holder = std::make_unique<PoolHolder>();
  holder->key = key;
  poolHolders.push_back(std::move(holder));
  return *poolHolders.back();
}

engine::SceneObject* PoolPrefabDepot::FirstFree(PoolHolder& holder) {
  for (const auto& ref : holder.instanceObjects) {
    engine::SceneObject* o = ref.get();
    // A copy already marked for destruction can still be reached through its Ref, so being
    // inactive is not enough to hand it out.
    if (o && !o->destroyRequested() && !o->activeSelf()) return o;
  }
  return nullptr;
}

// ---- spawning ----------------------------------------------------------------------------

engine::SceneObject* PoolPrefabDepot::Spawn(const engine::SceneObject* templateObject, engine::Vector3 position,
                                            engine::Quaternion rotation, engine::Transform* parent,
                                            Callback preSpawnCallback, Callback spawnedCallback) {
  if (!templateObject) return nullptr;
  PoolHolder& holder = FindOrCreateHolder(KeyOf(templateObject));
  engine::SceneObject* copy = FirstFree(holder);
  if (!copy) {
    copy = engine::Instantiate(templateObject);
    if (!copy) return nullptr;
    // Remembered for later reuse: OnInstanced puts this scale back even if the last user of the
    // copy changed it.
    holder.defaultScale = templateObject->transform()->localScale();
    holder.instanceObjects.emplace_back(copy);
  }
  OnInstanced(copy, position, rotation, holder.defaultScale, parent, preSpawnCallback, spawnedCallback);
  return copy;
}

void PoolPrefabDepot::Spawn(const engine::AssetReference& templateAsset, engine::Vector3 position,
                            engine::Quaternion rotation, engine::Transform* parent, Callback preSpawnCallback,
                            Callback spawnedCallback) {
  // Returns no object, because a new copy may arrive only after this call; callers receive it
  // through the callbacks. While nothing is free, each call requests its own copy, so two calls in
  // a row can add two.
  PoolHolder& holder = FindOrCreateHolder(templateAsset);
  if (engine::SceneObject* copy = FirstFree(holder)) {
    OnInstanced(copy, position, rotation, holder.defaultScale, parent, preSpawnCallback, spawnedCallback);
    return;
  }
  // The pool and the parent may be destroyed before the copy is delivered, so the callback holds
  // Refs and checks them instead of keeping raw pointers.
  engine::Ref<PoolPrefabDepot> self(this);
  engine::Ref<engine::Transform> parentRef(parent);
  const bool hasParent = parent != nullptr;
  AssetReferenceManager::instance()->InstantiateAsync(
      templateAsset,
      [self, key = Key(templateAsset), position, rotation, parentRef, hasParent, pre = std::move(preSpawnCallback),
       spawned = std::move(spawnedCallback)](engine::SceneObject* copy) {
        PoolPrefabDepot* pool = self.get();
        if (!copy || !pool) return;
        // A parent that went away meanwhile leaves the copy at the scene root, never dangling.
        engine::Transform* p = hasParent ? parentRef.get() : nullptr;
        // Looked up again by key, so the callback depends on no holder reference taken before the
        // wait.
        PoolHolder& h = pool->FindOrCreateHolder(key);
        h.defaultScale = copy->transform()->localScale();
        h.instanceObjects.emplace_back(copy);
        pool->OnInstanced(copy, position, rotation, h.defaultScale, p, pre, spawned);
      },
      1);
}

void PoolPrefabDepot::OnInstanced(engine::SceneObject* obj, engine::Vector3 position, engine::Quaternion rotation,
                                  engine::Vector3 scale, engine::Transform* parent, const Callback& preSpawnCallback,
                                  const Callback& spawnedCallback) {
  engine::Transform* t = obj->transform();
  // The parent comes first: position and rotation are set after it, so they hold under the new
  // parent, and the local scale is then relative to that parent.
  t->SetParent(parent, false);
  t->SetPositionAndRotation(position, rotation);
  t->localScale(scale);
  // Activation marks the copy as taken. It must precede the callbacks, since one that spawns from
  // the same template would otherwise be given this very copy.
  obj->SetActive(true);
  if (preSpawnCallback) preSpawnCallback(obj);
  for (IPoolDepot* depot : obj->GetComponents<IPoolDepot>()) depot->OnSpawn();
  if (spawnedCallback) spawnedCallback(obj);
}

// ---- caches ------------------------------------------------------------------------------

void PoolPrefabDepot::AddCache(const Key& key, engine::SceneObject* obj) {
  // Adds the object without touching defaultScale, which is (1,1,1) in a new holder, and without
  // deactivating it: an active object becomes available only once it is deactivated. Adding the
  // same object twice stores two entries.
  if (obj) FindOrCreateHolder(key).instanceObjects.emplace_back(obj);
}

engine::SceneObject* PoolPrefabDepot::FindEmptyCache(const Key& key) { return FirstFree(FindOrCreateHolder(key)); }

// Destroys the idle copies of one key and drops entries that are gone or marked for destruction.
// Copies in use stay listed, so they can be reused once they are deactivated.
void PoolPrefabDepot::ClearCache(const Key& key) {
  for (auto& h : poolHolders) {
    if (!(h->key == key)) continue;
    std::vector<engine::Ref<engine::SceneObject>> kept;
    for (const auto& ref : h->instanceObjects) {
      engine::SceneObject* o = ref.get();
      if (!o || o->destroyRequested()) continue;
      if (o->activeSelf()) {
        kept.push_back(ref);
      } else {
        engine::DestroyImmediate(o);
      }
    }
    h->instanceObjects = std::move(kept);
    // FindOrCreateHolder keeps a single holder per key, so the search can end here.
    return;
  }
}

// ---- preloading --------------------------------------------------------------------------

engine::RoutineHandle PoolPrefabDepot::Preload(const engine::SceneObject* templateObject, int count,
                                               engine::Transform* parent, std::function<void()> complated) {
  if (!templateObject) return {};
  // PreloadTemplate does not record the scale, and Spawn reads it from the holder when it reuses a
  // copy. Without this line a template of scale 2 would have its preloaded copies spawned at scale
  // 1.
  FindOrCreateHolder(KeyOf(templateObject)).defaultScale = templateObject->transform()->localScale();
  return StartRoutine(PreloadTemplate(std::move(complated), KeyOf(templateObject), count, parent));
}

// Key and parent are taken by value because the routine outlives the call that started it. The key
// must hold an object template, not an asset reference, or std::get throws.
engine::Routine PoolPrefabDepot::PreloadTemplate(std::function<void()> complated, Key key, int count,
                                                 engine::Ref<engine::Transform> parent) {
  const auto& templateRef = std::get<engine::Ref<engine::SceneObject>>(key);
  for (int i = 0; i < count; ++i) {
    engine::SceneObject* source = templateRef.get();
    // A template destroyed partway ends the loop early, yet complated still runs, so it does not
    // prove that count copies exist.
    if (!source) break;
    engine::SceneObject* copy = engine::Instantiate(source, parent.get());
    if (copy) {
      // Deactivated before being listed, which is what makes the copy free for the next Spawn.
      copy->SetActive(false);
      FindOrCreateHolder(key).instanceObjects.emplace_back(copy);
    }
    // Makes at most one copy per frame to spread the cost: a count of 3 takes three waits before
    // complated runs, and a count of 0 runs it without waiting.
    co_await engine::NextFrame{};
  }
  if (complated) complated();
}

engine::RoutineHandle PoolPrefabDepot::Preload(const engine::AssetReference& templateAsset, int count,
                                               engine::Transform* parent, std::function<void()> complated) {
  FindOrCreateHolder(templateAsset);
  return StartRoutine(PreloadAsset(std::move(complated), templateAsset, count, parent));
}

engine::Routine PoolPrefabDepot::PreloadAsset(std::function<void()> complated, engine::AssetReference asset,
                                              int count, engine::Ref<engine::Transform> parent) {
  engine::Ref<PoolPrefabDepot> self(this);
  const bool hasParent = static_cast<bool>(parent);
  engine::RoutineHandle loading = AssetReferenceManager::instance()->InstantiateAsync(
      asset,
      [self, asset, parent, hasParent](engine::SceneObject* copy) {
        PoolPrefabDepot* pool = self.get();
        if (!copy || !pool) return;
        copy->transform()->SetParent(hasParent ? parent.get() : nullptr, true);
        copy->SetActive(false);
        PoolHolder& h = pool->FindOrCreateHolder(asset);
        h.instanceObjects.emplace_back(copy);
        h.defaultScale = copy->transform()->localScale();
      },
      count);
  // Waits on the loading routine, so complated runs after it has ended, whether or not copies were
  // delivered.
  co_await loading;
  if (complated) complated();
}
