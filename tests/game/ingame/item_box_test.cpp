// Item boxes on the test stage with a real actor: a lifted box draws from the stage's lottery
// and puts the drawn field item in the actor's hands; a peer's lottery naming an item the table
// lacks, or an empty table, leaves everything as it was.
#include <gtest/gtest.h>

#include <memory>

#include "engine/core/log.h"
#include "engine/physics/primitive_colliders.h"
#include "engine/physics/rigidbody.h"
#include "game/actor/actor_action_lift.h"
#include "game/actor/actor_sync.h"
#include "game/ingame/field_item_effects.h"
#include "game/ingame/field_items.h"
#include "game/ingame/gimmicks/physics_object.h"
#include "game/ingame/ingame_itembox.h"
#include "game/ingame/item_box_object.h"
#include "game/network/photon_sync_id.h"
#include "game/playerdata/item_obj.h"
#include "tests/game/actor/actor_stage_support.h"

namespace {

using engine::Vector3;
using IngameObject::ItemBoxObject;
using Project::Networking::Value;

class ItemBoxTest : public actortest::ActorStage {
 protected:
  ActorController* actor = nullptr;
  IngameItembox* table = nullptr;
  ItemBoxObject* box = nullptr;

  void SetUp() override {
    ActorStage::SetUp();
    table = engine::SceneObject::Create("Itembox")->AddComponent<IngameItembox>();
    table->autoPreload = false;
    table->lotteryModels = {{"Fi2dSh5b", 1.0f, 1, 3}};
    actor = Spawn("actors/Player", {0, 0.05f, -4}, true);
    ASSERT_TRUE(actor);
    actor->AppendSyncId(4321);  // the lottery names its lifter by sync id
    engine::SceneObject* o = engine::SceneObject::Create("ItemBox");
    o->SetActive(false);
    o->transform()->position({0, 0.3f, -3.2f});
    o->AddComponent<engine::BoxCollider>()->size({0.5f, 0.5f, 0.5f});
    o->AddComponent<engine::Rigidbody>()->mass(1.0f);
    o->AddComponent<Project::Networking::PhotonSyncId>()->value = 9001;
    o->AddComponent<IngameObject::PhysicsObject>();
    box = o->AddComponent<ItemBoxObject>();
    o->SetActive(true);
    Frames(3);
  }
  ToyObj::ToyThrowItem* Held() {
    return dynamic_cast<ToyObj::ToyThrowItem*>(actor->liftAction->currentThrowItem.get());
  }
};

TEST_F(ItemBoxTest, ALiftedBoxPutsTheDrawnFieldItemInTheHands) {
  // The lift's completion is what the box hears of (the lift itself is the actor's).
  box->physic->OnLifted(actor->liftAction.get());
  ASSERT_TRUE(Until([&] { return Held() != nullptr; }, 5.0));
  EXPECT_EQ(Held()->type, CollectType::FieldItem);
  ASSERT_NE(Held()->toy, nullptr);
  EXPECT_EQ(Held()->toy->id, "Fi2dSh5b");
  EXPECT_EQ(Held()->stockCount, 2) << "three uses, one of them now in the hands";
}

TEST_F(ItemBoxTest, TheDrawnDashDrinkUsedGivesTheBoostWhichWearsOff) {
  box->physic->OnLifted(actor->liftAction.get());
  ASSERT_TRUE(Until([&] { return actor->liftAction->targetObject() != nullptr && Held(); }, 5.0));
  auto* drink = dynamic_cast<IngameObject::PhysicsObject*>(actor->liftAction->targetObject());
  ASSERT_NE(drink, nullptr);
  ASSERT_NE(drink->GetComponent<IngameObject::ItemDushObject>(), nullptr);
  Frames(2);  // in the hands a while before it is used
  drink->OnLiftThrow(actor->liftAction.get(), actor->transform()->position(), {0, 0, 1});
  Frames(2);
  ASSERT_NE(actor->effect->GetEffect<IngameObject::BoostDushEffect>(), nullptr);
  EXPECT_TRUE(actor->mover->effect.gravityInvalid());
  Seconds(2.2);
  EXPECT_EQ(actor->effect->GetEffect<IngameObject::BoostDushEffect>(), nullptr);
  EXPECT_FALSE(actor->mover->effect.gravityInvalid());
}

TEST_F(ItemBoxTest, AnUnknownItemOrAnEmptyTableChangesNothing) {
  engine::LogCapture log;
  box->sync()->RequestSyncAction(box->syncLotteryId, {Value(std::string("zzzzzzzz")), Value(actor->syncId()), Value(5)});
  Frames(2);
  EXPECT_EQ(Held(), nullptr);
  EXPECT_GE(log.Count("unknown item"), 1u);
  table->lotteryModels.clear();
  box->physic->OnLifted(actor->liftAction.get());
  Seconds(1.0);
  EXPECT_EQ(Held(), nullptr);
}

}  // namespace
