// Object pools: reuse of inactive copies, the fixed spawn steps, preloading, and pools of
// delivered assets.
#include <gtest/gtest.h>

#include "engine/core/object_api.h"
#include "engine/core/scene_manager.h"
#include "engine/time/runtime.h"
#include "engine/time/time.h"
#include "game/core/asset_reference_manager.h"
#include "game/core/pool_depot.h"
#include "game/core/pool_manger.h"
#include "game_core_test_support.h"

namespace {

using engine::Quaternion;
using engine::Vector3;

// Spawns, reuses and preloads copies of a template through named pools, first from a scene object
// and then from delivered assets. A pool keeps its copies in one holder per key, and a copy counts
// as free as soon as it is inactive, so callers give it back with SetActive(false). PoolProbe and
// the spawn callbacks append to the shared step list, which lets a test compare their order. That
// list is static and outlives a test, so the Pools constructor clears it. Asset pools also need
// the catalog update to finish before the first request.
std::vector<std::string>& Steps() {
  static std::vector<std::string> steps;
  return steps;
}

class PoolProbe : public engine::Behaviour, public IPoolDepot {
 public:
  int spawns = 0;
  std::string label = "probe";
  // Listing label here lets a copy carry the template's "first" and "second", which the step order
  // test relies on. The counter is not listed and starts at 0 in a new copy.
  void VisitFields(engine::FieldVisitor& v) override {
    Behaviour::VisitFields(v);
    v("label", label);
  }
  void OnSpawn() override {
    ++spawns;
    Steps().push_back("OnSpawn " + label);
  }
};

class Pools : public ::testing::Test {
 protected:
  Pools() {
    Steps().clear();
    templateObject_ = engine::SceneObject::Create("Shot");
    // A scale other than 1 shows whether a reused copy really gets the template's scale back.
    templateObject_->transform()->localScale(Vector3(2, 2, 2));
    templateObject_->AddComponent<PoolProbe>()->label = "first";
    // Two probes on one object show that OnSpawn reaches every IPoolDepot component, in the order
    // they were added.
    templateObject_->AddComponent<PoolProbe>()->label = "second";
    templateObject_->SetActive(false);  // a template placed in the scene, never used itself
  }
  // Looked up by name on each call and not kept, because the manager and its pools end with their
  // scene.
  PoolPrefabDepot* pool() { return PoolManger::instance()->GetPool("bullet"); }
  engine::SceneObject* Spawn(Vector3 at = Vector3(1, 2, 3)) {
    return pool()->Spawn(templateObject_.get(), at, Quaternion::identity());
  }
  // Members are destroyed in reverse order: the template reference goes first, then the runtime,
  // and this reset last.
  gamecoretest::DeviceReset reset_;
  engine::Runtime rt;
  engine::Ref<engine::SceneObject> templateObject_;
};

TEST_F(Pools, PoolsAreNamedChildrenOfTheManager) {
  PoolPrefabDepot* bullet = PoolManger::instance()->GetPool("bullet");
  EXPECT_EQ(PoolManger::instance()->GetPool("bullet"), bullet);
  PoolPrefabDepot* chat = PoolManger::instance()->GetPool("chat");
  EXPECT_NE(chat, bullet);
  EXPECT_EQ(chat->gameObject()->name(), "chat");
  EXPECT_EQ(chat->transform()->parent(), PoolManger::instance()->transform());
  EXPECT_EQ(PoolManger::instance()->gameObject()->name(), "PoolManger(Singleton)");
  // Two, not three: the repeated lookup of "bullet" added no pool.
  EXPECT_EQ(PoolManger::instance()->prefabPools.size(), 2u);

  // The manager ends with its scene; the next scene gets a fresh one.
  engine::Ref<PoolManger> old(PoolManger::instance());
  // A single-mode load destroys the objects of the old scene. The Ref turns false then, while a
  // raw pointer could not tell.
  ASSERT_TRUE(engine::SceneManager::LoadSceneFromText("Next", R"({"objects": []})", engine::LoadSceneMode::Single).ok());
  EXPECT_FALSE(old);
  EXPECT_TRUE(PoolManger::instance()->prefabPools.empty());
}

TEST_F(Pools, CopiesAreReusedOnlyWhileInactive) {
  engine::SceneObject* a = Spawn();
  engine::SceneObject* b = Spawn();
  ASSERT_NE(a, nullptr);
  EXPECT_NE(a, b);  // the first is still in use
  EXPECT_EQ(pool()->FindOrCreateHolder(PoolPrefabDepot::KeyOf(templateObject_.get())).instanceObjects.size(), 2u);
  rt.RunFrames(30);
  EXPECT_NE(Spawn(), a);  // however long a copy stays active, it is never handed out again
  // b is freed before a, yet a comes out first: the search follows the order in which copies were
  // made, not the order in which they were freed.
  b->SetActive(false);
  a->SetActive(false);
  EXPECT_EQ(Spawn(), a);  // the first made of the free ones
  EXPECT_EQ(Spawn(), b);
  engine::DestroyImmediate(a);
  // At this point b and the third copy are active and a is destroyed, so the search has to pass
  // the dead entry and make a new copy.
  engine::SceneObject* c = Spawn();
  EXPECT_NE(c, nullptr);  // destroyed entries are skipped
}

TEST_F(Pools, SpawnStepsRunInOrderAndResetPlacement) {
  engine::SceneObject* parent = engine::SceneObject::Create("Holder");
  parent->transform()->position(Vector3(10, 0, 0));
  const Quaternion turn = Quaternion::Euler(0, 90, 0);
  // The position is in world space even with a parent. The parent stands at x = 10, so a position
  // taken as local would be read back as (11, 2, 3).
  engine::SceneObject* copy = pool()->Spawn(
      templateObject_.get(), Vector3(1, 2, 3), turn, parent->transform(),
      [&](engine::SceneObject* c) {
        EXPECT_TRUE(c->activeSelf());
        EXPECT_EQ(c->transform()->position(), Vector3(1, 2, 3));
        EXPECT_EQ(c->transform()->parent(), parent->transform());
        // The first callback gets a copy that is already active, parented and placed, but whose
        // OnSpawn has not run. This is where a caller can hand over data that OnSpawn needs.
        EXPECT_EQ(c->GetComponent<PoolProbe>()->spawns, 0);
        Steps().push_back("pre");
      },
      [&](engine::SceneObject*) { Steps().push_back("spawned"); });
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(Steps(), (std::vector<std::string>{"pre", "OnSpawn first", "OnSpawn second", "spawned"}));
  EXPECT_EQ(copy->transform()->rotation(), turn);
  EXPECT_EQ(copy->transform()->localScale(), Vector3(2, 2, 2));

  // A reused copy gets the template's scale, the new parent and placement back.
  copy->transform()->localScale(Vector3(5, 5, 5));
  copy->SetActive(false);
  engine::SceneObject* again = Spawn(Vector3(0, 7, 0));
  ASSERT_EQ(again, copy);
  EXPECT_EQ(again->transform()->localScale(), Vector3(2, 2, 2));
  // The Spawn helper passes no parent, so the copy leaves "Holder" and does not keep its former
  // parent.
  EXPECT_EQ(again->transform()->parent(), nullptr);
  EXPECT_EQ(again->transform()->position(), Vector3(0, 7, 0));
  // The same component counts on from its earlier use. Reuse resets scale, parent and placement,
  // not a component's own fields, so OnSpawn has to do that.
  EXPECT_EQ(again->GetComponent<PoolProbe>()->spawns, 2);
}

TEST_F(Pools, CachesAddFindAndClear) {
  const auto key = PoolPrefabDepot::KeyOf(templateObject_.get());
  // FindEmptyCache only searches. It returns null when nothing is free and never makes a copy.
  EXPECT_EQ(pool()->FindEmptyCache(key), nullptr);
  engine::SceneObject* extra = engine::SceneObject::Create("Extra");
  pool()->AddCache(key, extra);
  EXPECT_EQ(pool()->FindEmptyCache(key), nullptr);  // still active: in use
  extra->SetActive(false);
  EXPECT_EQ(pool()->FindEmptyCache(key), extra);
  EXPECT_EQ(Spawn(), extra);  // an added object is handed out like any copy
  engine::SceneObject* second = Spawn();
  engine::SceneObject* third = Spawn();
  // Now extra and second are in use and only third is free, so clearing must remove exactly that
  // one.
  third->SetActive(false);
  engine::Ref<engine::SceneObject> freeRef(third);
  pool()->ClearCache(key);  // free copies go at once, live ones stay
  EXPECT_FALSE(freeRef);
  const auto& kept = pool()->FindOrCreateHolder(key).instanceObjects;
  // The copies in use stay listed in their old order, so they can be handed out again once they
  // become inactive.
  ASSERT_EQ(kept.size(), 2u);
  EXPECT_EQ(kept[0].get(), extra);
  EXPECT_EQ(kept[1].get(), second);
}

TEST_F(Pools, PreloadMakesOneCopyPerFrame) {
  engine::SceneObject* parent = engine::SceneObject::Create("Stock");
  bool done = false;
  pool()->Preload(templateObject_.get(), 3, parent->transform(), [&done] { done = true; });
  const auto key = PoolPrefabDepot::KeyOf(templateObject_.get());
  auto count = [&] { return pool()->FindOrCreateHolder(key).instanceObjects.size(); };
  // The first copy is made inside the Preload call itself, before any frame has run.
  EXPECT_EQ(count(), 1u);
  rt.Step();
  EXPECT_EQ(count(), 2u);
  rt.Step();
  EXPECT_EQ(count(), 3u);
  EXPECT_FALSE(done);
  // All three copies already exist, but the callback comes one frame after the last of them.
  rt.Step();
  EXPECT_TRUE(done);
  for (const auto& ref : pool()->FindOrCreateHolder(key).instanceObjects) {
    EXPECT_FALSE(ref->activeSelf());
    EXPECT_EQ(ref->transform()->parent(), parent->transform());
  }
  // Preloaded copies are free from the start, and the first made is the next to be handed out.
  EXPECT_EQ(pool()->FindEmptyCache(key), pool()->FindOrCreateHolder(key).instanceObjects[0].get());
  pool()->ClearCache(key);
  EXPECT_TRUE(pool()->FindOrCreateHolder(key).instanceObjects.empty());
}

class AssetPools : public Pools {
 protected:
  AssetPools() {
    gamecoretest::FreshDataFolder();
    engine::AssetDelivery::Reset();
    engine::AssetDelivery::SetContentSource(gamecoretest::ProjectRoot() / "tests/fixtures/game_core/delivery");
    // Ties the clock to the runtime's unscaled time, from a fixed start and in milliseconds, so it
    // advances with the simulated frames and not with real time.
    engine::Clock::Follow([] { return 1'700'000'000'000 + static_cast<std::int64_t>(engine::Time::unscaledTimeAsDouble() * 1000.0); });
    // A static flag keeps its value from one test to the next, so it is cleared before the
    // catalogs are updated again.
    AssetReferenceManager::initalized = false;
    engine::RoutineHandle h = PoolManger::instance()->StartRoutine(AssetReferenceManager::UpdateCatalogs());
    // Waits until the routine has ended, at most 5 seconds of runtime. The tests can then ask for
    // assets straight away.
    rt.RunUntil([&h] { return !h.running(); }, 5.0);
  }
  ~AssetPools() override {
    // A destructor body runs before the base class members go, so delivery is reset while the
    // runtime still exists.
    engine::AssetDelivery::Reset();
    engine::AssetDelivery::SetContentSource({});
  }
};

TEST_F(AssetPools, AssetSpawnsWaitForTheirCopies) {
  // Slow enough that the asset is still on its way when the second spawn is requested.
  engine::AssetDelivery::SetBandwidth(200);
  engine::AssetReference big("guid-big");
  std::vector<engine::Ref<engine::SceneObject>> spawned;
  pool()->Spawn(big, Vector3(1, 0, 0), Quaternion::identity(), nullptr, nullptr,
                [&spawned](engine::SceneObject* c) { spawned.emplace_back(c); });
  pool()->Spawn(big, Vector3(2, 0, 0), Quaternion::identity(), nullptr, nullptr,
                [&spawned](engine::SceneObject* c) { spawned.emplace_back(c); });
  EXPECT_TRUE(spawned.empty());
  // The requests are served in the order they were made, each with its own copy and position,
  // although the asset is read only once.
  ASSERT_TRUE(rt.RunUntil([&] { return spawned.size() == 2; }, 5.0));
  EXPECT_NE(spawned[0], spawned[1]);
  EXPECT_EQ(spawned[0]->transform()->position(), Vector3(1, 0, 0));
  EXPECT_EQ(spawned[1]->transform()->position(), Vector3(2, 0, 0));
  // The holder takes the scale to restore from the delivered asset, as it does from a scene
  // template.
  EXPECT_EQ(pool()->FindOrCreateHolder(big).defaultScale, Vector3(3, 3, 3));
  EXPECT_EQ(engine::AssetDelivery::ReadCount("guid-big"), 1);

  spawned[1]->SetActive(false);
  engine::SceneObject* reused = nullptr;
  pool()->Spawn(big, Vector3(), Quaternion::identity(), nullptr, nullptr,
                [&reused](engine::SceneObject* c) { reused = c; });
  // Checked without a step: with a free copy at hand, the callback runs inside the Spawn call.
  EXPECT_EQ(reused, spawned[1].get());  // a free copy is handed out at once
}

TEST_F(AssetPools, PreloadOfAnAssetKeepsCopiesInactive) {
  engine::SceneObject* parent = engine::SceneObject::Create("Stock");
  engine::AssetReference spark("guid-spark");
  bool done = false;
  pool()->Preload(spark, 2, parent->transform(), [&done] { done = true; });
  ASSERT_TRUE(rt.RunUntil([&done] { return done; }, 5.0));
  const auto& holder = pool()->FindOrCreateHolder(spark);
  ASSERT_EQ(holder.instanceObjects.size(), 2u);
  EXPECT_FALSE(holder.instanceObjects[0]->activeSelf());
  EXPECT_EQ(holder.instanceObjects[0]->transform()->parent(), parent->transform());
  EXPECT_EQ(holder.defaultScale, Vector3(2, 2, 2));

  // Nothing arrives offline: complated still runs, nothing is spawned.
  engine::Reachability::Set(engine::NetworkReachability::NotReachable);
  engine::AssetReference big("guid-big");
  done = false;
  int spawned = 0;
  // The callback means that the attempt is over, not that it succeeded. A caller that needs the
  // copies has to look in the holder.
  pool()->Preload(big, 1, nullptr, [&done] { done = true; });
  pool()->Spawn(big, Vector3(), Quaternion::identity(), nullptr, nullptr, [&spawned](engine::SceneObject*) { ++spawned; });
  ASSERT_TRUE(rt.RunUntil([&done] { return done; }, 12.0));
  // Runs well past the end of the preload, so that a late spawn would still be counted. The spawn
  // callback is not called on failure, so a caller gets no sign from it.
  rt.RunFor(11.0);
  EXPECT_EQ(spawned, 0);
  EXPECT_TRUE(pool()->FindOrCreateHolder(big).instanceObjects.empty());
}

}  // namespace
