// Models of catalogue entries: copies through the asset instances and pooled toys, from a
// delivery source of the test's own (so the copy carries a probe component).
#include <gtest/gtest.h>

#include "engine/core/component_registry.h"
#include "engine/core/object_api.h"
#include "engine/platform/asset_delivery.h"
#include "game/core/pool_manger.h"
#include "game/playerdata/equipment_objs.h"
#include "game/playerdata/item_obj.h"
#include "game/playerdata/toy_setup_target.h"
#include "playerdata_test_support.h"

namespace {

// Records what a toy passes to its set-up targets. The values are taken during the call, because
// the active state can change between Setup and the test's checks.
class ToySetupProbe : public engine::Behaviour, public IToySetupTarget {
 public:
  std::string toyId;
  bool activeAtSetup = false;
  void Setup(const ToyObj& toy) override {
    toyId = toy.id;
    activeAtSetup = gameObject()->activeInHierarchy();
  }
};
// The bundle JSON written by the fixture names the component by this string, so the two must stay
// equal for the copy to carry the probe.
ENGINE_REGISTER_COMPONENT(ToySetupProbe, "ToySetupProbe");

class Models : public pdtest::PlayerDataTest {
 protected:
  Models() {
    // The source lies inside the test's data folder, so the base fixture's removal of that folder
    // takes it away too.
    const auto source = data_ / "source";
    std::filesystem::create_directories(source / "bundles");
    // Each address here appears again as a key in the bundle file below, and "models" ties the
    // assets to that bundle. A change to one side needs the same change on the other.
    pdtest::WriteFile(source / "catalogue.json", R"({"id": "main", "version": "1",
      "bundles": [{"name": "models", "file": "bundles/models.json", "version": 1}],
      "assets": [
        {"address": "Toy/Probe", "guid": "0f1e2d3c4b5a69788796a5b4c3d2e1f0", "type": "template", "bundle": "models", "labels": ["toy"]},
        {"address": "Skin/Probe", "guid": "1f1e2d3c4b5a69788796a5b4c3d2e1f0", "type": "template", "bundle": "models", "labels": []}
      ]})");
    pdtest::WriteFile(source / "bundles/models.json", R"({"assets": {
        "Toy/Probe": {"name": "ProbeToy", "components": [{"type": "ToySetupProbe"}]},
        "Skin/Probe": {"name": "ProbeSkin"}
      }})");
    engine::AssetDelivery::Reset();
    engine::AssetDelivery::SetContentSource(source);
    // The files are written and the source is set before Initialize reads them. EXPECT is used
    // because ASSERT returns from the function, which a constructor does not allow.
    EXPECT_EQ(engine::AssetDelivery::Initialize().Status(), engine::DeliveryStatus::Succeeded);
    toy_ = std::make_shared<ToyObj>();
    toy_->id = "TyPr0be1";
    toy_->modelTemplate = ModelTemplate("Toy/Probe");
    skin_ = std::make_shared<ActorObj>();
    skin_->id = "SkPr0be1";
    skin_->modelTemplate = ModelTemplate("Skin/Probe");
  }
  // This body runs before the base destructor, so delivery is reset while the runtime and the
  // source folder still exist.
  ~Models() override {
    engine::AssetDelivery::Reset();
    engine::AssetDelivery::SetContentSource({});
  }
  std::shared_ptr<ToyObj> toy_;
  std::shared_ptr<ActorObj> skin_;
};

TEST_F(Models, ASkinModelIsCopiedThroughTheAssetInstances) {
  engine::SceneObject* made = nullptr;
  int calls = 0;
  skin_->LoadModel([&](engine::SceneObject* o) {
    made = o;
    ++calls;
  });
  // The copy may arrive some frames later, so frames are run until the callback comes, for at most
  // five seconds. Counting calls also catches a callback made twice by then.
  runtime_->RunUntil([&] { return calls > 0; }, 5.0);
  ASSERT_EQ(calls, 1);
  ASSERT_NE(made, nullptr);
  // One live copy holds exactly one reference to its asset.
  EXPECT_EQ(engine::AssetDelivery::ReferenceCount("Skin/Probe"), 1);
}

TEST_F(Models, KindsWithoutAModelReportNoneAtOnce) {
  int calls = 0;
  // A non-null marker that is never dereferenced: finding nullptr afterwards proves that the
  // callback passed it, not that it was left over.
  engine::SceneObject* made = reinterpret_cast<engine::SceneObject*>(1);
  const EmoteObj emote;
  emote.LoadModel([&](engine::SceneObject* o) {
    made = o;
    ++calls;
  });
  // No frame has run since LoadModel, so the callback must have come inside the call.
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(made, nullptr);
  // An actor can have a model, but this one was given no template, so it takes the same immediate
  // path as the emote; the count going from 1 to 2 shows the second callback.
  ActorObj bare;
  bare.LoadModel([&](engine::SceneObject* o) {
    made = o;
    ++calls;
  });
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(made, nullptr);
}

TEST_F(Models, ToysSpawnFromTheItemPoolSetUpBeforeTheyAreHandedOver) {
  engine::SceneObject* made = nullptr;
  toy_->Spawn([&](engine::SceneObject* o) { made = o; }, engine::Vector3(1, 2, 3), engine::Quaternion::identity());
  runtime_->RunUntil([&] { return made != nullptr; }, 5.0);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->transform()->parent(), PoolManger::instance()->GetPool("item")->transform());
  EXPECT_EQ(made->transform()->position(), engine::Vector3(1, 2, 3));
  auto* probe = made->GetComponent<ToySetupProbe>();
  ASSERT_NE(probe, nullptr);
  EXPECT_EQ(probe->toyId, "TyPr0be1");
  // Setup ran on a copy that was already active in the hierarchy, so a target may rely on
  // active-only behaviour there.
  EXPECT_TRUE(probe->activeAtSetup);

  // A returned copy is handed out again.
  made->SetActive(false);
  engine::SceneObject* again = nullptr;
  toy_->Spawn([&](engine::SceneObject* o) { again = o; }, engine::Vector3(), engine::Quaternion::identity());
  // Deactivating the copy is all it takes to return it. No frames run this time: with the model
  // already loaded, Spawn answers within the call.
  EXPECT_EQ(again, made);
}

TEST_F(Models, ToysPreloadIntoTheItemPool) {
  bool done = false;
  toy_->Preload([&] { done = true; }, 2);
  runtime_->RunUntil([&] { return done; }, 5.0);
  ASSERT_TRUE(done);
  PoolPrefabDepot* pool = PoolManger::instance()->GetPool("item");
  ASSERT_EQ(pool->poolHolders.size(), 1u);
  // Both preloaded copies belong to the one holder for this template, not to a holder each.
  EXPECT_EQ(pool->poolHolders[0]->instanceObjects.size(), 2u);
  engine::SceneObject* made = nullptr;
  toy_->Spawn([&](engine::SceneObject* o) { made = o; }, engine::Vector3(), engine::Quaternion::identity());
  // Spawn picks the first idle copy at once, so a toy preloaded in sufficient number needs no
  // waiting.
  EXPECT_EQ(made, pool->poolHolders[0]->instanceObjects[0].get());  // no new copy
}

}  // namespace
