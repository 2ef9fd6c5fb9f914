// AssetReferenceManager and AsyncOperationManager over the delivery stand-in, on simulated time
// (the engine clock follows the runtime).
#include <gtest/gtest.h>

#include <filesystem>

#include "engine/core/log.h"
#include "engine/core/object_api.h"
#include "engine/core/scene_manager.h"
#include "engine/time/runtime.h"
#include "engine/time/time.h"
#include "game/core/asset_reference_manager.h"
#include "game/core/async_operation_manager.h"
#include "game/core/reference_base.h"
#include "game_core_test_support.h"

namespace {

namespace fs = std::filesystem;
using engine::AssetDelivery;
using engine::DeliveryOperation;
using engine::DeliveryStatus;

// Unix milliseconds, 2023-11-14 22:13:20 UTC. The tests' clock starts here and moves on from it.
constexpr std::int64_t kStart = 1'700'000'000'000;

// Fixture that gives each test an empty delivery over the fixture content and a fresh active
// scene. Members are built before the constructor body, so the runtime exists when the scene is
// created. They are destroyed in reverse: host_, then rt, and reset_ last, after the destructor
// body has emptied the delivery.
class AssetManager : public ::testing::Test {
 protected:
  AssetManager() {
    gamecoretest::FreshDataFolder();
    AssetDelivery::Reset();
    AssetDelivery::SetContentSource(gamecoretest::ProjectRoot() / "tests/fixtures/game_core/delivery");
    // Unscaled time moves on as the runtime steps and does not stop with timeScale. After 2.5
    // simulated seconds the clock reads kStart + 2500.
    engine::Clock::Follow([] { return kStart + static_cast<std::int64_t>(engine::Time::unscaledTimeAsDouble() * 1000.0); });
    // A static flag outlives the test that set it, so it is cleared here and StartDelivery()
    // begins from the same state whatever ran before.
    AssetReferenceManager::initalized = false;
    engine::SceneManager::CreateScene("Stage");
    // Copies are expected in the scene that is active when they are requested, so the tests name
    // it instead of relying on a default one.
    engine::SceneManager::SetActiveScene(engine::SceneManager::GetSceneByName("Stage"));
  }
  ~AssetManager() override {
    AssetDelivery::Reset();
    AssetDelivery::SetContentSource({});
  }
  // The title screen's first step: initialise the delivery and update catalogues.
  void StartDelivery() {
    // An ASSERT in a helper leaves that helper and not the calling test. A failure here is still
    // recorded, but the test body runs on.
    Run(AssetReferenceManager::UpdateCatalogs());
    ASSERT_TRUE(AssetDelivery::initialized());
  }
  // Runs a routine on a helper object until it ends.
  void Run(engine::Routine routine, double timeout = 30.0) {
    // The routine advances while RunUntil steps the runtime, so the call blocks in real terms
    // while simulated time passes. The timeout is in simulated seconds too.
    engine::RoutineHandle h = Host()->StartRoutine(std::move(routine));
    ASSERT_TRUE(rt.RunUntil([&h] { return !h.running(); }, timeout));
  }
  engine::Behaviour* Host() {
    // Made on first use, so a test that does not call Run() has no extra object in its scene.
    if (!host_) host_ = engine::SceneObject::Create("Host")->AddComponent<HostBehaviour>();
    return host_.get();
  }
  AssetReferenceManager* manager() { return AssetReferenceManager::instance(); }

  struct HostBehaviour : engine::Behaviour {};
  gamecoretest::DeviceReset reset_;
  engine::Runtime rt;
  engine::Ref<HostBehaviour> host_;
};

TEST_F(AssetManager, ThreeCopiesOneLoadReleasedWithTheLast) {
  StartDelivery();
  engine::AssetReference spark("guid-spark");
  std::vector<engine::Ref<engine::SceneObject>> copies;
  // The callback runs once per copy, so a request for three adds three entries.
  manager()->InstantiateAsync(spark, [&copies](engine::SceneObject* c) { copies.emplace_back(c); }, 3);
  ASSERT_TRUE(rt.RunUntil([&] { return copies.size() == 3; }, 5.0));
  EXPECT_EQ(AssetDelivery::ReadCount("guid-spark"), 1);
  ASSERT_NE(manager()->FindHandle("guid-spark"), nullptr);
  // The manager counts copies while the delivery counts reads: three copies here share one read.
  EXPECT_EQ(manager()->FindHandle("guid-spark")->count, 3);
  EXPECT_EQ(copies[0]->name(), "Spark(Clone)");
  EXPECT_EQ(copies[0]->GetComponent<AutoReleaseReference>()->key, "guid-spark");
  EXPECT_EQ(copies[0]->scene(), engine::SceneManager::GetSceneByName("Stage"));

  engine::Destroy(copies[0]);
  engine::Destroy(copies[1]);
  // Destroy() is followed by a frame before the counts are looked at, because the release comes
  // from the destroyed copy and not from a direct call to the manager. Two of three copies are
  // gone, which leaves 1.
  rt.Step();
  EXPECT_EQ(manager()->FindHandle("guid-spark")->count, 1);
  EXPECT_TRUE(AssetDelivery::IsLoaded("guid-spark"));
  engine::Destroy(copies[2]);
  rt.Step();
  // At zero the entry itself goes, the asset is unloaded and the caller's own reference turns
  // invalid.
  EXPECT_EQ(manager()->FindHandle("guid-spark"), nullptr);
  EXPECT_FALSE(AssetDelivery::IsLoaded("guid-spark"));
  EXPECT_FALSE(spark.IsValid());

  // The next request loads it again.
  int made = 0;
  manager()->InstantiateAsync(spark, [&made](engine::SceneObject*) { ++made; }, 1);
  ASSERT_TRUE(rt.RunUntil([&] { return made == 1; }, 5.0));
  // ReadCount is a running total that the release does not clear: one read before it and one
  // after.
  EXPECT_EQ(AssetDelivery::ReadCount("guid-spark"), 2);
}

TEST_F(AssetManager, RequestsForOneKeyWaitForEachOther) {
  StartDelivery();
  AssetDelivery::SetBandwidth(200);  // the bundle takes about a second
  engine::AssetReference big("guid-big");
  std::vector<std::string> order;
  manager()->InstantiateAsync(big, [&order](engine::SceneObject*) { order.push_back("first"); }, 1);
  // Queued while the first load is still under way. It must join that load's result and not start
  // a second read.
  manager()->InstantiateAsync(big, [&order](engine::SceneObject*) { order.push_back("second"); }, 2);
  rt.Step();
  EXPECT_TRUE(manager()->IsBusy());
  ASSERT_TRUE(rt.RunUntil([&] { return order.size() == 3; }, 5.0));
  // One call for the first request and two for the second, in the order in which they were asked
  // for.
  EXPECT_EQ(order, (std::vector<std::string>{"first", "second", "second"}));
  EXPECT_EQ(AssetDelivery::ReadCount("guid-big"), 1);
  EXPECT_EQ(manager()->FindHandle("guid-big")->count, 3);
  // One more frame passes before the idle check, so the test does not depend on the request ending
  // in the same frame as its last callback.
  rt.Step();
  EXPECT_FALSE(manager()->IsBusy());
}

TEST_F(AssetManager, OfflineRequestsWaitTenSecondsThenGiveUp) {
  StartDelivery();
  engine::Reachability::Set(engine::NetworkReachability::NotReachable);
  int made = 0;
  manager()->InstantiateAsync(engine::AssetReference("guid-spark"), [&made](engine::SceneObject*) { ++made; }, 1);
  // The two runs bracket the limit: still waiting at 9.5 seconds, given up at 10.5.
  rt.RunFor(9.5);
  EXPECT_TRUE(manager()->IsBusy());
  rt.RunFor(1.0);
  EXPECT_FALSE(manager()->IsBusy());
  EXPECT_EQ(made, 0);
  // Giving up leaves the entry in place with a count of 0, unlike releasing the last copy, which
  // removes it.
  EXPECT_EQ(manager()->FindHandle("guid-spark")->count, 0);

  // Back online within the wait: the copy is made.
  manager()->InstantiateAsync(engine::AssetReference("guid-spark"), [&made](engine::SceneObject*) { ++made; }, 1);
  rt.RunFor(3.0);
  // Three seconds offline are well within the ten, so the same request goes on once the network is
  // back.
  engine::Reachability::Reset();
  ASSERT_TRUE(rt.RunUntil([&] { return made == 1; }, 2.0));

  // A paused game still gives up: the wait counts real frames, not scaled time.
  engine::Reachability::Set(engine::NetworkReachability::NotReachable);
  engine::Time::timeScale(0.0f);
  manager()->InstantiateAsync(engine::AssetReference("guid-big"), [&made](engine::SceneObject*) { ++made; }, 1);
  // An EXPECT, so that the time scale is put back below even if the wait runs out.
  EXPECT_TRUE(rt.RunUntil([&] { return !manager()->IsBusy(); }, 11.0));
  engine::Time::timeScale(1.0f);
  // Still the one copy from the earlier request: the paused one gave up without calling back.
  EXPECT_EQ(made, 1);
}

TEST_F(AssetManager, NoCopyIntoASceneThatReplacedTheRequester) {
  StartDelivery();
  AssetDelivery::SetBandwidth(200);
  int made = 0;
  manager()->InstantiateAsync(engine::AssetReference("guid-big"), [&made](engine::SceneObject*) { ++made; }, 1);
  // The request has to start while Stage is active. The scene is switched afterwards, with the
  // slow load still running.
  rt.Step();
  engine::SceneManager::CreateScene("Other");
  engine::SceneManager::SetActiveScene(engine::SceneManager::GetSceneByName("Other"));
  ASSERT_TRUE(rt.RunUntil([&] { return !manager()->IsBusy(); }, 5.0));
  // The load runs to its end, but its copy is dropped because the active scene is no longer the
  // one that asked.
  EXPECT_EQ(made, 0);
  EXPECT_TRUE(AssetDelivery::IsLoaded("guid-big"));  // loaded, kept until ReleaseAll
  manager()->ReleaseAll();
  EXPECT_FALSE(AssetDelivery::IsLoaded("guid-big"));
  EXPECT_TRUE(manager()->cashedHandles.empty());
}

TEST_F(AssetManager, AFailedLoadIsTriedAgainByTheNextRequest) {
  StartDelivery();
  // Exactly one failure is lined up, so the first request meets it and the second finds the
  // delivery working.
  AssetDelivery::InjectFailures(1);
  engine::AssetReference big("guid-big");
  int made = 0;
  manager()->InstantiateAsync(big, [&made](engine::SceneObject*) { ++made; }, 1);
  ASSERT_TRUE(rt.RunUntil([&] { return !manager()->IsBusy() && big.IsDone(); }, 5.0));
  rt.Step();
  EXPECT_EQ(made, 0);
  // The failed operation stays on the reference. The next request through the same reference must
  // replace it instead of taking its finished state for a loaded asset.
  EXPECT_EQ(big.OperationHandle().Status(), DeliveryStatus::Failed);
  manager()->InstantiateAsync(big, [&made](engine::SceneObject*) { ++made; }, 1);
  ASSERT_TRUE(rt.RunUntil([&] { return made == 1; }, 5.0));
}

TEST_F(AssetManager, PreloadRetriesUntilItsAttemptsAreUsed) {
  StartDelivery();
  struct Case {
    int retry;
    int failures;
    int attempts;
    DeliveryStatus last;
  };
  // A retry value of 3 allows three attempts in all, not three after the first. 0 still makes one
  // attempt, and a success ends the loop early: one failure and then one good attempt make 2.
  for (const Case& c : {Case{3, 100, 3, DeliveryStatus::Failed}, Case{0, 100, 1, DeliveryStatus::Failed},
                        Case{3, 1, 2, DeliveryStatus::Succeeded}}) {
    AssetDelivery::ClearDependencyCache("").IsDone();
    AssetDelivery::InjectFailures(c.failures);
    // requestCount() runs on through the whole test, so each case measures the difference from
    // here.
    const int before = AssetDelivery::requestCount();
    int finalReports = 0;
    DeliveryStatus last = DeliveryStatus::None;
    Run(AssetReferenceManager::PreloadAsset(
        [&](DeliveryOperation op) {
          // The callback also gets reports of work under way. Failed attempts that will be tried
          // again must not show as done, hence one final report even after three attempts.
          if (op.IsDone()) {
            ++finalReports;
            last = op.Status();
          }
        },
        "preload", c.retry));
    EXPECT_EQ(AssetDelivery::requestCount() - before, c.attempts) << c.retry << "/" << c.failures;
    EXPECT_EQ(finalReports, 1);
    EXPECT_EQ(last, c.last);
    EXPECT_FALSE(AssetReferenceManager::downloadHandle.IsValid());  // released at the end
  }
  // Failures left over from a large count would otherwise hit later requests. Setting the number
  // replaces what was left, as the third case shows by failing just once.
  AssetDelivery::InjectFailures(0);
}

TEST_F(AssetManager, PreloadReportsProgressEachFrame) {
  StartDelivery();
  AssetDelivery::SetBandwidth(100);  // about two seconds
  std::vector<float> progress;
  Run(AssetReferenceManager::PreloadAsset([&](DeliveryOperation op) { progress.push_back(op.PercentComplete()); },
                                          "preload", 3));
  // Over about two seconds this many reports can only come from a call per frame, not from one at
  // the start and one at the end.
  ASSERT_GT(progress.size(), 60u);
  EXPECT_EQ(progress.front(), 0.0f);
  // Equal neighbours pass, so frames without progress are fine, but a step backwards is not.
  EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
  EXPECT_EQ(progress.back(), 1.0f);
  EXPECT_TRUE(AssetDelivery::IsCached("preload"));
}

TEST_F(AssetManager, CatalogueUpdatesOnlyWhenThereAreSome) {
  StartDelivery();
  int calls = 0;
  Run(AssetReferenceManager::CheckForCatalogUpdates([&calls](std::vector<std::string>) { ++calls; }));
  // With nothing to update the callback is not called at all, not even with an empty list.
  EXPECT_EQ(calls, 0);
  const int before = AssetDelivery::requestCount();
  Run(AssetReferenceManager::UpdateCatalogs());
  EXPECT_EQ(AssetDelivery::requestCount() - before, 1);  // the check only, no update
}

TEST_F(AssetManager, SizeAndClearing) {
  StartDelivery();
  // Starts at a value no download size has, so a callback that is not called fails the check
  // below.
  std::int64_t size = -1;
  Run(AssetReferenceManager::GetDownloadSize([&size](DeliveryOperation op) { size = op.downloadSize(); }, "preload"));
  EXPECT_GT(size, 0);
  // A null progress callback is accepted.
  Run(AssetReferenceManager::PreloadAsset(nullptr, "preload", 1));
  Run(AssetReferenceManager::GetDownloadSize([&size](DeliveryOperation op) { size = op.downloadSize(); }, "preload"));
  // The size counts what is still to be fetched, so it is 0 once the content is cached.
  EXPECT_EQ(size, 0);
  engine::LogCapture log;
  // The manager gives up its handles before the cache is cleared, so none of them still holds the
  // content.
  manager()->ReleaseAll();
  Run(AssetReferenceManager::ClearCash("preload"));
  EXPECT_TRUE(log.Contains("AssetReferenceManager.ClearCash"));
  EXPECT_FALSE(AssetDelivery::IsCached("preload"));
}

TEST_F(AssetManager, AutoReleasedLoadsGoWithTheirScene) {
  StartDelivery();
  std::shared_ptr<const engine::TextAsset> text;
  Run(AssetReferenceManager::LoadAssset<engine::TextAsset>(
      [&text](std::shared_ptr<const engine::TextAsset> t) { text = std::move(t); }, "Text/Hello", true));
  ASSERT_TRUE(text);
  EXPECT_EQ(text->text, "hello from the delivery");
  EXPECT_TRUE(AssetDelivery::IsLoaded("Text/Hello"));
  // Auto release works through an object placed in the active scene, and the load lasts as long as
  // that object does.
  engine::SceneObject* holder = engine::FindObject("AutoReleaseObject");
  ASSERT_NE(holder, nullptr);
  EXPECT_EQ(holder->scene(), engine::SceneManager::GetSceneByName("Stage"));

  // Wrong type and unknown key hand none over.
  bool called = false;
  std::shared_ptr<const engine::Template> tpl;
  Run(AssetReferenceManager::LoadAssset<engine::Template>(
      [&](std::shared_ptr<const engine::Template> t) { called = true; tpl = std::move(t); }, "Mail/Picture", false));
  // A load that cannot hand over the asked type still calls back, with null, so a caller waiting
  // for an answer gets one.
  EXPECT_TRUE(called);
  EXPECT_EQ(tpl, nullptr);

  // Single mode replaces the open scene. The holder object in Stage goes with it and takes the
  // load of Text/Hello along.
  ASSERT_TRUE(engine::SceneManager::LoadSceneFromText("Next", R"({"objects": []})", engine::LoadSceneMode::Single).ok());
  rt.Step();
  EXPECT_FALSE(AssetDelivery::IsLoaded("Text/Hello"));
  EXPECT_TRUE(AssetDelivery::IsLoaded("Mail/Picture"));  // loaded without autoRelease: kept
}

TEST_F(AssetManager, InstantiateByAddress) {
  StartDelivery();
  engine::Ref<engine::SceneObject> copy;
  Run(AssetReferenceManager::InstantiateAsync([&copy](engine::SceneObject* c) { copy = c; }, "Toy/Big", true));
  ASSERT_TRUE(copy);
  EXPECT_EQ(copy->transform()->childCount(), 1);
  EXPECT_EQ(manager()->FindHandle("Toy/Big")->count, 1);
  engine::Ref<engine::SceneObject> second;
  Run(AssetReferenceManager::InstantiateAsync([&second](engine::SceneObject* c) { second = c; }, "Toy/Big", true));
  EXPECT_EQ(manager()->FindHandle("Toy/Big")->count, 2);
  // The two counts differ on purpose: the manager's is 2, one per copy, while the delivery keeps a
  // single reference for the entry.
  EXPECT_EQ(AssetDelivery::ReferenceCount("Toy/Big"), 1);  // the second load was given back
  engine::Destroy(copy);
  engine::Destroy(second);
  rt.Step();
  EXPECT_FALSE(AssetDelivery::IsLoaded("Toy/Big"));

  bool called = false;
  Run(AssetReferenceManager::InstantiateAsync(
      [&](engine::SceneObject* c) {
        called = true;
        EXPECT_EQ(c, nullptr);
      },
      "Nothing/Here", true));
  // The null check sits inside the callback and would pass unnoticed if that were not called, so
  // the call itself is checked too.
  EXPECT_TRUE(called);
}

TEST_F(AssetManager, DeleteAsyncDropsAReference) {
  StartDelivery();
  engine::AssetReference spark("guid-spark");
  int made = 0;
  manager()->InstantiateAsync(spark, [&made](engine::SceneObject*) { ++made; }, 2);
  ASSERT_TRUE(rt.RunUntil([&] { return made == 2; }, 5.0));
  // An empty handle means there is no routine to wait for: the count has already gone from 2 to 1
  // when the call returns.
  EXPECT_FALSE(static_cast<bool>(manager()->DeleteAsync(spark)));  // not busy: dropped at once
  EXPECT_EQ(manager()->FindHandle("guid-spark")->count, 1);
  EXPECT_FALSE(static_cast<bool>(manager()->DeleteAsync(engine::AssetReference("guid-none"))));
  manager()->RemoveReference("guid-none");  // no entry: nothing happens
}

// ---- AsyncOperationManager ---------------------------------------------------------------

engine::Routine WaitFrames(int frames, int* ran) {
  for (int i = 0; i < frames; ++i) co_await engine::NextFrame{};
  ++*ran;
}

TEST_F(AssetManager, AsyncOperationsRunUnderIdsAndChainCallbacks) {
  auto* ops = engine::SceneObject::Create("Ops")->AddComponent<AsyncOperationManager>();
  ASSERT_EQ(AsyncOperationManager::instance(), ops);
  int ran = 0;
  std::vector<std::string> calls;
  const std::string id = ops->StartAsyncOperation(
      WaitFrames(3, &ran), [&calls](const std::string& i) { calls.push_back("stored " + i); }, 0.0f);
  EXPECT_EQ(id.size(), 36u);
  EXPECT_EQ(id[8], '-');
  EXPECT_TRUE(ops->IsOperationRunning(id));
  // Registering on a running id adds to the callback given at the start instead of replacing it,
  // and both run in the order they were added.
  ops->RegisterCallback(id, [&calls](const std::string& i) { calls.push_back("chained " + i); });
  ASSERT_TRUE(rt.RunUntil([&] { return !ops->IsOperationRunning(id); }, 2.0));
  EXPECT_EQ(ran, 1);
  EXPECT_EQ(calls, (std::vector<std::string>{"stored " + id, "chained " + id}));
  // The id is no longer running, so this callback is dropped: it is called neither at once nor
  // later.
  ops->RegisterCallback(id, [&calls](const std::string&) { calls.push_back("late"); });
  rt.RunFrames(2);
  EXPECT_EQ(calls.size(), 2u);

  // A delay holds the routine back.
  ran = 0;
  // The routine waits no frames itself, so the delay alone decides when it runs: not by 0.4
  // seconds, but after 0.5. A null callback is allowed.
  const std::string delayed = ops->StartAsyncOperation(WaitFrames(0, &ran), nullptr, 0.5f);
  rt.RunFor(0.4);
  EXPECT_EQ(ran, 0);
  ASSERT_TRUE(rt.RunUntil([&] { return !ops->IsOperationRunning(delayed); }, 1.0));
  EXPECT_EQ(ran, 1);
}

}  // namespace
