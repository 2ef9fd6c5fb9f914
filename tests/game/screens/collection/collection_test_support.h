#pragma once
// The collection menus' tests: the shop screens' fixture with asset delivery for the actors'
// looks; the accessory and emote menus dress and animate the player's figure their scenes hold.
#include "engine/platform/asset_delivery.h"
#include "game/actor/actor_controller.h"
#include "game/actor/actor_input.h"
#include "game/actor/actor_skin_loader.h"
#include "game/backend/core/gs_job.h"
#include "game/core/debug_object.h"
#include "game/playerdata/equipment_objs.h"
#include "tests/game/screens/screens_test_support.h"

namespace screentest {

class CollectionTest : public ScreensTest {
 protected:
  void SetUp() override {
    ScreensTest::SetUp();
    engine::AssetDelivery::Reset();
    ASSERT_EQ(engine::AssetDelivery::Initialize().Status(), engine::DeliveryStatus::Succeeded);
  }
  void TearDown() override {
    DebugObject::useDebug(true);
    engine::AssetDelivery::Reset();
    ScreensTest::TearDown();
  }
  // The player's own figure that the menu's scene holds, dressed by the figure itself.
  // The local player's actor for screens that have no figure of their own (the in-game dialogs),
  // dressed from the player's data as a stage's spawner dresses it.
  ActorController* SpawnPlayer() {
    auto t = engine::Resources::LoadTemplate("actors/Player");
    EXPECT_TRUE(t);
    if (!t) return nullptr;
    engine::SceneObject* o = engine::Instantiate(*t, engine::Vector3(0, 0.05f, 5), engine::Quaternion::identity());
    auto* actor = o->GetComponent<ActorController>();
    actor->isMyself = true;
    runtime_->RunFrames(1);
    UserItems* items = UserItems::instance();
    actor->skinLoader->ChangeSkin(items->currentSkinId);
    actor->skinLoader->ChangeAttachments(items->equipAcces());
    EXPECT_TRUE(runtime_->RunUntil([actor] { return actor->isReady(); }, 10.0));
    return actor;
  }
  static ActorController* SceneFigure(const engine::Behaviour* menu) {
    ActorController* actor = ActorController::instance();
    EXPECT_NE(actor, nullptr);
    if (!actor || !menu) return actor;
    EXPECT_EQ(actor->gameObject()->scene(), menu->gameObject()->scene()) << "the figure is not the menu's";
    EXPECT_TRUE(actor->isReady());
    return actor;
  }
  template <class Menu>
  Menu* OpenMenu(const std::string& scene) {
    Open(scene);
    Menu* menu = engine::FindObjectOfType<Menu>();
    EXPECT_NE(menu, nullptr);
    if (!menu) return nullptr;
    EXPECT_TRUE(Until([menu] { return menu->isLoaded; }, 30.0));
    runtime_->RunFrames(2);
    return menu;
  }
  // Runs a purchase from the menu's button to its report, answering "yes".
  void ConfirmPurchase() {
    ASSERT_TRUE(Until([this] { return PurchaseItemMenu::instance() != nullptr && ConfirmShown(); }, 10.0));
    Click(ConfirmButton("yes"));
    AcceptGifts(30.0);
    ASSERT_TRUE(Until([] { return PurchaseItemMenu::instance() == nullptr; }, 30.0));
    runtime_->RunFrames(2);
  }
  static bool OwnsSkin(const std::string& id) { return !ActorObj::Find(id)->isInventoryItem() || ActorObj::Find(id)->NbOfItem() > 0; }
};

}  // namespace screentest
